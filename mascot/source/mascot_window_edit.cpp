#include "mascot_window_edit.h"

#include <imm.h>
#include <richedit.h>

#include <cctype>
#include <cstring>

#include "mascot_gicp_notice.h"
#include "mascot_gicp_function.h"
#include "nivoapi_xml.h"
#include "mascot_system.h"
#include "mascot_window_control.h"
#include "nivoapi_dpi.h"

namespace {

constexpr int max_line = 255;

// The rich edit's own procedure, kept on the subclassed input line itself.
constexpr wchar_t rich_edit_property[] = L"NivoRichEditProcedure";

WNDPROC rich_edit_procedure(HWND input) { return reinterpret_cast<WNDPROC>(GetPropW(input, rich_edit_property)); }

function_state& state_of(mascot_system* s) { return *s->function; }

HWND input_of(mascot_system* s) { return control_child_window(s, control_child_input); }

void repaint_prompt(mascot_system* s) {
    if (HWND prompt = control_child_window(s, control_child_prompt)) InvalidateRect(prompt, nullptr, TRUE);
}

bool starts_with_nocase(const std::string& name, const std::string& text) {
    if (text.size() > name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool takes_free_text(const function_state& state) { return !state.items.empty() && state.items[0].name == "*"; }

// Keys first, then the rich edit's own handling.
LRESULT CALLBACK input_line_procedure(HWND input, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_KEYDOWN) {
        HWND control = GetParent(input);
        auto* s = reinterpret_cast<mascot_system*>(GetWindowLongPtrW(control, GWLP_USERDATA));
        if (w == VK_BACK && GetWindowTextLengthW(input) == 0)
            PostMessageW(control, WM_COMMAND, mascot_command_reset_function, 0);
        if (w == VK_RETURN) {
            PostMessageW(control, WM_COMMAND, mascot_command_send_line, 0);
            return 0;
        }
        if (w == VK_ESCAPE || (w >= VK_F1 && w <= VK_F12)) {
            if (s && s->mascot_window)
                PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_list_key, static_cast<LPARAM>(w));
            return 0;
        }
    }
    // The characters of the swallowed keys would only beep.
    if (message == WM_CHAR && (w == '\r' || w == '\n' || w == 0x1B)) return 0;
    WNDPROC own = rich_edit_procedure(input);
    if (message == WM_NCDESTROY) RemovePropW(input, rich_edit_property);
    return own ? CallWindowProcA(own, input, message, w, l) : DefWindowProcA(input, message, w, l);
}

void set_character_format(HWND input, mascot_system* s) {
    // The console's DPI: the input line is its child.
    int dpi = dpi_of_window(GetParent(input));
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_CHARSET;
    format.yHeight = static_cast<LONG>(s->language_font_size * 20 * 72 / 96.0 * (dpi / 96.0));
    format.crTextColor = RGB(1, 0, 0);
    format.bCharSet = DEFAULT_CHARSET;
    lstrcpynA(format.szFaceName, s->language_font, LF_FACESIZE);
    // The default format too: what is typed next takes it.
    SendMessageA(input, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    SendMessageA(input, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

}  // namespace

void input_line_rescale(HWND input, mascot_system* s) {
    if (input && s) set_character_format(input, s);
}

HWND input_line_create(HWND control, mascot_system* s) {
    HWND input =
        CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 100, 20, control,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_child_input)), s->instance, nullptr);
    if (!input) {
        MASCOT_REPORT("The input line could not be made (is riched20.dll there?)");
        return nullptr;
    }
    SetPropW(input, rich_edit_property, reinterpret_cast<HANDLE>(GetWindowLongPtrA(input, GWLP_WNDPROC)));
    SetWindowLongPtrA(input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(input_line_procedure));
    LRESULT mask = SendMessageA(input, EM_GETEVENTMASK, 0, 0);
    SendMessageA(input, EM_SETEVENTMASK, 0, mask | ENM_CHANGE);
    SendMessageA(input, EM_EXLIMITTEXT, 0, max_line);
    set_character_format(input, s);
    return input;
}

std::string input_line_text(HWND input) {
    if (!input) return {};
    wchar_t wide[max_line + 1] = {};
    GETTEXTEX get{};
    get.cb = sizeof wide;
    get.flags = GT_DEFAULT;
    get.codepage = 1200;
    SendMessageW(input, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(wide));
    char text[max_line * 3 + 1] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::wstring utf8_to_wstring(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

void input_line_set_text(HWND input, const std::string& text) {
    if (!input) return;
    std::wstring wide = utf8_to_wstring(text);
    SETTEXTEX set{ST_DEFAULT, 1200};
    SendMessageW(input, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(input, EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

int input_line_change(const char* text, mascot_system* s) {
    if (!s || !s->function || !text) return 0;
    function_state& state = state_of(s);
    std::string typed(text, std::strcspn(text, "\r\n"));
    if (typed.size() > max_line) typed.resize(max_line);
    bool order_stage = state.selected.name.empty();
    state.matches.assign(state.items.size(), 0);
    if (!order_stage && (state.items.empty() || takes_free_text(state))) {
        candidate_list_show(0, s);
        return 1;
    }
    // The list only offers: what was typed stays in the line until the user
    // takes a row or presses Enter.
    bool everything = !typed.empty() && typed[0] == '?';
    int count = 0;
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        bool flagged = !typed.empty() && (everything || starts_with_nocase(state.items[i].name, typed));
        state.matches[i] = flagged ? 1 : 0;
        count += flagged;
    }
    candidate_list_show(count, s);
    return 1;
}

int input_line_take(std::size_t index, mascot_system* s) {
    if (!s || !s->function) return 0;
    function_state& state = state_of(s);
    if (index >= state.items.size()) return 0;
    if (!state.selected.name.empty()) {
        std::string param = state.items[index].name;
        candidate_list_show(0, s);
        return input_line_execute(param.c_str(), s);
    }
    state.selected = state.items[index];
    function_list_build(s, list_param, state.selected.name, state);
    repaint_prompt(s);
    input_line_set_text(input_of(s), "");
    // The order's parameters are offered at once (free text offers none).
    input_line_change("?", s);
    return 1;
}

int input_line_execute(const char* param, mascot_system* s) {
    if (!s || !s->function || !param) return 0;
    function_state& state = state_of(s);
    if (state.selected.name.empty()) return 0;
    std::string userdata;
    // Typed text goes into the envelope by the same rule as the free words
    // of NOTSUPPORTED; the owner undoes it.
    int executed = function_execute(state.selected.place, state.selected.source, state.selected.name,
                                    xml_text_escape(param), userdata);
    if (s->text_clear) {
        if (s->mascot_window) PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_reset_function, 0);
    } else {
        input_line_set_text(input_of(s), "");
    }
    return executed;
}

void input_line_notification(mascot_system* s, int code) {
    HWND input = input_of(s);
    if (!input || !s->function) return;
    if (code == EN_SETFOCUS && state_of(s).selected.name.empty()) {
        // Order names are typed in direct input.
        if (HIMC context = ImmGetContext(input)) {
            if (ImmGetOpenStatus(context)) ImmSetOpenStatus(context, FALSE);
            ImmReleaseContext(input, context);
        }
    } else if (code == EN_CHANGE) {
        input_line_change(input_line_text(input).c_str(), s);
        if (GetFocus() != input) SetFocus(input);
    }
}

namespace {

// The first candidate named exactly like the text, letter case aside.
std::size_t named_item(const function_state& state, const std::string& text) {
    for (std::size_t i = 0; i < state.items.size(); ++i)
        if (state.items[i].name.size() == text.size() && starts_with_nocase(state.items[i].name, text)) return i;
    return state.items.size();
}

// A line that names no order is talk to the character: the place that offers
// TALK (the character engine) answers it whole.  The option programs still
// hear it as the NOTSUPPORTED word they react to; the place that answers it
// does not get it twice.  Without any place offering TALK the line is only
// that notice, as before.
void talk_line(mascot_system* s, const std::string& text) {
    std::string word = "<word>" + xml_text_escape(text) + "</word>";
    function_state orders;
    if (!text.empty()) function_list_build(s, list_order, "", orders);
    std::size_t talk = named_item(orders, "TALK");
    if (talk == orders.items.size()) {
        notice_send(s, "NOTSUPPORTED", word.c_str());
        return;
    }
    const function_entry& to = orders.items[talk];
    notice_send(s, "NOTICE", "NOTSUPPORTED", word.c_str(), "", to.place != place_character);
    std::string userdata;
    function_execute(to.place, to.source, to.name, xml_text_escape(text), userdata);
}

}  // namespace

void input_line_send(mascot_system* s) {
    if (!s->function) return;
    HWND input = input_of(s);
    std::string text = input_line_text(input);
    function_state& state = state_of(s);
    candidate_list_show(0, s);
    if (!state.selected.name.empty() && takes_free_text(state)) {
        input_line_execute(text.c_str(), s);
        input_line_set_text(input, "");
        return;
    }
    // Enter sends what the line shows: a line that is exactly an order's name
    // picks that order, exactly a parameter's name runs it; anything else is
    // talk.
    std::size_t named = text.empty() ? state.items.size() : named_item(state, text);
    if (named < state.items.size()) {
        input_line_take(named, s);
        return;
    }
    talk_line(s, text);
    if (s->mascot_window) PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_reset_function, 0);
}

void input_line_reset(mascot_system* s) {
    if (!s->function) return;
    function_state& state = state_of(s);
    state.selected = {};
    function_list_clear(state);
    repaint_prompt(s);
    candidate_list_show(0, s);
    HWND input = input_of(s);
    input_line_set_text(input, "");
    function_list_build(s, list_order, "", state);
    if (input) SetFocus(input);
}
