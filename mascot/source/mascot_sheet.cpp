// The settings dialog's frame: the page tree (five groups, twelve pages and the
// page for the newer settings), the pages as child dialogs over the hidden area
// control, the dialog font made from the language's interface font, placement
// and the remembered position.  Also the helpers every page uses.
#include "mascot_sheet.h"

#include <commctrl.h>

#include <cmath>
#include <vector>

#include "mascot_data_language.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"

namespace {

// The tree in order; the number of an entry is its index.  Group entries have
// no template and open the page after them.
struct page_kind {
    int template_id;
    int group;        // language group of the page texts and of its label
    int label_group;  // 4097 for a group entry (text label_number), else the page's sheet group
    int label_number;
    DLGPROC procedure;
};

const page_kind page_kinds[] = {
    {0, 0, 4097, 1, nullptr},
    {IDD_SYSTEM1A, 4098, 4098, 0, sheet_system1a_procedure},
    {IDD_SYSTEM1B, 4099, 4099, 0, sheet_system1b_procedure},
    {IDD_SYSTEM2, 4100, 4100, 0, sheet_system2_procedure},
    {IDD_SYSTEM3, 4101, 4101, 0, sheet_system3_procedure},
    {IDD_SYSTEM7A, 4103, 4103, 0, sheet_system7a_procedure},
    {IDD_SYSTEM7B, 0, 4104, 0, sheet_system7b_procedure},
    {IDD_SYSTEM9, 0, language_group_dialog_sheet, language_text_language_page, sheet_system9_procedure},
    {0, 0, 4097, 2, nullptr},
    {IDD_CHARACTER1, 4105, 4105, 0, sheet_character1_procedure},
    {IDD_CHARACTER2, 4106, 4106, 0, sheet_character1a_procedure},
    {0, 0, 4097, 3, nullptr},
    {IDD_THEME1, 4107, 4107, 0, sheet_theme1_procedure},
    {0, 0, 4097, 4, nullptr},
    {IDD_OPTION1, 4109, 4109, 0, sheet_option_procedure},
    {0, 0, 4097, 5, nullptr},
    {IDD_VERSION1, 4110, 4110, 0, sheet_version1_procedure},
    // After the twelve: how she moves and how she is drawn (label: sheet "system4").
    {IDD_MORE, 4102, 4102, 0, sheet_more_procedure},
};
constexpr int page_count = static_cast<int>(sizeof page_kinds / sizeof page_kinds[0]);
constexpr int page_behaviour = page_count - 1;

// The entries in the order the tree shows them.  The page of the newer
// settings keeps its number (command 4102 opens pages by number) but stands
// second under the first group, beside the display, where people look for
// the frame rate, the renderer, lip sync and gaze; under the last group it
// hid beneath the version.
constexpr int tree_order[page_count] = {0, 1, page_behaviour, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct sheet_state {
    mascot_system* system;
    int requested;
    int current = -1;
    HFONT font = nullptr;
    HWND pages[page_count]{};
    HTREEITEM items[page_count]{};
    bool console_aside = false, talk_aside = false;  // hidden while they would cover the dialog
    bool stepping = false;
};

sheet_state* state_of(HWND dialog) { return reinterpret_cast<sheet_state*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

std::wstring tree_label(const page_kind& kind, const mascot_system* s) {
    return sheet_language_text(kind.label_group, kind.label_number, s);
}

void build_tree(HWND dialog, sheet_state* st) {
    HWND tree = GetDlgItem(dialog, IDC_SHEET_TREE);
    HTREEITEM parent = TVI_ROOT;
    for (int i : tree_order) {
        const page_kind& kind = page_kinds[i];
        bool group = kind.template_id == 0;
        std::wstring label = tree_label(kind, st->system);
        TVINSERTSTRUCTW insert{};
        insert.hParent = group ? TVI_ROOT : parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<wchar_t*>(label.c_str());
        insert.item.lParam = i;
        st->items[i] =
            reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        if (group) parent = st->items[i];
    }
    for (int i = 0; i < page_count; ++i)
        if (page_kinds[i].template_id == 0)
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(st->items[i]));
}

void relabel_tree(HWND dialog, sheet_state* st) {
    HWND tree = GetDlgItem(dialog, IDC_SHEET_TREE);
    for (int i = 0; i < page_count; ++i) {
        std::wstring label = tree_label(page_kinds[i], st->system);
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = st->items[i];
        item.pszText = const_cast<wchar_t*>(label.c_str());
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void create_pages(HWND dialog, sheet_state* st) {
    RECT area;
    GetWindowRect(GetDlgItem(dialog, IDC_SHEET_AREA), &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    for (int i = 0; i < page_count; ++i) {
        const page_kind& kind = page_kinds[i];
        if (!kind.template_id) continue;
        HWND page = CreateDialogParamW(st->system->instance, MAKEINTRESOURCEW(kind.template_id), dialog, kind.procedure,
                                       reinterpret_cast<LPARAM>(st->system));
        if (!page) {
            MASCOT_REPORT("The settings page %d could not be made (error %lu)", kind.template_id, GetLastError());
            continue;
        }
        SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        st->pages[i] = page;
    }
}

void show_page(HWND dialog, sheet_state* st, int number) {
    if (number < 0 || number >= page_count) return;
    if (!page_kinds[number].template_id) {
        // A group entry opens its first page.
        SendDlgItemMessageW(dialog, IDC_SHEET_TREE, TVM_SELECTITEM, TVGN_CARET,
                            reinterpret_cast<LPARAM>(st->items[number + 1 < page_count ? number + 1 : number]));
        return;
    }
    if (number == st->current) return;
    if (st->current >= 0 && st->pages[st->current]) {
        SendMessageW(st->pages[st->current], settings_message_leaving, 0, 0);
        ShowWindow(st->pages[st->current], SW_HIDE);
    }
    st->current = number;
    if (st->pages[number]) {
        SendMessageW(st->pages[number], settings_message_showing, 0, 0);
        ShowWindow(st->pages[number], SW_SHOW);
    }
}

void apply_language(HWND dialog, sheet_state* st) {
    const mascot_system* s = st->system;
    int height = interface_font_height(s, dpi_factor_of_window(dialog));
    HFONT font = interface_font(s, height, FW_DONTCARE, FIXED_PITCH | FF_MODERN);
    if (!font) {
        MASCOT_REPORT("The settings font could not be made");
        return;
    }
    SendDlgItemMessageW(dialog, IDC_SHEET_TREE, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendDlgItemMessageW(dialog, IDOK, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const sheet_own_text caption{0, language_text_sheet_caption};
    sheet_set_own_texts(dialog, &caption, 1, s);
    relabel_tree(dialog, st);
    for (HWND page : st->pages)
        if (page) SendMessageW(page, settings_message_relabel, reinterpret_cast<WPARAM>(font), 0);
    if (st->font) DeleteObject(st->font);
    st->font = font;
    InvalidateRect(dialog, nullptr, TRUE);
}

// Every direct child of the window placed and sized anew by the ratio of two
// DPIs; owner-drawn list boxes get rows of the new height too (they measure
// their rows only when made).
void scale_children(HWND parent, double ratio) {
    auto scaled = [ratio](LONG v) { return static_cast<int>(std::lround(v * ratio)); };
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, scaled(r.left), scaled(r.top), scaled(r.right - r.left), scaled(r.bottom - r.top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        if (_wcsicmp(kind, L"ListBox") == 0 && (GetWindowLongW(child, GWL_STYLE) & LBS_OWNERDRAWFIXED)) {
            LRESULT row = SendMessageW(child, LB_GETITEMHEIGHT, 0, 0);
            if (row > 0) SendMessageW(child, LB_SETITEMHEIGHT, 0, scaled(static_cast<LONG>(row)));
        }
    }
}

// Windows tells the dialog that it now stands at another DPI (moved to
// another monitor, or the scaling changed): the dialog takes the rectangle
// Windows suggests, its controls and every page's controls are placed by the
// ratio of the DPIs, and the dialog font is made anew at the new DPI.
void rescale_dialog(HWND dialog, sheet_state* st, int dpi, const RECT* suggested) {
    int before = dpi_of_window(dialog);
    if (dpi <= 0 || dpi == before) return;
    dpi_remember(dialog, dpi);
    double ratio = static_cast<double>(dpi) / before;
    RECT r;
    GetWindowRect(dialog, &r);
    if (suggested) r = *suggested;
    int width = suggested ? r.right - r.left : static_cast<int>(std::lround((r.right - r.left) * ratio));
    int height = suggested ? r.bottom - r.top : static_cast<int>(std::lround((r.bottom - r.top) * ratio));
    SetWindowPos(dialog, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    scale_children(dialog, ratio);
    for (HWND page : st->pages)
        if (page) scale_children(page, ratio);
    apply_language(dialog, st);
}

void place_dialog(HWND dialog, const mascot_system* s) {
    RECT r;
    GetWindowRect(dialog, &r);
    int x = s->sheet_x, y = s->sheet_y;
    if (s->sheet_x < 0) {
        x = (GetSystemMetrics(SM_CXFULLSCREEN) - (r.right - r.left)) / 2;
        y = (GetSystemMetrics(SM_CYFULLSCREEN) - (r.bottom - r.top)) / 2;
    }
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog opens on the page asked for (the first one when the number is
// out of range), in the language and at the place the settings hold.
void begin(HWND dialog, sheet_state* st) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(st));
    st->system->settings_window = dialog;
    if (HICON icon = LoadIconW(st->system->instance, MAKEINTRESOURCEW(100)))
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    build_tree(dialog, st);
    create_pages(dialog, st);
    place_dialog(dialog, st->system);
    apply_language(dialog, st);
    settings_keep_in_front(st->system);
    int page = st->requested >= 0 && st->requested < page_count ? st->requested : 1;
    SendDlgItemMessageW(dialog, IDC_SHEET_TREE, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(st->items[page]));
    show_page(dialog, st, page);
}

// The console and the talk window are topmost and owned by the topmost
// character.  Without a window manager the dialog raised above them is enough;
// a window manager, though, stacks these frameless windows above every window
// it manages, the dialog included, and they cannot be put below it.  So while
// the dialog is open, each of them that would cover it steps aside (is
// hidden), and comes back when the dialog moves off it or closes.
void step_aside(HWND dialog, sheet_state* st) {
    mascot_system* s = st->system;
    if (st->stepping || !IsWindowVisible(dialog)) return;
    st->stepping = true;
    RECT d;
    GetWindowRect(dialog, &d);
    auto covers = [&d](HWND window) {
        RECT r, common;
        return window && GetWindowRect(window, &r) && IntersectRect(&common, &r, &d);
    };
    struct {
        HWND window;
        bool& aside;
        bool wanted;
    } ours[] = {
        {s->control_window, st->console_aside, s->control_window_shown != 0},
        {s->talk_window, st->talk_aside, s->script_playing && s->talk_window_on},
    };
    for (auto& w : ours) {
        if (!w.window) continue;
        if (covers(w.window) && IsWindowVisible(w.window)) {
            if (w.window == s->control_window && s->console.list_window) ShowWindow(s->console.list_window, SW_HIDE);
            ShowWindow(w.window, SW_HIDE);
            w.aside = true;
        } else if (w.aside && !covers(w.window)) {
            w.aside = false;
            if (w.wanted) ShowWindow(w.window, SW_SHOWNOACTIVATE);
        }
    }
    st->stepping = false;
}

// The dialog closes: what stepped aside comes back if it is still wanted.
void come_back(sheet_state* st) {
    mascot_system* s = st->system;
    if (st->console_aside && s->control_window_shown && s->control_window)
        ShowWindow(s->control_window, SW_SHOWNOACTIVATE);
    if (st->talk_aside && s->script_playing && s->talk_window_on && s->talk_window)
        ShowWindow(s->talk_window, SW_SHOWNOACTIVATE);
    st->console_aside = st->talk_aside = false;
}

// A choice in the tree shows its page.
bool notified(HWND dialog, sheet_state* st, LPARAM l) {
    auto* header = reinterpret_cast<NMHDR*>(l);
    if (!st || header->idFrom != IDC_SHEET_TREE || header->code != TVN_SELCHANGEDW) return false;
    show_page(dialog, st, static_cast<int>(reinterpret_cast<NMTREEVIEWW*>(l)->itemNew.lParam));
    return true;
}

bool command(HWND dialog, sheet_state* st, int id) {
    switch (id) {
    case IDOK:
    case IDCANCEL: EndDialog(dialog, id); return true;
    case settings_command_apply_language:
        if (st) apply_language(dialog, st);
        return true;
    default: return false;
    }
}

// The page on view hears that it is left; the dialog's place is kept for the
// next opening.
void end(HWND dialog, sheet_state* st) {
    if (st->current >= 0 && st->pages[st->current])
        SendMessageW(st->pages[st->current], settings_message_leaving, 0, 0);
    for (HWND& page : st->pages)
        if (page) {
            DestroyWindow(page);
            page = nullptr;
        }
    come_back(st);
    RECT r;
    if (GetWindowRect(dialog, &r)) {
        st->system->sheet_x = r.left;
        st->system->sheet_y = r.top;
    }
    if (st->font) DeleteObject(st->font);
    st->font = nullptr;
    st->system->settings_window = nullptr;
}

INT_PTR CALLBACK sheet_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    sheet_state* st = state_of(dialog);
    switch (message) {
    case WM_INITDIALOG: begin(dialog, reinterpret_cast<sheet_state*>(l)); return TRUE;
    case WM_NOTIFY: return notified(dialog, st, l) ? TRUE : FALSE;
    case WM_COMMAND: return command(dialog, st, LOWORD(w)) ? TRUE : FALSE;
    case WM_DPICHANGED:
        if (st) rescale_dialog(dialog, st, LOWORD(w), reinterpret_cast<const RECT*>(l));
        return TRUE;
    case WM_WINDOWPOSCHANGED:
        // Shown or moved: whatever of ours would cover it steps aside.
        if (st) step_aside(dialog, st);
        return FALSE;
    case WM_NCDESTROY: dpi_remember(dialog, 0); return FALSE;
    case WM_DESTROY:
        if (st) end(dialog, st);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

int settings_open(HWND owner, int page, mascot_system* system) {
    if (!system || system->settings_window) return 0;
    sheet_state st{};
    st.system = system;
    st.requested = page;
    INT_PTR result = DialogBoxParamW(system->instance, MAKEINTRESOURCEW(IDD_SHEET), owner, sheet_procedure,
                                     reinterpret_cast<LPARAM>(&st));
    system->settings_window = nullptr;
    if (result == -1) {
        MASCOT_REPORT("The settings dialog could not be shown (error %lu)", GetLastError());
        return 0;
    }
    return 1;
}

int settings_close(mascot_system* system) {
    if (!system || !system->settings_window) return 0;
    EndDialog(system->settings_window, IDCANCEL);
    return 1;
}

void settings_keep_in_front(const mascot_system* system) {
    if (!system || !system->settings_window) return;
    // Its own dialogs (the engine's sheet, the GICP tester, message boxes)
    // are owned by it and come along above it.
    SetWindowPos(system->settings_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (sheet_state* st = state_of(system->settings_window)) step_aside(system->settings_window, st);
}

int settings_message(HWND owner, int number, UINT type, const mascot_system* system) {
    std::wstring text = sheet_language_text(language_group_dialog_sheet, number, system);
    return MessageBoxW(owner, text.c_str(), L"Nivo Mascot", type);
}

// ---- Page helpers -------------------------------------------------------

std::wstring sheet_language_text(int group, int number, const mascot_system* system) {
    char text[1024];
    text[0] = 0;
    language_get_text(group, number, text, sizeof text, system);
    int units = charset_utf8_to_utf16(text, nullptr, 0);
    if (units <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(text, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units) - 1);
    return wide;
}

void sheet_set_own_texts(HWND window, const sheet_own_text* texts, int count, const mascot_system* system) {
    for (int i = 0; i < count; ++i) {
        HWND target = texts[i].control ? GetDlgItem(window, texts[i].control) : window;
        if (target)
            SetWindowTextW(target, sheet_language_text(language_group_dialog_sheet, texts[i].number, system).c_str());
    }
}

sheet_page* sheet_page_begin(HWND page, LPARAM system, int group) {
    auto* record = new sheet_page{};
    RECT r;
    GetClientRect(page, &r);
    record->size = {r.right, r.bottom};
    record->system = reinterpret_cast<mascot_system*>(system);
    record->group = group;
    record->tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr, nullptr, nullptr);
    if (record->tooltip) SendMessageW(record->tooltip, TTM_SETMAXTIPWIDTH, 0, 300);
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return record;
}

sheet_page* sheet_page_of(HWND page) { return reinterpret_cast<sheet_page*>(GetWindowLongPtrW(page, GWLP_USERDATA)); }

void sheet_page_end(HWND page) {
    sheet_page* record = sheet_page_of(page);
    if (!record) return;
    if (record->tooltip) DestroyWindow(record->tooltip);
    SetWindowLongPtrW(page, GWLP_USERDATA, 0);
    delete record;
}

namespace {

BOOL CALLBACK set_font_on(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

void set_tooltip(HWND tooltip, HWND page, HWND control, const std::wstring& text) {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = page;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    if (text.empty()) return;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

void sheet_page_relabel(HWND page, HFONT font, const sheet_text* texts, int count) {
    if (font) EnumChildWindows(page, set_font_on, reinterpret_cast<LPARAM>(font));
    sheet_page* record = sheet_page_of(page);
    if (!record || !record->group) return;
    for (int i = 0; i < count; ++i) {
        HWND control = GetDlgItem(page, texts[i].control);
        if (!control) continue;
        int number = texts[i].text_of ? texts[i].text_of : texts[i].control;
        SetWindowTextW(control, sheet_language_text(record->group, number, record->system).c_str());
        if (!record->tooltip) continue;
        // A tooltip shows only where the language has one: a missing one would show its number.
        char tip[1024];
        bool found = language_get_text(record->group, 100000 + number, tip, sizeof tip, record->system) != 0;
        set_tooltip(record->tooltip, page, control,
                    found ? sheet_language_text(record->group, 100000 + number, record->system) : L"");
    }
}

std::wstring sheet_readout_part(const std::wstring& list, int index) {
    if (index < 0) return L"";
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        std::size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos) return L"";
        start = comma + 1;
    }
    std::size_t end = list.find(L',', start);
    return list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

void sheet_list_columns(HWND list, const std::wstring& captions, const int* widths, const wchar_t* const* fallback,
                        int count) {
    for (int i = 0; i < count; ++i) {
        std::wstring caption = sheet_readout_part(captions, i);
        if (caption.empty()) caption = fallback[i];
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = widths[i];
        column.pszText = caption.data();
        UINT change =
            SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0) > 0 ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW;
        SendMessageW(list, change, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

void sheet_readout(HWND page, int readout, int list_control, int index) {
    sheet_page* record = sheet_page_of(page);
    std::wstring list = record ? sheet_language_text(record->group, list_control, record->system) : L"";
    SetDlgItemTextW(page, readout, sheet_readout_part(list, index).c_str());
}

sheet_track_event sheet_track(WPARAM w, LPARAM l) {
    sheet_track_event e{};
    e.trackbar = reinterpret_cast<HWND>(l);
    if (!e.trackbar) return e;
    e.control = GetDlgCtrlID(e.trackbar);
    e.position = static_cast<int>(SendMessageW(e.trackbar, TBM_GETPOS, 0, 0));
    int code = LOWORD(w);
    if (code == TB_THUMBPOSITION) e.position = static_cast<short>(HIWORD(w));
    // Dragging stores on release (TB_THUMBPOSITION); keyboard and page steps
    // end with TB_ENDTRACK and are stored then, so no move is ever lost.
    e.release = code == TB_THUMBPOSITION || code == TB_ENDTRACK;
    return e;
}

void sheet_set_track(HWND page, int control, int low, int high, int position) {
    HWND bar = GetDlgItem(page, control);
    SendMessageW(bar, TBM_SETRANGE, FALSE, MAKELPARAM(low, high));
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
}

bool sheet_checked(HWND page, int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; }

void sheet_set_check(HWND page, int control, int on) {
    CheckDlgButton(page, control, on ? BST_CHECKED : BST_UNCHECKED);
}

void sheet_enable(HWND page, const int* controls, int count, bool on) {
    for (int i = 0; i < count; ++i) EnableWindow(GetDlgItem(page, controls[i]), on ? TRUE : FALSE);
}

std::string sheet_control_utf8(HWND control) {
    int length = GetWindowTextLengthW(control);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, wide.data(), length + 1);
    int size = charset_utf16_to_utf8(wide.c_str(), nullptr, 0);
    if (size <= 0) return "";
    std::string text(static_cast<std::size_t>(size), '\0');
    charset_utf16_to_utf8(wide.c_str(), text.data(), size);
    text.resize(static_cast<std::size_t>(size) - 1);
    return text;
}
