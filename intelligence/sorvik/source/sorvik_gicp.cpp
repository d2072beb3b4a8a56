#include "sorvik_gicp.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "nivoapi_charset.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_engine.h"
#include "sorvik_notice.h"
#include "sorvik_platform.h"

namespace {

// Replaces the request with a reply whose incantation is text.
void reply(char** message, int* length, const std::string& incantation, int extra) {
    if (*message) gicp_free(*message, SORVIK_UNIT, __FILE__, __LINE__);
    int needed =
        gicp_format(nullptr, 0, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation.c_str());
    char* text = needed > 0 ? gicp_malloc(needed + 1, SORVIK_UNIT, __FILE__, __LINE__) : nullptr;
    if (text) {
        std::memset(text, 0, static_cast<std::size_t>(needed) + 1);
        gicp_format(text, needed + 1, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN,
                    incantation.c_str());
    }
    *message = text;
    // The length is the text's length plus two, or plus one for a function list.
    *length = text ? needed - 1 + extra : 0;
}

bool narrow(xml_range& range, const char* name) {
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    return xml_range_narrow(&range, open.c_str(), close.c_str()) != 0;
}

// A NOTICE event: its parameter picks the handler.
int notice_event(const xml_range& incantation, const xml_range& event) {
    xml_range parameter = event;
    if (!narrow(parameter, "parameter")) return gicp_not_supported;
    return sorvik_notice_event(incantation, parameter);
}

int classify(const char* text, std::string& function_reply) {
    xml_range whole, witchcraft, klass, order, incantation;
    if (!xml_range_bind(&whole, text)) return gicp_not_supported;
    witchcraft = whole;
    if (!narrow(witchcraft, "witchcraft")) return gicp_not_supported;
    klass = witchcraft;
    if (!narrow(klass, "class")) return gicp_not_supported;
    order = witchcraft;
    bool has_order = narrow(order, "order");
    incantation = whole;
    bool has_incantation = narrow(incantation, "incantation");
    if (xml_range_equals(&klass, "FUNCTION")) {
        if (has_order && xml_range_equals(&order, "EXECUTION"))
            return has_incantation ? sorvik_function_execution(incantation) : gicp_bad_request;
        if (has_order && xml_range_equals(&order, "GETFUNCTION")) {
            function_reply = has_incantation ? sorvik_function_list(incantation) : "<result>NOTSUPPORTED</result>";
            return 0;
        }
        return gicp_not_supported;
    }
    if (!xml_range_equals(&klass, "NOTICE") || !has_order || !xml_range_equals(&order, "EXECUTION"))
        return gicp_not_supported;
    xml_range event = incantation, information;
    if (!has_incantation || !narrow(event, "event")) return gicp_not_supported;
    information = event;
    if (!narrow(information, "information")) return gicp_not_supported;
    if (xml_range_equals(&information, "NOTICE")) return notice_event(incantation, event);
    if (xml_range_equals(&information, "TALK")) return sorvik_notice_talk(incantation);
    return gicp_not_supported;
}

}  // namespace

int sorvik_gicp_dispatch(char** message, int* length) {
    if (!message || !length) return 1;
    std::string function_reply;
    // Work on a copy: the handlers send nested requests, and the host's buffer
    // is replaced by the reply only at the end.
    std::string request = *message && *length > 0 ? std::string(*message) : std::string();
    int code = classify(request.c_str(), function_reply);
    if (code == 0) reply(message, length, function_reply, 1);
    else reply(message, length, std::string("<result>") + gicp_result_text_coded(code) + "</result>", 2);
    return 1;
}

std::string sorvik_format(std::size_t limit, const char* format, ...) {
    va_list values, copy;
    va_start(values, format);
    va_copy(copy, values);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size(), format, values);
    va_end(values);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // Cut on a character boundary: half a character would reach the
    // generator as a stray byte.
    sorvik_utf8_cut(out, limit);
    return out;
}

std::string sorvik_event_text_utf8(int event) {
    // The settings hold the texts as UTF-8 already; at most 256 bytes, cut
    // on a character boundary.
    std::string text = sorvik.event_texts[event];
    sorvik_utf8_cut(text, 256);
    return text;
}

int sorvik_answer_event(const sorvik_event_request& request) {
    if (sorvik.tweet_mode == 2) {
        bool started =
            sorvik_external_start(request.prompt, "NOTICE", request.parameter, "", request.external_priority);
        return started ? gicp_ok : gicp_error;
    }
    int sent = sorvik_script_pick_and_send("NOTICE", request.parameter, request.script_priority, request.attributes,
                                           request.replace);
    return sent == gicp_ok ? gicp_ok : gicp_error;
}

bool sorvik_data_text(const xml_range& incantation, const char* element, std::string& out, std::size_t limit) {
    xml_range data = incantation;
    if (!narrow(data, "data")) return false;
    xml_range value = data;
    if (!narrow(value, element)) return false;
    std::size_t n = static_cast<std::size_t>(xml_range_length(&value));
    if (n == 0 || n > limit) return false;
    // Text inside envelopes arrives escaped ("R&amp;D"): the words the
    // engine works with are the plain ones.
    out = xml_text_unescape(std::string_view(value.begin, n));
    return true;
}
