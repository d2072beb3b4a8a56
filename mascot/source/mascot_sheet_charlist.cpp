// The folder picker strip and the character and theme choice pages built on it.
#include "mascot_sheet_charlist.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "mascot_change.h"
#include "mascot_character.h"
#include "mascot_data_language.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"
#include "nivoapi_path.h"

namespace {

// Width in pixels of the arrow area at each end of the strip; it is not scaled with the DPI.
constexpr int arrow_width = 20;
// At most four icon slots show at once, however wide the strip is.
constexpr int visible_limit = 4;

// The icon is owned by the strip state and deleted in the strip's WM_NCDESTROY.
struct strip_entry {
    std::string name;
    HBITMAP icon;
};

// Hung on the strip window's GWLP_USERDATA. first is the index of the entry in the leftmost slot,
// and selected is the chosen entry or -1 for none.
struct strip_state {
    int kind;
    std::vector<strip_entry> entries;
    int first = 0;
    int selected = -1;
    HBITMAP selected_back, arrow_off, arrow_on;
};

// Returns null before folder_strip_create has set the pointer and after WM_NCDESTROY has cleared
// it, so every user checks the result.
strip_state* strip_of(HWND strip) { return reinterpret_cast<strip_state*>(GetWindowLongPtrW(strip, GWLP_USERDATA)); }

// The folders of the kind that can be chosen: valid and with an icon.
void list_folders(strip_state* st, const mascot_system* s) {
    char pattern[260];
    if (!path_join(pattern, sizeof pattern,
                   {s->program_folder, st->kind == folder_character ? "character" : "theme", "*.*"}, MASCOT_UNIT))
        return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> names;
    do {
        // Only directories count, and any name beginning with '.' is skipped, which takes out "."
        // and "..".
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry.cFileName[0] != '.')
            names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // std::sort compares bytes, so the order is case-sensitive: "Zed" sorts before "alpha".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!folder_is_valid(st->kind, name.c_str(), s)) continue;
        // Picture number 1 serves as the strip icon; a folder that gives none is left out of the
        // strip.
        HBITMAP icon = folder_get_picture(st->kind, 1, name.c_str(), s);
        if (icon) st->entries.push_back({name, icon});
    }
}

// Slots are squares as high as the strip, and the count is how many fit between the arrows,
// clamped to 1..visible_limit. Example: a 300 x 60 strip leaves 260 pixels, and 260 / 60 gives 4
// slots; a 200 x 60 strip gives 160 / 60 = 2.
int visible_count(HWND strip) {
    RECT r;
    GetClientRect(strip, &r);
    // A zero-height strip would divide by zero, so 1 is used instead.
    int side = r.bottom > 0 ? r.bottom : 1;
    return std::max(1, std::min(visible_limit, static_cast<int>((r.right - 2 * arrow_width) / side)));
}

RECT entry_rect(HWND strip, int slot) {
    RECT r;
    GetClientRect(strip, &r);
    int side = r.bottom;
    // Slot n starts at arrow_width + n * height. On a 60-pixel-high strip, slot 2 spans x 140 to
    // 200.
    return {arrow_width + slot * side, 0, arrow_width + (slot + 1) * side, side};
}

void draw_arrow(HDC dc, HBITMAP picture, RECT r, bool mirrored) {
    BITMAP info{};
    if (!picture || !GetObjectW(picture, sizeof info, &info)) return;
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, picture);
    SetStretchBltMode(dc, HALFTONE);
    // A negative destination width, with the origin at the right edge, makes StretchBlt mirror the
    // picture, so the right arrow reuses the left arrow's bitmaps.
    if (mirrored)
        StretchBlt(dc, r.right - 1, r.top, -(r.right - r.left), r.bottom - r.top, from, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    else
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, from, 0, 0, info.bmWidth, info.bmHeight,
                   SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
}

void stretch(HDC dc, HBITMAP picture, const RECT& r) {
    BITMAP info{};
    if (!picture || !GetObjectW(picture, sizeof info, &info)) return;
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, picture);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
}

// Paints into a memory bitmap and copies it to the window in one BitBlt. Together with
// WM_ERASEBKGND returning 1, this keeps the strip from flickering.
void paint_strip(HWND strip, HDC target) {
    strip_state* st = strip_of(strip);
    RECT client;
    GetClientRect(strip, &client);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP canvas = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, canvas);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (st) {
        int visible = visible_count(strip);
        int count = static_cast<int>(st->entries.size());
        // An arrow is drawn lit only when it can scroll: the left one while first > 0, the right
        // one while entries remain past the last visible slot.
        draw_arrow(dc, st->first > 0 ? st->arrow_on : st->arrow_off, {0, 0, arrow_width, client.bottom}, false);
        draw_arrow(dc, st->first + visible < count ? st->arrow_on : st->arrow_off,
                   {client.right - arrow_width, 0, client.right, client.bottom}, true);
        // Stops at the end of the list, so any trailing slots stay empty.
        for (int slot = 0; slot < visible && st->first + slot < count; ++slot) {
            int index = st->first + slot;
            RECT r = entry_rect(strip, slot);
            if (index == st->selected) stretch(dc, st->selected_back, r);
            // The icon is inset 8 pixels in its slot, which leaves the selection background
            // showing around it, and it gets a one-pixel black frame just outside.
            RECT icon{r.left + 8, r.top + 8, r.right - 8, r.bottom - 8};
            stretch(dc, st->entries[static_cast<std::size_t>(index)].icon, icon);
            RECT frame{icon.left - 1, icon.top - 1, icon.right + 1, icon.bottom + 1};
            FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
}

void notify(HWND strip, int code) {
    // The control id goes in the low word, the code in the high word and the strip in lParam, the
    // way a standard control reports to its dialog.
    SendMessageW(GetParent(strip), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(strip), code), reinterpret_cast<LPARAM>(strip));
}

void click(HWND strip, POINT p, int code) {
    strip_state* st = strip_of(strip);
    if (!st) return;
    RECT client;
    GetClientRect(strip, &client);
    int count = static_cast<int>(st->entries.size());
    int visible = visible_count(strip);
    // Each arrow moves first by one while it can. A click on an arrow that cannot move, or on
    // empty space, only repaints.
    if (p.x < arrow_width) {
        if (st->first > 0) --st->first;
    } else if (p.x >= client.right - arrow_width) {
        if (st->first + visible < count) ++st->first;
    } else {
        // The slot is the x offset past the left arrow divided by the slot width, which is the
        // strip height. Example: with height 60, first 3 and x = 150, (150 - 20) / 60 = 2, so the
        // index is 5.
        int index = st->first + (p.x - arrow_width) / std::max(1, static_cast<int>(client.bottom));
        // A click past the last entry, or in the leftover space after the last visible slot,
        // selects nothing and sends no notification.
        if (index < count && index - st->first < visible) {
            st->selected = index;
            InvalidateRect(strip, nullptr, FALSE);
            // The parent hears only of clicks that land on an entry; a left and a right click both
            // select it.
            notify(strip, code);
            return;
        }
    }
    InvalidateRect(strip, nullptr, FALSE);
}

LRESULT CALLBACK strip_procedure(HWND strip, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(strip, &paint);
        paint_strip(strip, dc);
        EndPaint(strip, &paint);
        return 0;
    }
    // The background is painted by paint_strip itself.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: click(strip, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}, 1); return 0;
    case WM_RBUTTONDOWN: click(strip, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}, 2); return 0;
    case WM_NCDESTROY:
        if (strip_state* st = strip_of(strip)) {
            // The state and every bitmap it holds die with the window. The pointer is then
            // cleared, so any later strip_of returns null.
            for (strip_entry& e : st->entries) DeleteObject(e.icon);
            for (HBITMAP b : {st->selected_back, st->arrow_off, st->arrow_on})
                if (b) DeleteObject(b);
            delete st;
            SetWindowLongPtrW(strip, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcW(strip, message, w, l);
}

HBITMAP load_bitmap(HINSTANCE instance, int id) {
    return static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

std::wstring wide_utf8(const char* utf8) {
    int units = charset_utf8_to_utf16(utf8, nullptr, 0);
    if (units <= 0) return L"";
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(utf8, text.data(), units);
    text.resize(static_cast<std::size_t>(units) - 1);
    return text;
}

// ---- The choice page ----------------------------------------------------

struct choice_page {
    // The strip replaces the placeholder control and is a child of the page, so it goes when the
    // page's window is destroyed.
    HWND strip = nullptr;
    // Loaded in begin and deleted in end; the picture in image is replaced on every preview.
    HBITMAP summary_back = nullptr;
    HBITMAP image = nullptr;  // the selected folder's picture
    // Filled by folder_get_summary, and set back to "-" when nothing is selected.
    char title[256] = "-", craftsman[256] = "-", comment[256] = "-";
};

void load_preview(choice_page* data, int kind, const std::string& name, const mascot_system* s) {
    // The previous picture is deleted first, so at most one is held at a time.
    if (data->image) DeleteObject(data->image);
    data->image = nullptr;
    if (name.empty()) {
        // With no selection each text becomes "-" and the preview has no picture.
        for (char* text : {data->title, data->craftsman, data->comment}) text[0] = '-', text[1] = 0;
        return;
    }
    folder_get_summary(kind, name.c_str(), data->title, data->craftsman, data->comment, s);
    // Picture number 2 is used here, while the strip icons use number 1.
    data->image = folder_get_picture(kind, 2, name.c_str(), s);
}

// The picture in a 180 x 240 box at the left, the summary at the right over
// the summary picture: name and craftsman right-aligned, the comment at the bottom.
// The folder's picture, scaled to fit the box in its own proportions.
void draw_picture_fitted(HDC dc, HBITMAP image, const RECT& box) {
    if (!image) return;
    BITMAP info{};
    GetObjectW(image, sizeof info, &info);
    // A picture GetObjectW cannot describe leaves zero sizes; it is skipped, which avoids dividing
    // by zero.
    if (info.bmWidth <= 0 || info.bmHeight <= 0) return;
    // The smaller ratio keeps the whole picture inside the box. Example: a 360 x 360 picture in a
    // 180 x 240 box gives ratios 0.5 and 0.667, so it is scaled by 0.5 to 180 x 180 at the box's
    // top left.
    double scale = std::min(static_cast<double>(box.right - box.left) / info.bmWidth,
                            static_cast<double>(box.bottom - box.top) / info.bmHeight);
    int w = static_cast<int>(info.bmWidth * scale), h = static_cast<int>(info.bmHeight * scale);
    RECT fit{box.left, box.top, box.left + w, box.top + h};
    stretch(dc, image, fit);
}

// Title and craftsman in bold, right-aligned at the top; the comment wrapped
// at the bottom, or just below them when it is too long for that.
void draw_summary_text(HDC dc, const RECT& text, const choice_page* data, const mascot_system* s, double f) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // Both fonts take their height from the interface font at the DPI factor, and both are deleted
    // at the end of this call.
    int height = interface_font_height(s, f);
    HFONT bold = interface_font(s, height, FW_BOLD, DEFAULT_PITCH),
          normal = interface_font(s, height, FW_NORMAL, DEFAULT_PITCH);
    HGDIOBJ old = SelectObject(dc, bold);
    RECT line = text;
    std::wstring title = wide_utf8(data->title), craftsman = wide_utf8(data->craftsman),
                 comment = wide_utf8(data->comment);
    DrawTextW(dc, title.c_str(), -1, &line, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The craftsman line sits one bold line height plus 2 pixels below the title.
    line.top += metrics.tmHeight + 2;
    DrawTextW(dc, craftsman.c_str(), -1, &line, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, normal);
    RECT measure = text;
    // DT_CALCRECT only measures: it sets measure to the size of the wrapped comment without
    // drawing it.
    DrawTextW(dc, comment.c_str(), -1, &measure, DT_WORDBREAK | DT_CALCRECT);
    // The comment's top is the lower of two positions: 4 pixels under the craftsman line, or the
    // point where the comment would end exactly at the bottom. Example: text 10..200, a 40-pixel
    // comment, line.top 30 and tmHeight 16 give max(50, 160) = 160. A 180-pixel comment gives
    // max(50, 20) = 50, and the rest is cut with an ellipsis.
    RECT bottom{text.left, std::max(line.top + metrics.tmHeight + 4, text.bottom - (measure.bottom - measure.top)),
                text.right, text.bottom};
    DrawTextW(dc, comment.c_str(), -1, &bottom, DT_WORDBREAK | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(bold);
    DeleteObject(normal);
}

// The picture in a box on the left, the summary on its background at the right.
void draw_preview(const DRAWITEMSTRUCT* item, const choice_page* data, const mascot_system* s) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    double f = dpi_factor_of_window(item->hwndItem);
    // The box's bottom is held at least 10 pixels above the item's bottom, however high the scaled
    // box is.
    int box_w = static_cast<int>(180 * f), box_h = static_cast<int>(240 * f);
    int box_bottom = std::min(static_cast<int>(r.top + 10 + box_h), static_cast<int>(r.bottom - 10));
    RECT box{r.left + 10, r.top + 10, r.left + 10 + box_w, box_bottom};
    draw_picture_fitted(dc, data->image, box);
    // The summary fills the rest of the item to the right of the box, with 10-pixel margins.
    RECT summary{box.right + 10, r.top + 10, r.right - 10, r.bottom - 10};
    stretch(dc, data->summary_back, summary);
    RECT text = summary;
    // The text is inset 8 pixels across and 6 down inside the summary picture.
    InflateRect(&text, -8, -6);
    draw_summary_text(dc, text, data, s, f);
}

void change(HWND page, const folder_choice& choice, choice_page* data, mascot_system* s) {
    std::string name = folder_strip_selected(data->strip);
    // This catches having nothing selected, and also a folder that no longer passes
    // folder_is_valid since the strip was filled.
    if (name.empty() || !folder_is_valid(choice.kind, name.c_str(), s)) {
        settings_message(page, choice.not_valid, MB_OK | MB_ICONWARNING, s);
        return;
    }
    // Choosing the folder already in use only informs the user and changes nothing.
    if (!folder_differs_from_current(choice.kind, name.c_str(), s)) {
        settings_message(page, choice.same, MB_OK | MB_ICONINFORMATION, s);
        return;
    }
    // The dialog stays out of the way while the character's windows are rebuilt.
    HWND dialog = GetParent(page);
    // Only a character change hides, reshows and raises the dialog; a theme change leaves it as it
    // is.
    if (choice.kind == folder_character) ShowWindow(dialog, SW_HIDE);
    int ok = mascot_change(choice.kind, dialog, name.c_str(), s);
    if (choice.kind == folder_character) {
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
    }
    // The failure message comes after the dialog is back in view.
    if (!ok) settings_message(page, choice.failed, MB_OK | MB_ICONWARNING, s);
}

}  // namespace

HWND folder_strip_create(HWND page, int area, int kind, HINSTANCE instance) {
    // The class is registered once per process: the system knows whether it is.
    WNDCLASSW wc{};
    if (!GetClassInfoW(GetModuleHandleW(nullptr), L"NivoFolderStrip", &wc)) {
        wc.lpfnWndProc = strip_procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.lpszClassName = L"NivoFolderStrip";
        RegisterClassW(&wc);
    }
    // The strip takes the placeholder's place and size, converted from screen to page coordinates,
    // and its control id. Without the placeholder it is created zero-sized at 0,0.
    HWND placeholder = GetDlgItem(page, area);
    RECT r{0, 0, 0, 0};
    if (placeholder) {
        GetWindowRect(placeholder, &r);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        // The placeholder is destroyed, so only the strip is left in that place.
        DestroyWindow(placeholder);
    }
    auto* st = new strip_state{};
    st->kind = kind;
    st->selected_back = load_bitmap(instance, IDB_PICKER_SELECTED);
    st->arrow_off = load_bitmap(instance, IDB_PICKER_ARROW_OFF);
    st->arrow_on = load_bitmap(instance, IDB_PICKER_ARROW_ON);
    sheet_page* record = sheet_page_of(page);
    // Folders are listed once, at creation, and the list is not refreshed when the page is shown
    // again. Without a record the strip stays empty.
    if (record) list_folders(st, record->system);
    HWND strip = CreateWindowExW(0, L"NivoFolderStrip", L"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(area)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!strip) {
        // When the window cannot be made, the icons listed so far are deleted with the state and
        // null is returned.
        for (strip_entry& e : st->entries) DeleteObject(e.icon);
        delete st;
        return nullptr;
    }
    // The state is attached only after creation, so strip_of returns null for the messages handled
    // during CreateWindowExW; paint_strip and click check for that.
    SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(st));
    return strip;
}

// Names match case-insensitively under the system default locale. On a match the entry is selected
// and the strip scrolls just enough to show it. Example: with four visible, first 0 and selected
// 6, first becomes 3, showing 3 to 6. The parent is not notified. With no match the selection is
// left as it was.
bool folder_strip_select(HWND strip, const char* name) {
    strip_state* st = strip_of(strip);
    if (!st || !name) return false;
    for (std::size_t i = 0; i < st->entries.size(); ++i) {
        if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, st->entries[i].name.c_str(), -1, name, -1) !=
            CSTR_EQUAL)
            continue;
        st->selected = static_cast<int>(i);
        int visible = visible_count(strip);
        if (st->selected < st->first) st->first = st->selected;
        if (st->selected >= st->first + visible) st->first = st->selected - visible + 1;
        InvalidateRect(strip, nullptr, FALSE);
        return true;
    }
    return false;
}

std::string folder_strip_selected(HWND strip) {
    strip_state* st = strip_of(strip);
    // Returns empty when nothing is selected or when the strip has no state.
    if (!st || st->selected < 0 || st->selected >= static_cast<int>(st->entries.size())) return "";
    return st->entries[static_cast<std::size_t>(st->selected)].name;
}

int folder_strip_count(HWND strip) {
    strip_state* st = strip_of(strip);
    return st ? static_cast<int>(st->entries.size()) : 0;
}

namespace {

void begin(const folder_choice& choice, HWND page, LPARAM l) {
    // The record's system supplies the instance the bitmaps are loaded from.
    sheet_page* record = sheet_page_begin(page, l, choice.kind == folder_character ? 4105 : 4107);
    auto* data = new choice_page;
    record->data = data;
    data->summary_back = load_bitmap(record->system->instance, IDB_SUMMARY_BOX);
    // The strip is made after the record exists, so folder_strip_create can find the system
    // through sheet_page_of and list the folders.
    data->strip = folder_strip_create(page, choice.strip, choice.kind, record->system->instance);
}

void preview_selected(const folder_choice& choice, HWND page, choice_page* data, const mascot_system* s) {
    load_preview(data, choice.kind, folder_strip_selected(data->strip), s);
    InvalidateRect(GetDlgItem(page, choice.preview), nullptr, TRUE);
}

// Each time the page comes into view the strip shows the folder in use, which
// may have changed since the page was last seen.
void show(const folder_choice& choice, HWND page, choice_page* data, const mascot_system* s) {
    // When the folder in use is not in the strip, the earlier selection stays and is the one
    // previewed.
    folder_strip_select(data->strip, choice.kind == folder_character ? s->character : s->theme_name);
    preview_selected(choice, page, data, s);
}

bool command(const folder_choice& choice, HWND page, choice_page* data, mascot_system* s, int control) {
    // Either strip notification, from a left or a right click, reloads the preview.
    if (control == choice.strip) {
        preview_selected(choice, page, data, s);
        return true;
    }
    if (control == choice.change) {
        change(page, choice, data, s);
        return true;
    }
    return false;
}

void end(HWND page, choice_page* data) {
    if (data) {
        if (data->image) DeleteObject(data->image);
        if (data->summary_back) DeleteObject(data->summary_back);
        delete data;
    }
    sheet_page_end(page);
}

}  // namespace

INT_PTR folder_choice_procedure(const folder_choice& choice, HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    auto* data = record ? static_cast<choice_page*>(record->data) : nullptr;
    // Only the change button's text is relabelled.
    const sheet_text texts[] = {{choice.change, 0}};
    switch (message) {
    case WM_INITDIALOG: begin(choice, page, l); return FALSE;
    case settings_message_showing:
        if (data) show(choice, page, data, record->system);
        return TRUE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, 1);
        InvalidateRect(GetDlgItem(page, choice.preview), nullptr, TRUE);
        return TRUE;
    case WM_DRAWITEM:
        if (!data || w != static_cast<WPARAM>(choice.preview)) return FALSE;
        draw_preview(reinterpret_cast<DRAWITEMSTRUCT*>(l), data, record->system);
        return TRUE;
    // Commands not handled here return FALSE, so the dialog manager treats them as not processed.
    case WM_COMMAND: return data && command(choice, page, data, record->system, LOWORD(w)) ? TRUE : FALSE;
    case WM_DESTROY: end(page, data); return FALSE;
    }
    return FALSE;
}
