// Settings page 14, option programs: one owner-drawn row per registered option
// with its name, version, craftsman, whether it is on, and what it says of its
// state (an option may export state_text: a UTF-8 line such as where it
// listens, or why it cannot), and three buttons at the row's end (its own
// settings, switch on or off, remove), each with a tooltip; UP and DOWN to
// reorder; the order is handed back to the option list when the page closes.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "mascot_control_option.h"
#include "mascot_document.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "mascot_window_edit.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"
#include "nivoapi_path.h"

namespace {

typedef int (*configuration_entry)(HWND parent, WORD language);
typedef int (*state_text_entry)(char* buffer, int size);

// Language texts of the page (their numbers, by the page's controls' numbering).
enum option_text { text_settings_tip = 3102, text_switch_tip = 3103, text_remove_tip = 3104, text_on = 3105,
                   text_off = 3106 };

const sheet_text texts[] = {{IDC_OPTION_UP, 0}, {IDC_OPTION_DOWN, 0}};

enum row_button { button_settings = 0, button_switch = 1, button_remove = 2, button_count = 3 };

struct option_row {
    std::string folder;
    std::wstring name, version, craftsman;
};

struct option_page {
    std::vector<option_row> rows;
    bool reordered = false;
    int hover_row = -1, hover_button = -1;  // what the list's tooltip speaks of
    std::wstring tip;                       // its text while shown
    HWND tracker = nullptr;                 // the list's tracking tooltip
};

std::wstring wide_utf8(const char* utf8) {
    int units = charset_utf8_to_utf16(utf8, nullptr, 0);
    if (units <= 0) return L"";
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(utf8, text.data(), units);
    text.resize(static_cast<std::size_t>(units) - 1);
    return text;
}

mascot_option* option_named(mascot_system* s, const std::string& folder) {
    option_table& t = s->options;
    for (int i = 0; i < t.count; ++i)
        if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, t.options[i].folder, -1, folder.c_str(), -1) ==
            CSTR_EQUAL)
            return &t.options[i];
    return nullptr;
}

void fill(HWND page, option_page* data, const mascot_system* s) {
    HWND list = GetDlgItem(page, IDC_OPTION_LIST);
    int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    data->rows.clear();
    const option_table& t = s->options;
    for (int i = 0; i < t.count; ++i) {
        option_row row;
        row.folder = t.order[i]->folder;
        char path[260], text[256];
        if (path_join(path, sizeof path, {s->program_folder, "option", row.folder.c_str(), "document.xml"},
                      MASCOT_UNIT)) {
            document_get_information(document_name, text, sizeof text, path);
            row.name = wide_utf8(text);
            document_get_information(document_version, text, sizeof text, path);
            row.version = wide_utf8(text);
            document_get_information(document_craftsman, text, sizeof text, path);
            row.craftsman = wide_utf8(text);
        }
        data->rows.push_back(std::move(row));
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
    if (selected >= 0 && selected < static_cast<int>(data->rows.size()))
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The row's second line: the craftsman, on or off, and the option's own state.
std::wstring row_state(const option_row& row, const mascot_option* option, const mascot_system* s) {
    bool enabled = option && option->enabled;
    std::wstring line = row.craftsman.empty() ? L"" : row.craftsman + L" \u2014 ";
    line += sheet_language_text(4109, enabled ? text_on : text_off, s);
    if (!enabled || !option->library) return line;
    auto entry =
        reinterpret_cast<state_text_entry>(reinterpret_cast<void*>(GetProcAddress(option->library, "state_text")));
    char state[512] = {};
    if (entry && entry(state, sizeof state) && state[0]) line += L": " + wide_utf8(state);
    return line;
}

void enable_moves(HWND page, const option_page* data) {
    int selected = static_cast<int>(SendDlgItemMessageW(page, IDC_OPTION_LIST, LB_GETCURSEL, 0, 0));
    int count = static_cast<int>(data->rows.size());
    EnableWindow(GetDlgItem(page, IDC_OPTION_UP), selected > 0);
    EnableWindow(GetDlgItem(page, IDC_OPTION_DOWN), selected >= 0 && selected + 1 < count);
}

RECT button_rect(const RECT& row, int which) {
    int side = row.bottom - row.top - 8;
    int right = row.right - 4 - (button_count - 1 - which) * (side + 4);
    return {right - side, row.top + 4, right, row.top + 4 + side};
}

void draw_button(HDC dc, const RECT& r, int which, bool enabled) {
    RECT face = r;
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH);
    HPEN pen = CreatePen(PS_SOLID, std::max(1L, (r.right - r.left) / 10),
                         which == button_remove              ? RGB(180, 40, 40)
                         : which == button_switch && enabled ? RGB(30, 150, 60)
                                                             : RGB(90, 90, 90));
    HGDIOBJ old = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int w = r.right - r.left, cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, q = w / 4;
    switch (which) {
    case button_settings:  // a cog: a ring with four teeth
        Ellipse(dc, cx - q, cy - q, cx + q, cy + q);
        for (int k = 0; k < 4; ++k) {
            int dx = (k == 0) - (k == 1), dy = (k == 2) - (k == 3);
            MoveToEx(dc, cx + dx * q, cy + dy * q, nullptr);
            LineTo(dc, cx + dx * (q + q / 2 + 1), cy + dy * (q + q / 2 + 1));
        }
        break;
    case button_switch:  // a power sign, green while enabled
        Arc(dc, cx - q, cy - q, cx + q, cy + q, cx + q / 2, cy - q, cx - q / 2, cy - q);
        MoveToEx(dc, cx, cy - q - 1, nullptr);
        LineTo(dc, cx, cy);
        break;
    default:  // a cross
        MoveToEx(dc, cx - q, cy - q, nullptr);
        LineTo(dc, cx + q + 1, cy + q + 1);
        MoveToEx(dc, cx + q, cy - q, nullptr);
        LineTo(dc, cx - q - 1, cy + q + 1);
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void draw_row(const DRAWITEMSTRUCT* item, const option_page* data, HWND page, mascot_system* s) {
    if (item->itemID == static_cast<UINT>(-1) || item->itemID >= data->rows.size()) return;
    const option_row& row = data->rows[item->itemID];
    const mascot_option* option = option_named(s, row.folder);
    bool enabled = option && option->enabled;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    if (font) GetObjectW(font, sizeof face, &face);
    face.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&face);
    RECT text{r.left + 6, r.top + 3, button_rect(r, 0).left - 6, r.bottom};
    HGDIOBJ old = SelectObject(dc, bold);
    std::wstring title = row.name + L" " + row.version;
    DrawTextW(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    text.top = (r.top + r.bottom) / 2 + 1;
    std::wstring state = row_state(row, option, s);
    DrawTextW(dc, state.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(bold);
    for (int b = 0; b < button_count; ++b) draw_button(dc, button_rect(r, b), b, enabled);
}

void save_order(const option_page* data, mascot_system* s) {
    std::vector<std::string> folders;
    for (const option_row& row : data->rows) folders.push_back(row.folder);
    control_option_reorder(folders, s);
}

void press(HWND page, option_page* data, mascot_system* s, int row, int which) {
    if (row < 0 || row >= static_cast<int>(data->rows.size())) return;
    std::string folder = data->rows[static_cast<std::size_t>(row)].folder;
    mascot_option* option = option_named(s, folder);
    if (!option) return;
    switch (which) {
    case button_settings: {
        if (!option->library) return;
        auto entry = reinterpret_cast<configuration_entry>(
            reinterpret_cast<void*>(GetProcAddress(option->library, "configuration")));
        if (entry) entry(page, static_cast<WORD>(s->language_id));
        return;
    }
    case button_switch:
        save_order(data, s);  // the list's order stays while the table changes
        control_option_switch(option->enabled ? option_disable : option_enable, option, s);
        break;
    case button_remove:
        if (settings_message(page, 41001, MB_OKCANCEL | MB_ICONQUESTION, s) != IDOK) return;
        save_order(data, s);
        if (!control_option_edit(option_delete, folder.c_str(), s))
            settings_message(page, 41002, MB_OK | MB_ICONWARNING, s);
        break;
    }
    // The input line's orders came from the options as they were.
    input_line_reset(s);
    fill(page, data, s);
    enable_moves(page, data);
}

void move(HWND page, option_page* data, int step) {
    HWND list = GetDlgItem(page, IDC_OPTION_LIST);
    int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    int target = selected + step;
    if (selected < 0 || target < 0 || target >= static_cast<int>(data->rows.size())) return;
    std::swap(data->rows[static_cast<std::size_t>(selected)], data->rows[static_cast<std::size_t>(target)]);
    data->reordered = true;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    InvalidateRect(list, nullptr, TRUE);
    enable_moves(page, data);
}

// The row and button under a point of the list (button -1: the row's text).
bool hit_test(HWND list, POINT p, int& row, int& button) {
    LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    row = LOWORD(hit);
    button = -1;
    RECT r{};
    if (HIWORD(hit) ||
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
        return false;
    for (int b = 0; b < button_count; ++b) {
        RECT rect = button_rect(r, b);
        if (PtInRect(&rect, p)) button = b;
    }
    return true;
}

// The list's tooltip says what the button under the pointer does, or, over a
// row's text, the row's whole state line (which the row may cut short).  It is
// a tracking tooltip, shown beside the pointer as soon as it comes onto a
// button or a row and taken down when it leaves: a tooltip that waits and
// then checks which window is under the pointer is fooled by the mascot's own
// see-through window lying over the dialog.  Its text is asked for when shown
// (tooltip_text).
void update_tooltip(HWND list, POINT p) {
    HWND page = GetParent(list);
    sheet_page* record = sheet_page_of(page);
    if (!record || !record->data) return;
    auto* data = static_cast<option_page*>(record->data);
    if (!data->tracker) return;
    int row = -1, button = -1;
    if (!hit_test(list, p, row, button)) row = -1;
    if (row >= 0) {
        // Asked again at every move: a click or a capture ends the request.
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, list, 0};
        TrackMouseEvent(&leave);
    }
    if (row == data->hover_row && button == data->hover_button) return;
    data->hover_row = row;
    data->hover_button = button;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = page;
    info.uId = reinterpret_cast<UINT_PTR>(list);
    SendMessageW(data->tracker, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    if (row < 0) return;
    POINT at = p;
    ClientToScreen(list, &at);
    int offset = static_cast<int>(20 * dpi_factor_of_window(list));
    SendMessageW(data->tracker, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x + offset / 2, at.y + offset));
    SendMessageW(data->tracker, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
}

// The tip's text for what the pointer is over (tooltip_text answers TTN_GETDISPINFO).
void tooltip_text(NMTTDISPINFOW* info, option_page* data, const mascot_system* s) {
    data->tip.clear();
    int row = data->hover_row, button = data->hover_button;
    if (row >= 0 && row < static_cast<int>(data->rows.size())) {
        const int tips[button_count] = {text_settings_tip, text_switch_tip, text_remove_tip};
        const option_row& shown = data->rows[static_cast<std::size_t>(row)];
        data->tip = button >= 0 ? sheet_language_text(4109, tips[button], s)
                                : row_state(shown, option_named(const_cast<mascot_system*>(s), shown.folder), s);
    }
    info->lpszText = data->tip.data();
    info->hinst = nullptr;
}

void add_tooltip(HWND page, HWND list, option_page* data) {
    data->tracker = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr, nullptr,
                                    nullptr);
    if (!data->tracker) return;
    SendMessageW(data->tracker, TTM_SETMAXTIPWIDTH, 0, static_cast<LPARAM>(400 * dpi_factor_of_window(page)));
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = page;
    info.uId = reinterpret_cast<UINT_PTR>(list);
    info.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(data->tracker, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// Clicks on a row's buttons arrive at the list box: it is subclassed for them,
// and for the tooltip that follows the pointer over the buttons.
LRESULT CALLBACK list_subclass(HWND list, UINT message, WPARAM w, LPARAM l) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(list, L"NivoOptionListProc"));
    if (message == WM_MOUSEMOVE) update_tooltip(list, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
    if (message == WM_MOUSELEAVE) update_tooltip(list, POINT{-1, -1});
    if (message == WM_LBUTTONDOWN) {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, l);
        int row = LOWORD(hit);
        RECT r{};
        if (!HIWORD(hit) &&
            SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != LB_ERR) {
            for (int b = 0; b < button_count; ++b) {
                RECT button = button_rect(r, b);
                if (!PtInRect(&button, p)) continue;
                HWND page = GetParent(list);
                sheet_page* record = sheet_page_of(page);
                if (record) press(page, static_cast<option_page*>(record->data), record->system, row, b);
                return 0;
            }
        }
    }
    if (message == WM_NCDESTROY) {
        RemovePropW(list, L"NivoOptionListProc");
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return CallWindowProcW(previous, list, message, w, l);
}

// The list is subclassed so that its rows' buttons take clicks (list_subclass).
void begin(HWND page, LPARAM l) {
    sheet_page* record = sheet_page_begin(page, l, 4109);
    auto* data = new option_page;
    record->data = data;
    HWND list = GetDlgItem(page, IDC_OPTION_LIST);
    SetPropW(list, L"NivoOptionListProc", reinterpret_cast<HANDLE>(GetWindowLongPtrW(list, GWLP_WNDPROC)));
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_subclass));
    fill(page, data, record->system);
    enable_moves(page, data);
    add_tooltip(page, list, data);
}

bool measure_row(HWND page, MEASUREITEMSTRUCT* item) {
    if (item->CtlID != IDC_OPTION_LIST) return false;
    item->itemHeight = static_cast<UINT>(40 * dpi_factor_of_window(page));
    return true;
}

bool command(HWND page, option_page* data, WPARAM w) {
    switch (LOWORD(w)) {
    case IDC_OPTION_LIST:
        if (HIWORD(w) == LBN_SELCHANGE) enable_moves(page, data);
        return true;
    case IDC_OPTION_UP: move(page, data, -1); return true;
    case IDC_OPTION_DOWN: move(page, data, 1); return true;
    default: return false;
    }
}

// A new order is saved when the page closes.
void end(HWND page, option_page* data, mascot_system* s) {
    if (data) {
        if (data->reordered) save_order(data, s);
        if (data->tracker) DestroyWindow(data->tracker);
        delete data;
    }
    sheet_page_end(page);
}

}  // namespace

INT_PTR CALLBACK sheet_option_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    auto* data = record ? static_cast<option_page*>(record->data) : nullptr;
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        SendMessageW(page, WM_SETFONT, w, FALSE);
        return TRUE;
    case WM_MEASUREITEM: return measure_row(page, reinterpret_cast<MEASUREITEMSTRUCT*>(l)) ? TRUE : FALSE;
    case WM_DRAWITEM:
        if (!data || w != IDC_OPTION_LIST) return FALSE;
        draw_row(reinterpret_cast<DRAWITEMSTRUCT*>(l), data, page, record->system);
        return TRUE;
    case WM_COMMAND: return data && command(page, data, w) ? TRUE : FALSE;
    case WM_NOTIFY:
        if (data && reinterpret_cast<NMHDR*>(l)->code == TTN_GETDISPINFOW) {
            tooltip_text(reinterpret_cast<NMTTDISPINFOW*>(l), data, record->system);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: end(page, data, record ? record->system : nullptr); return FALSE;
    }
    return FALSE;
}
