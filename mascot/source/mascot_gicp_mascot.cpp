// The host's table of classes and orders, and its own function CONTROL
// (EXIT, STANDBY, WAKEUP) with the function list that offers it.
#include "mascot_gicp_mascot.h"

#include <cstring>

#include "mascot_gicp.h"
#include "mascot_gicp_motion.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_system.h"
#include "mascot_gicp_function.h"
#include "mascot_gicp_talk.h"
#include "nivoapi_charset.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// Only the order CONTROL is accepted. Order and param are converted from UTF-8 to the code page
// and compared case-insensitively. A failed conversion leaves an empty string, which matches
// nothing and gets NOTSUPPORTED.
int control_function(mascot_system* s, char** buffer, int* size) {
    std::string order, param;
    if (!gicp_request_element(*buffer, "order", order) || !gicp_request_element(*buffer, "param", param)) {
        MASCOT_REPORT("CONTROL: order or param missing");
        gicp_reply_result(gicp_bad_request, buffer, size);
        return 0;
    }
    char* order_ansi = charset_convert(order.c_str(), charset_utf8_to_code_page);
    char* param_ansi = charset_convert(param.c_str(), charset_utf8_to_code_page);
    std::string o = order_ansi ? order_ansi : "", p = param_ansi ? param_ansi : "";
    // The converted copies are freed once they are copied into std::string, so o and p own their
    // text.
    if (order_ansi) NIVO_FREE(MASCOT_UNIT, order_ansi);
    if (param_ansi) NIVO_FREE(MASCOT_UNIT, param_ansi);
    if (string_compare_nocase(o.c_str(), "CONTROL") != 0) {
        gicp_reply_result(gicp_not_supported, buffer, size);
        return 0;
    }
    if (string_compare_nocase(p.c_str(), "EXIT") == 0) {
        // EXIT is not carried out here. It is broadcast as a NOTICE with parameter EXIT to every
        // place, and OK is replied only when the broadcast reports success.
        int sent = notice_send(s, "EXIT", "");
        gicp_reply_result(sent ? gicp_ok : gicp_not_supported, buffer, size);
        return sent ? 1 : 0;
    }
    bool standby = string_compare_nocase(p.c_str(), "STANDBY") == 0,
         wakeup = string_compare_nocase(p.c_str(), "WAKEUP") == 0;
    if (!standby && !wakeup) {
        gicp_reply_result(gicp_not_supported, buffer, size);
        return 0;
    }
    // The standby command toggles, so it is posted only when the state would change. STANDBY while
    // already in standby, WAKEUP while awake, or no mascot window all still reply OK. Because the
    // message is posted, the switch happens after this reply.
    if (s->mascot_window && ((standby && !s->standby) || (wakeup && s->standby)))
        PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_standby, 0);
    return gicp_reply_result(gicp_ok, buffer, size);
}

// Fixed answers describing CONTROL. Type ORDER lists the one order. Type PARAM with order CONTROL
// lists EXIT, STANDBY and WAKEUP. Any other case, including a missing element, answers
// NOTSUPPORTED but still returns 1. These comparisons are case-sensitive, unlike
// control_function's.
int function_list(mascot_system*, char** buffer, int* size) {
    std::string type, order;
    std::string answer = "<result>NOTSUPPORTED</result>";
    if (gicp_request_element(*buffer, "type", type)) {
        if (type == "ORDER") {
            answer = "<result>OK</result><function><items><item no=\"1\">CONTROL</item></items></function>";
        } else if (type == "PARAM" && gicp_request_element(*buffer, "order", order) && order == "CONTROL") {
            answer =
                "<result>OK</result><function><order>CONTROL</order><items><item no=\"1\">EXIT</item>"
                "<item no=\"2\">STANDBY</item><item no=\"3\">WAKEUP</item></items></function>";
        }
    }
    gicp_reply_incantation(answer, buffer, size, 1);
    return 1;
}

}  // namespace

// The whole inner text of <witchcraft> must equal an entry exactly. For example,
// "<class>TALK</class><order>EXECUTION</order>" selects talk_execution, while the same elements
// with extra spaces or in the other order select nothing and get NOTSUPPORTED. FUNCTION EXECUTION
// and GETFUNCTION are the host's own CONTROL handlers. FUNCTION LIST and REQUEST go to the
// function module.
int gicp_mascot(mascot_system* s, char** buffer, int* size) {
    static const struct {
        const char* witchcraft;
        int (*handler)(mascot_system*, char**, int*);
    } table[] = {
        {"<class>TALK</class><order>EXECUTION</order>", talk_execution},
        {"<class>TALK</class><order>BREAK</order>", talk_break},
        {"<class>MOTION</class><order>EXECUTION</order>", motion_execution},
        {"<class>FUNCTION</class><order>LIST</order>", function_list_request},
        {"<class>FUNCTION</class><order>REQUEST</order>", function_request},
        {"<class>FUNCTION</class><order>EXECUTION</order>", control_function},
        {"<class>FUNCTION</class><order>GETFUNCTION</order>", function_list},
        {"<class>NOTICE</class><order>REQUEST</order>", notice_request},
        {"<class>SYSTEM</class><order>GETPARAM</order>", system_getparam},
        {"<class>SYSTEM</class><order>SETPARAM</order>", system_setparam},
        {"<class>SYSTEM</class><order>EXIT</order>", system_exit},
        {"<class>SYSTEM</class><order>SETTEXT</order>", system_settext},
    };
    xml_range witchcraft;
    // A message without <witchcraft> is reported and answered NOTSUPPORTED.
    if (!xml_range_bind(&witchcraft, *buffer) || !xml_range_narrow(&witchcraft, "<witchcraft>", "</witchcraft>")) {
        MASCOT_REPORT("There is no witchcraft in the GICP message.");
        return gicp_reply_result(gicp_not_supported, buffer, size);
    }
    for (const auto& entry : table)
        if (xml_range_equals(&witchcraft, entry.witchcraft)) return entry.handler(s, buffer, size);
    return gicp_reply_result(gicp_not_supported, buffer, size);
}
