/*
 * Builds, shows and draws the mascot's owner-drawn popup menu. Each entry carries a heap-allocated
 * menu_item in its item data, holding its kind, its command and its UTF-8 text. popup_menu_show
 * builds a fresh menu each time and tracks it until the user picks or dismisses it. It then finds
 * the picked entry's menu_item by its item id, posts that command if it is one of the allowed
 * values, and frees every menu_item along with the menu. menu_item_measure and menu_item_draw
 * answer the owner-draw requests using the same data and the same font.
 */
#include "mascot_window_menu.h"

#include <cstring>

#include "mascot_data_language.h"
#include "nivoapi_dpi.h"
#include "nivoapi_memory.h"
#include "nivoapi_show.h"
#include "nivoapi_winapiu.h"

namespace {

// The menu's texts in the interface font, at the given DPI factor.
HFONT menu_font(const mascot_system* s, double d) {
    // The caller owns the returned font and must delete it; measure and draw both do so, so sizes
    // and drawing use the same face and height.
    return interface_font(s, interface_font_height(s, d), FW_DONTCARE, FIXED_PITCH | FF_MODERN);
}

// number becomes the item id that TrackPopupMenu returns and that popup_menu_show looks the item
// up by; a negative text_number takes the fixed English text instead of a language string.
void add_item(HMENU menu, UINT position, int number, int text_number, int command, const mascot_system* s) {
    auto* item = static_cast<menu_item*>(NIVO_MALLOC(MASCOT_UNIT, sizeof(menu_item)));
    item->kind = 1;
    item->command = command;
    // The buffer size matches the 256 passed to language_get_text, so a long translation is cut to
    // fit.
    item->text = static_cast<char*>(NIVO_MALLOC(MASCOT_UNIT, 256));
    if (text_number >= 0) language_get_text(language_group_menu_main, text_number, item->text, 256, s);
    else std::strcpy(item->text, "Force Exit");
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // No MIIM_STRING: the menu itself holds no text, so the entry is visible only through
    // menu_item_draw.
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    info.wID = static_cast<UINT>(number);
    info.dwItemData = reinterpret_cast<ULONG_PTR>(item);
    InsertMenuItemW(menu, position, TRUE, &info);
}

// Separators get id 0, which popup_menu_show never acts on because it only handles a result above
// zero.
void add_separator(HMENU menu, UINT position) {
    auto* item = static_cast<menu_item*>(NIVO_MALLOC(MASCOT_UNIT, sizeof(menu_item)));
    *item = {2, 0, nullptr};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
    info.fType = MFT_OWNERDRAW | MFT_SEPARATOR;
    info.wID = 0;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(item);
    InsertMenuItemW(menu, position, TRUE, &info);
}

// Must run before DestroyMenu, since after that the item data can no longer be reached; submenus
// are freed first by recursion, and entries without data are skipped.
void release_items(HMENU menu) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        if (info.hSubMenu) release_items(info.hSubMenu);
        auto* item = reinterpret_cast<menu_item*>(info.dwItemData);
        if (!item) continue;
        if (item->text) NIVO_FREE(MASCOT_UNIT, item->text);
        NIVO_FREE(MASCOT_UNIT, item);
    }
}

}  // namespace

// Ids count up in insertion order, skipping separators: close-menu is id 6 without force exit, or
// 7 with it (force exit then takes 6).
HMENU popup_menu_build(mascot_system* s) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    bool control_visible = s->control_window && IsWindowVisible(s->control_window);
    UINT p = 0;
    add_item(menu, p++, 1, 1, mascot_command_settings, s);
    add_item(menu, p++, 2, 2, mascot_command_help, s);
    add_item(menu, p++, 3, control_visible ? 204 : 104, mascot_command_control_window, s);
    add_separator(menu, p++);
    add_item(menu, p++, 4, s->standby ? 105 : 205, mascot_command_standby, s);
    add_item(menu, p++, 5, 3, mascot_command_exit_notice, s);
    int last = 6;
    if (s->force_exit) add_item(menu, p++, last++, -1, mascot_command_force_exit, s);
    add_separator(menu, p++);
    add_item(menu, p++, last, 1000, mascot_command_close_menu, s);
    return menu;
}

void popup_menu_release(HMENU menu) {
    release_items(menu);
    DestroyMenu(menu);
}

// Returns 0 only when no menu could be built; a dismissed menu still returns 1.
int popup_menu_show(HWND window, mascot_system* s, const POINT* at) {
    HMENU menu = popup_menu_build(s);
    if (!menu) {
        MASCOT_REPORT("popup_menu_show: no menu");
        return 0;
    }
    POINT cursor;
    if (at) cursor = *at;
    else GetCursorPos(&cursor);
    // The owner window must be in the foreground, or the menu does not close when the user clicks
    // elsewhere.
    SetForegroundWindow(window);
    // TPM_RETURNCMD returns the chosen item id (0 when dismissed) instead of sending WM_COMMAND.
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, 0, window, nullptr);
    if (chosen > 0) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        // FALSE makes the lookup go by item id, not position.
        if (GetMenuItemInfoW(menu, static_cast<UINT>(chosen), FALSE, &info) && info.dwItemData) {
            auto* item = reinterpret_cast<menu_item*>(info.dwItemData);
            int c = item->command;
            // Posted rather than sent, so the command runs after the menu below has been released;
            // any other command value is dropped.
            if ((c >= 8193 && c <= 8197) || c == 12286 || c == 12287)
                PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(c), 0);
        }
    }
    popup_menu_release(menu);
    return 1;
}

// Separators are 4 pixels high. A text entry gets its text extent plus 30 by plus 4: text
// measuring 60 by 16 gives a 90 by 20 entry.
void menu_item_measure(MEASUREITEMSTRUCT* measure, mascot_system* s) {
    auto* item = reinterpret_cast<menu_item*>(measure->itemData);
    if (!item) return;
    if (item->kind == 2) {
        measure->itemWidth = 0;
        measure->itemHeight = 4;
        return;
    }
    if (item->kind != 1) {
        MASCOT_REPORT("menu_item_measure: unknown kind");
        return;
    }
    HDC dc = GetDC(s->mascot_window);
    HFONT font = menu_font(s, dpi_factor_of_window(s->mascot_window));
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t* text = winapiu_utf8_to_wide(item->text);
    SIZE extent{0, 0};
    if (text) GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    if (text) NIVO_FREE(NIVOAPI_UNIT, text);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(s->mascot_window, dc);
    measure->itemWidth = static_cast<UINT>(extent.cx + 30);
    measure->itemHeight = static_cast<UINT>(extent.cy + 4);
}

// The left strip is 20*d pixels wide. At d = 1.5 it is 30 pixels, and entries whose top lies above
// 150 pixels show the picture scaled by 0.75.
void menu_item_draw(const DRAWITEMSTRUCT* draw, mascot_system* s) {
    auto* item = reinterpret_cast<menu_item*>(draw->itemData);
    if (!item) return;
    double d = dpi_factor_of_window(s->mascot_window);
    int band = static_cast<int>(20 * d);
    RECT r = draw->rcItem;
    RECT strip{0, r.top, band, r.bottom};
    if (r.top < static_cast<int>(100 * d)) {
        HBITMAP picture = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(159));
        HBITMAP scaled = picture ? show_scale_bitmap(picture, 0.5 * d) : nullptr;
        show_draw_bitmap_part(draw->hDC, scaled, RGB(255, 255, 255), &strip, &strip);
        if (scaled) DeleteObject(scaled);
        if (picture) DeleteObject(picture);
    } else {
        show_fill_rect(draw->hDC, RGB(255, 255, 255), &strip);
    }
    RECT body{r.left + band, r.top, r.right, r.bottom};
    // The two one-pixel lines at top+1 and top+2 fit inside the 4-pixel height that
    // menu_item_measure gives separators.
    if (item->kind == 2) {
        FillRect(draw->hDC, &body, GetSysColorBrush(COLOR_MENU));
        show_line(draw->hDC, GetSysColor(COLOR_3DSHADOW), 1, {body.left + 1, r.top + 1}, {r.right - 1, r.top + 1});
        show_line(draw->hDC, GetSysColor(COLOR_3DHILIGHT), 1, {body.left + 1, r.top + 2}, {r.right - 1, r.top + 2});
        return;
    }
    bool selected = draw->itemState & ODS_SELECTED;
    FillRect(draw->hDC, &body, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    HFONT font = menu_font(s, d);
    HGDIOBJ old = SelectObject(draw->hDC, font);
    SetBkMode(draw->hDC, TRANSPARENT);
    SetTextColor(draw->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    wchar_t* text = winapiu_utf8_to_wide(item->text);
    if (text) {
        // The 2-pixel top offset matches the 4 pixels menu_item_measure adds to the text height.
        TextOutW(draw->hDC, r.left + band + 5, r.top + 2, text, static_cast<int>(wcslen(text)));
        NIVO_FREE(NIVOAPI_UNIT, text);
    }
    SelectObject(draw->hDC, old);
    DeleteObject(font);
}
