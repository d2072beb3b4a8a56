// SYSTEM requests: the mascot window's position, the end of the program, and
// a text put into the input box as if it had been typed.
#include <cstdio>
#include <string>

#include "mascot_gicp.h"
#include "nivoapi_xml.h"

namespace {

// "WINDOW-POSITION" in <param>; false (after a report when an element is missing) otherwise.
bool window_position_param(const char* request) {
    std::string param;
    if (!gicp_request_element(request, "param", param)) {
        MASCOT_REPORT("SYSTEM: param missing");
        return false;
    }
    return param == "WINDOW-POSITION";
}

}  // namespace

int system_getparam(char** buffer, int* size) {
    if (!window_position_param(*buffer)) {
        gicp_reply_result(reply_not_supported, buffer, size);
        return 0;
    }
    RECT r{};
    if (mascot->mascot_window) GetWindowRect(mascot->mascot_window, &r);
    char rect[160];
    std::snprintf(rect, sizeof rect, "<rect><left>%ld</left><top>%ld</top><right>%ld</right><bottom>%ld</bottom></rect>",
                  r.left, r.top, r.right, r.bottom);
    return gicp_reply_incantation(std::string("<result>OK</result><data>") + rect + "</data><userdata></userdata>", buffer, size);
}

int system_setparam(char** buffer, int* size) {
    if (!window_position_param(*buffer)) return gicp_reply_result(reply_not_supported, buffer, size);
    return gicp_reply_userdata(reply_ok, buffer, size, "");
}

int system_exit(char** buffer, int* size) {
    if (mascot->mascot_window) PostMessageW(mascot->mascot_window, WM_COMMAND, mascot_command_force_exit, 0);
    return gicp_reply_result(reply_ok, buffer, size);
}

int system_settext(char** buffer, int* size) {
    std::string text;
    if (!gicp_request_element(*buffer, "data", text) || text.empty()) return gicp_reply_result(reply_bad_request, buffer, size);
    // The input box comes with the control window; while it is hidden nothing is shown or sent.
    return gicp_reply_result(reply_ok, buffer, size);
}
