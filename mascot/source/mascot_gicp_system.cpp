// SYSTEM requests: the mascot window's position, the end of the program, and
// a text put into the input box as if it had been typed and entered.
#include "mascot_gicp_system.h"

#include <cstdio>
#include <string>

#include "mascot_gicp.h"
#include "mascot_window_control.h"
#include "mascot_window_edit.h"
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

// The text cut to at most that many UTF-16 units, never inside a character.
std::string utf8_cut_to_units(const std::string& text, int units) {
    std::size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        int needed = length == 4 ? 2 : 1;
        if (used + needed > units || at + length > text.size()) break;
        used += needed;
        at += length;
    }
    return text.substr(0, at);
}

}  // namespace

int system_getparam(mascot_system* s, char** buffer, int* size) {
    if (!window_position_param(*buffer)) {
        gicp_reply_result(gicp_not_supported, buffer, size);
        return 0;
    }
    RECT r{};
    if (s->mascot_window) GetWindowRect(s->mascot_window, &r);
    char rect[160];
    std::snprintf(rect, sizeof rect,
                  "<rect><left>%ld</left><top>%ld</top><right>%ld</right><bottom>%ld</bottom></rect>", r.left, r.top,
                  r.right, r.bottom);
    return gicp_reply_incantation(std::string("<result>OK</result><data>") + rect + "</data><userdata></userdata>",
                                  buffer, size);
}

int system_setparam(mascot_system* s, char** buffer, int* size) {
    if (!window_position_param(*buffer)) return gicp_reply_result(gicp_not_supported, buffer, size);
    return gicp_reply_userdata(gicp_ok, buffer, size, "");
}

int system_exit(mascot_system* s, char** buffer, int* size) {
    if (s->mascot_window) PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_force_exit, 0);
    return gicp_reply_result(gicp_ok, buffer, size);
}

int system_settext(mascot_system* s, char** buffer, int* size) {
    std::string text;
    if (!gicp_request_element(*buffer, "data", text) || text.empty())
        return gicp_reply_result(gicp_bad_request, buffer, size);
    // As if typed and entered; while the input box is hidden nothing is shown or sent.
    HWND input = control_child_window(s, control_child_input);
    if (input && IsWindowVisible(s->control_window)) {
        input_line_set_text(input, utf8_cut_to_units(xml_text_unescape(text), 255));
        PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_send_line, 0);
    }
    return gicp_reply_result(gicp_ok, buffer, size);
}
