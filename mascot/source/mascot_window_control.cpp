/*
 * Runs the console bar (a menu button, a prompt box, a rich edit input line and an OK button) and
 * the popup list of candidates that opens under the input line. The control window's procedure
 * stores the mascot_system from its creation parameters, builds the children, and forwards their
 * commands to the mascot window. Every child rectangle comes from theme margins and image sizes
 * times theme_factor, and is placed again after sizing and on DPI changes. candidate_list_show
 * fills an owner-drawn list view from the flagged items of function_state and records in
 * console.list_rows which item each row stands for. Drawing, clicks and F-keys all go through
 * list_rows to map a row back to its item.
 */
#include "mascot_window_control.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mascot_data_language.h"
#include "mascot_gicp_function.h"
#include "mascot_sheet.h"
#include "mascot_system.h"
#include "mascot_window_paint.h"
#include "mascot_window_edit.h"
#include "nivoapi_dpi.h"
#include "nivoapi_show.h"

namespace {

// The list view's id inside the list window, used by GetDlgItem and to filter WM_NOTIFY.
constexpr int list_view_id = 4105;
// The pixels at each side edge that hit_test turns into horizontal sizing; they are not scaled by
// DPI.
constexpr int sizing_border = 5;
// The rows shown before the list scrolls; it also sets the page size for F11 and F12.
constexpr int list_rows_shown = 10;

// The pointer stored at WM_CREATE; it is null before that, so the procedures check it.
mascot_system* system_of(HWND window) {
    return reinterpret_cast<mascot_system*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// With a window factor of 1.5 and a theme scale of 2.0, theme measures are multiplied by 0.75; a
// scale of zero or below counts as 1.
double theme_factor(HWND window, const mascot_system* s) {
    return dpi_factor_of_window(window) / (s->theme.scale > 0 ? s->theme.scale : 1.0);
}

// A null or unreadable bitmap gives 0 by 0, which callers treat as nothing to draw.
SIZE image_size(HBITMAP image) {
    BITMAP b{};
    if (!image || !GetObjectW(image, sizeof b, &b)) return {0, 0};
    return {b.bmWidth, b.bmHeight};
}

// The child's screen rectangle mapped into the control's client coordinates, with the RECT passed
// as two POINTs; it is empty when the child is missing.
RECT child_rect(HWND control, int id) {
    RECT r{};
    HWND child = GetDlgItem(control, id);
    if (child) {
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, control, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// The list row height: the language font at the control window's DPI.
int row_text_height(const mascot_system* s) {
    return interface_font_height(s, dpi_factor_of_window(s->control_window));
}

// The console's texts: the interface font in bold.
HFONT console_font(const mascot_system* s, int height) {
    return interface_font(s, height, 800, DEFAULT_PITCH | FF_DONTCARE);
}

// Draws a one-pixel bevel just outside the child: left and top in the first colour, right and
// bottom in the second. Light first looks raised (the buttons); shadow first looks sunken (the
// prompt and input). The pens are made and freed on every call.
void frame(HDC dc, const RECT& child, COLORREF left_top, COLORREF right_bottom) {
    HPEN light = CreatePen(PS_SOLID, 1, left_top), dark = CreatePen(PS_SOLID, 1, right_bottom);
    HGDIOBJ old = SelectObject(dc, light);
    MoveToEx(dc, child.left - 1, child.bottom, nullptr);
    LineTo(dc, child.left - 1, child.top - 1);
    LineTo(dc, child.right + 1, child.top - 1);
    SelectObject(dc, dark);
    MoveToEx(dc, child.right, child.top - 1, nullptr);
    LineTo(dc, child.right, child.bottom);
    LineTo(dc, child.left - 2, child.bottom);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

// The whole background is painted here, because WM_ERASEBKGND does nothing.
void paint_control(HWND window, mascot_system* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    theme_background_draw(dc, s->theme, theme_factor(window, s), client.right, client.bottom);
    COLORREF light = s->theme.border_light.value(), shadow = s->theme.border_shadow.value();
    frame(dc, child_rect(window, control_child_menu), light, shadow);
    frame(dc, child_rect(window, control_child_ok), light, shadow);
    frame(dc, child_rect(window, control_child_prompt), shadow, light);
    frame(dc, child_rect(window, control_child_input), shadow, light);
    EndPaint(window, &ps);
}

// The theme's button picture stretched over the button.  Its corners, in the
// theme's key colour, take the bar's background from under the button: the
// button is a child window, so a key-coloured corner would be a square hole
// to the desktop around a round button.
void draw_image_button(HWND control, const DRAWITEMSTRUCT* draw, const mascot_system* s, HBITMAP image) {
    SIZE size = image_size(image);
    const RECT& r = draw->rcItem;
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT client{}, place = child_rect(control, static_cast<int>(draw->CtlID));
    GetClientRect(control, &client);
    // Zero sizes would make empty DIBs and an empty loop, so nothing is drawn.
    if (!size.cx || !size.cy || w <= 0 || h <= 0 || client.right <= 0 || client.bottom <= 0) return;
    void *bar_bits = nullptr, *button_bits = nullptr;
    // The loop below reads both bitmaps as rows of 32-bit pixels, width pixels per row, top row
    // first.
    HBITMAP bar = show_create_dib(client.right, client.bottom, &bar_bits);
    HBITMAP button = show_create_dib(w, h, &button_bits);
    HDC memory = CreateCompatibleDC(draw->hDC), picture = CreateCompatibleDC(draw->hDC);
    if (bar && button && memory && picture) {
        HGDIOBJ old_memory = SelectObject(memory, bar);
        theme_background_draw(memory, s->theme, theme_factor(control, s), client.right, client.bottom);
        SelectObject(memory, button);
        HGDIOBJ old_picture = SelectObject(picture, image);
        SetStretchBltMode(memory, COLORONCOLOR);  // no blending: key pixels stay exact
        StretchBlt(memory, 0, 0, w, h, picture, 0, 0, size.cx, size.cy, SRCCOPY);
        // GDI may batch drawing, so it is flushed before the DIB bits are read directly.
        GdiFlush();
        COLORREF key = s->theme.key.value();
        // A COLORREF is 0x00BBGGRR while the DIB pixel is 0x00RRGGBB. For example, RGB(0,128,255)
        // is 0xFF8000 as a COLORREF but 0x0080FF as a pixel.
        std::uint32_t key_pixel = GetRValue(key) << 16 | GetGValue(key) << 8 | GetBValue(key);
        auto* out = static_cast<std::uint32_t*>(button_bits);
        const auto* under = static_cast<const std::uint32_t*>(bar_bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t& p = out[static_cast<std::size_t>(y) * w + x];
                // The button pixel's place in the bar; key pixels that fall outside the bar keep
                // the key colour.
                int bx = place.left + x, by = place.top + y;
                if ((p & 0xFFFFFF) == key_pixel && bx >= 0 && by >= 0 && bx < client.right && by < client.bottom)
                    p = under[static_cast<std::size_t>(by) * client.right + bx];
            }
        BitBlt(draw->hDC, r.left, r.top, w, h, memory, 0, 0, SRCCOPY);
        // The original objects go back in before the DCs and bitmaps are deleted.
        SelectObject(picture, old_picture);
        SelectObject(memory, old_memory);
    }
    if (picture) DeleteDC(picture);
    if (memory) DeleteDC(memory);
    if (button) DeleteObject(button);
    if (bar) DeleteObject(bar);
}

// Draws a white box, plus the selected order's name centred in bold when one is selected. At size
// 12 and 144 DPI, the font height is 18.
void draw_prompt(const DRAWITEMSTRUCT* draw, mascot_system* s) {
    RECT r = draw->rcItem;
    FillRect(draw->hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (!s->function || s->function->selected.name.empty()) return;
    int dpi = dpi_of_window(s->control_window);
    HFONT font = console_font(s, s->language_font_size * dpi / 96);
    HGDIOBJ old = SelectObject(draw->hDC, font);
    SetBkMode(draw->hDC, TRANSPARENT);
    SetTextColor(draw->hDC, RGB(0, 0, 0));
    DrawTextW(draw->hDC, utf8_to_wstring(s->function->selected.name).c_str(), -1, &r,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    SelectObject(draw->hDC, old);
    DeleteObject(font);
}

// Within 5 pixels of the left or right screen edge the bar sizes sideways; everywhere else it acts
// as caption, so the bar can be dragged from any empty spot.
LRESULT hit_test(HWND window, LPARAM l) {
    RECT r;
    GetWindowRect(window, &r);
    int x = GET_X_LPARAM(l);
    if (x >= r.left && x <= r.left + sizing_border) return HTLEFT;
    if (x <= r.right && x >= r.right - sizing_border) return HTRIGHT;
    return HTCAPTION;
}

// Windows moved the console to a monitor of another DPI (or changed the
// scaling): every measure follows the new factor, the suggested rectangle
// gives the place.
void rescale(HWND window, mascot_system* s, int dpi, const RECT* suggested) {
    dpi_remember(window, dpi);
    if (HWND list_window = s->console.list_window) {
        dpi_remember(list_window, dpi);
        // A new font makes the list view measure its rows again.
        HWND view = GetDlgItem(list_window, list_view_id);
        // Sending the same font again is enough to trigger the new measuring.
        if (view) SendMessageW(view, WM_SETFONT, SendMessageW(view, WM_GETFONT, 0, 0), FALSE);
    }
    RECT r;
    GetWindowRect(window, &r);
    if (suggested) r = *suggested;
    // The width and place come from the suggested rectangle, but the height comes from the theme
    // at the new factor.
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, control_window_height(s),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Layout runs after the resize, so children use the new client size and factor.
    control_window_layout(window);
    input_line_rescale(GetDlgItem(window, control_child_input), s);
    InvalidateRect(window, nullptr, TRUE);
}

// The list's top-left is put at the input line's bottom-left, in screen coordinates. A hidden list
// is left alone; candidate_list_show places it when it is shown.
void keep_list_under_input(HWND control, const mascot_system* s) {
    HWND list_window = s ? s->console.list_window : nullptr;
    if (!list_window || !IsWindowVisible(list_window)) return;
    RECT input;
    GetWindowRect(GetDlgItem(control, control_child_input), &input);
    SetWindowPos(list_window, nullptr, input.left, input.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Buttons post their commands to the mascot window, while input notifications are sent, so they
// are handled before this returns. An unknown id returns false, which makes the procedure answer
// -1.
bool on_control_command(HWND window, mascot_system* s, WPARAM w, LPARAM l) {
    HWND mascot_window = s ? s->mascot_window : nullptr;
    switch (LOWORD(w)) {
    case control_child_menu: PostMessageW(mascot_window, WM_COMMAND, mascot_command_menu, 0); return true;
    case control_child_ok:  // also the send command: both are 4
        PostMessageW(mascot_window, WM_COMMAND, mascot_command_send_line, 0);
        return true;
    case control_child_input: SendMessageW(mascot_window, WM_COMMAND, w, l); return true;
    // Arrives from context_menu and the input line, which post it here; it is relayed on.
    case mascot_command_reset_function:
        PostMessageW(mascot_window, WM_COMMAND, mascot_command_reset_function, 0);
        return true;
    // A left click on the prompt does nothing; the right click is handled in context_menu.
    case control_child_prompt: return true;
    default:
        MASCOT_REPORT("control window: unknown command %u", LOWORD(w));
        (void)window;
        return false;
    }
}

// The 10 by 10 sizes hold only until control_window_layout places the children.
void create_children(HWND window, mascot_system* s) {
    auto button = [&](int id) {
        CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 10, 10, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), s->instance, nullptr);
    };
    button(control_child_menu);
    button(control_child_prompt);
    input_line_create(window, s);
    button(control_child_ok);
    // A popup owned by the console; s goes in as the create parameter so list_window_procedure can
    // store it.
    HWND list_window = CreateWindowExW(WS_EX_TOOLWINDOW, L"ListWindowClass", L"", WS_POPUP, 0, 0, 100, 100, window,
                                       nullptr, s->instance, s);
    s->console.list_window = list_window;
    if (list_window) {
        ShowWindow(list_window, SW_SHOWNOACTIVATE);
        ShowWindow(list_window, SW_HIDE);
    }
}

// ---- the list window ----

HWND list_view(const mascot_system* s) {
    // Null when the list window was never made.
    return s->console.list_window ? GetDlgItem(s->console.list_window, list_view_id) : nullptr;
}

// Maps a list row to its item through list_rows. Rows out of range are ignored, for example F7
// with three rows, or a click below the last row.
void take_row(mascot_system* s, int row) {
    const std::vector<std::size_t>& rows = s->console.list_rows;
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || !s->function) return;
    input_line_take(rows[static_cast<std::size_t>(row)], s);
}

// Rows 0 to 8 get "F1  : " to "F9  : ", row 9 gets "F10 : ", and later rows get blanks of the same
// width so names line up. For example, row 2 reads "F3  : name".
std::wstring row_text(int row, const std::wstring& name) {
    wchar_t prefix[16];
    if (row < 9) wsprintfW(prefix, L"F%d  : ", row + 1);
    else if (row == 9) wsprintfW(prefix, L"F%d : ", 10);
    else lstrcpyW(prefix, L"    : ");
    return prefix + name;
}

// The background is filled even for rows out of range. Unselected rows alternate, with even rows
// light grey-blue and odd rows white.
void draw_row(const DRAWITEMSTRUCT* draw, mascot_system* s) {
    int row = static_cast<int>(draw->itemID);
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    RECT r = draw->rcItem;
    HBRUSH back = selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : nullptr;
    HBRUSH own = selected ? nullptr : CreateSolidBrush(row % 2 ? RGB(255, 255, 255) : RGB(230, 230, 240));
    FillRect(draw->hDC, &r, selected ? back : own);
    if (own) DeleteObject(own);
    const std::vector<std::size_t>& rows = s->console.list_rows;
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || !s->function) return;
    // The name is read from the item through list_rows; the list view's own text is not used.
    std::wstring text = row_text(row, utf8_to_wstring(s->function->items[rows[static_cast<std::size_t>(row)]].name));
    HFONT font = console_font(s, row_text_height(s));
    HGDIOBJ old = SelectObject(draw->hDC, font);
    SetBkMode(draw->hDC, TRANSPARENT);
    SetTextColor(draw->hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
    // The 2-pixel offset matches the 4 pixels row_item_message adds to the row height.
    TextOutW(draw->hDC, r.left + 2, r.top + 2, text.c_str(), static_cast<int>(text.size()));
    SelectObject(draw->hDC, old);
    DeleteObject(font);
}

// The view is inset by one pixel so paint_list_frame's black frame stays visible. It has one
// headerless column, and its row height comes from WM_MEASUREITEM.
void create_list_view(HWND window, mascot_system* s) {
    RECT client;
    GetClientRect(window, &client);
    HWND view =
        CreateWindowExW(0, WC_LISTVIEWW, L"",
                        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER, 1,
                        1, client.right - 2, client.bottom - 2, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(list_view_id)), s->instance, nullptr);
    if (!view) {
        MASCOT_REPORT("The candidate list could not be made");
        return;
    }
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = client.right - 2;
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

}  // namespace

// The taller of the menu and OK columns: the button's margins, the client margins and the image
// height, times the factor. For example, menu 3+3+2+2+24=34 and OK 40 at factor 1.5 give 60,
// truncated.
int control_window_height(mascot_system* s) {
    double f = theme_factor(s->control_window, s);
    const mascot_theme& t = s->theme;
    int menu = t.menu.top + t.menu.bottom + t.client.top + t.client.bottom + image_size(t.menu.image).cy;
    int ok = t.ok.top + t.ok.bottom + t.client.top + t.client.bottom + image_size(t.ok.image).cy;
    return static_cast<int>(f * std::max(menu, ok));
}

HWND control_child_window(mascot_system* s, int id) {
    return s && s->control_window ? GetDlgItem(s->control_window, id) : nullptr;
}

HWND candidate_list_window(const mascot_system* s) { return s ? s->console.list_window : nullptr; }

// The list window is sized here too, so it follows the input line's width.
void control_window_layout(HWND control) {
    mascot_system* s = system_of(control);
    if (!s) return;
    const mascot_theme& t = s->theme;
    double f = theme_factor(control, s);
    // Each product is truncated on its own, so sums of them can fall a pixel or two short of the
    // scaled total.
    auto cut = [](double v) { return static_cast<int>(v); };
    RECT cl;
    GetClientRect(control, &cl);
    SIZE menu = image_size(t.menu.image), ok = image_size(t.ok.image);
    int x1 = cl.left + cut(t.client.left * f) + cut(t.menu.left * f),
        y1 = cl.top + cut(t.client.top * f) + cut(t.menu.top * f);
    MoveWindow(GetDlgItem(control, control_child_menu), x1, y1, cut(menu.cx * f), cut(menu.cy * f), TRUE);
    int x4 = cl.right - cut(t.ok.right * f) - cut(t.client.right * f) - cut(ok.cx * f);
    int y4 = cl.top + cut(t.client.top * f) + cut(t.ok.top * f);
    MoveWindow(GetDlgItem(control, control_child_ok), x4, y4, cut(ok.cx * f), cut(ok.cy * f), TRUE);
    int xs = x1 + cut(menu.cx * f) + cut(t.menu.right * f), xe = x4 - cut(t.ok.left * f);
    // The prompt and input take the top and height of whichever button sits lower.
    bool menu_lower = y1 > y4;
    int top = menu_lower ? y1 : y4, height = cut((menu_lower ? menu.cy : ok.cy) * f);
    // The 3 pixels are a gap. For example, xs=40 and xe=340 give W=297 and third=98, so the prompt
    // is 95 wide at 40 and the input is 199 wide at 141, ending at 340.
    int W = xe - xs - 3, third = cut(0.33 * W);
    // These moves skip repainting; the whole bar is invalidated below.
    MoveWindow(GetDlgItem(control, control_child_prompt), xs, top, cut(0.33 * W - 3), height, FALSE);
    MoveWindow(GetDlgItem(control, control_child_input), xs + third + 3, top, W - third, height, FALSE);
    if (IsWindowVisible(control)) InvalidateRect(control, nullptr, TRUE);
    if (HWND list_window = s->console.list_window) {
        RECT lr, input;
        GetWindowRect(list_window, &lr);
        GetClientRect(GetDlgItem(control, control_child_input), &input);
        // Gives the list the input's client width and keeps its height.
        SetWindowPos(list_window, nullptr, 0, 0, input.right, lr.bottom - lr.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void candidate_list_show(int count, mascot_system* s) {
    HWND view = list_view(s);
    if (!view || !s->function) return;
    // The view and list_rows are rebuilt together, so row n always stands for list_rows[n].
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    std::vector<std::size_t>& list_rows = s->console.list_rows;
    list_rows.clear();
    const function_state& state = *s->function;
    // Both bounds are checked, so matches shorter than items leaves the rest out.
    for (std::size_t i = 0; i < state.items.size() && i < state.matches.size(); ++i) {
        if (!state.matches[i]) continue;
        // The rows are drawn from the candidates; the item only holds the place.
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(list_rows.size());
        std::wstring name = utf8_to_wstring(state.items[i].name);
        // name lives until the insert message returns.
        item.pszText = name.data();
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        list_rows.push_back(i);
    }
    HWND input = control_child_window(s, control_child_input);
    RECT in{};
    if (input) GetWindowRect(input, &in);
    // Without an input line, in stays zero and the list goes to 0,0 with width 0.
    int width = in.right - in.left, h = row_text_height(s), n = static_cast<int>(list_rows.size());
    // Up to ten rows, each row is h+4 plus a 2-pixel frame. Beyond ten, 10*h+42 gives the same
    // height as ten rows, and 20 extra pixels make room for the scroll bar. For example, h=16
    // gives 62 for 3 rows and 202 for 15.
    int list_height = n <= list_rows_shown ? n * (h + 4) + 2 : list_rows_shown * h + 42;
    int list_width = n <= list_rows_shown ? width : width + 20;
    HWND list_window = s->console.list_window;
    SetWindowPos(list_window, nullptr, in.left, in.bottom, list_width, list_height, SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(view, 1, 1, list_width - 2, list_height - 2, TRUE);
    // The column keeps the input's width, so the extra width is left for the scroll bar.
    SendMessageW(view, LVM_SETCOLUMNWIDTH, 0, width - 2);
    // Callers pass 0 to hide the list; it also hides when no item is flagged.
    ShowWindow(list_window, count > 0 && n > 0 ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// F1 to F10 take rows 0 to 9, which are the first ten rows, not the ones scrolled into view.
void candidate_list_key(mascot_system* s, int key) {
    HWND list_window = s->console.list_window;
    if (!list_window) return;
    if (key == VK_ESCAPE || key == VK_UP) {
        ShowWindow(list_window, SW_HIDE);
    } else if (key >= VK_F1 && key <= VK_F10) {
        take_row(s, key - VK_F1);
    } else if (key == VK_F11 || key == VK_F12) {
        // About one page in pixels: at h=16 this is 200, ten rows of 20.
        int by = list_rows_shown * row_text_height(s) + 40;
        SendMessageW(list_view(s), LVM_SCROLL, 0, key == VK_F11 ? -by : by);
    }
}

namespace {

// The pointer and control_window are set before the children exist, because their creation already
// sends messages here, and control_child_window reads s->control_window.
void on_create(HWND window, const CREATESTRUCTW* created) {
    auto* s = static_cast<mascot_system*>(created->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    s->control_window = window;
    create_children(window, s);
}

// Owned windows normally go first; this covers a list window that is left.
void on_destroy(mascot_system* s) {
    // IsWindow guards a list window that was already destroyed as an owned window.
    if (s->console.list_window && IsWindow(s->console.list_window)) DestroyWindow(s->console.list_window);
    s->console.list_window = nullptr;
    s->console.list_rows.clear();
}

// The console is never narrower than 200 pixels at 96 DPI nor lower than its
// rows need.
void least_size(HWND window, mascot_system* s, MINMAXINFO* info) {
    info->ptMinTrackSize.x = static_cast<LONG>(200 * dpi_factor_of_window(window));
    info->ptMinTrackSize.y = control_window_height(s);
}

// The buttons show the hand; every other place keeps Windows' own pointer.
bool hand_over_button(HWND window, HWND child) {
    int id = GetDlgCtrlID(child);
    if (child == window || (id != control_child_menu && id != control_child_prompt && id != control_child_ok))
        return false;
    // Returning TRUE keeps DefWindowProc from setting the class cursor again; the input line keeps
    // its I-beam.
    SetCursor(LoadCursorA(nullptr, IDC_HAND));
    return true;
}

// A right click on the prompt resets the input function; on OK it breaks the talk.
void context_menu(HWND window, const mascot_system* s, HWND child) {
    int id = GetDlgCtrlID(child);
    // Posted to this window, which relays it to the mascot window through on_control_command.
    if (id == control_child_prompt) PostMessageW(window, WM_COMMAND, mascot_command_reset_function, 0);
    else if (id == control_child_ok && s) PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_break_talk, 0);
}

// The input line is a rich edit and draws itself.
void draw_child(HWND control, const DRAWITEMSTRUCT* draw, mascot_system* s) {
    if (draw->CtlID == control_child_menu) draw_image_button(control, draw, s, s->theme.menu.image);
    else if (draw->CtlID == control_child_ok) draw_image_button(control, draw, s, s->theme.ok.image);
    else if (draw->CtlID == control_child_prompt) draw_prompt(draw, s);
}

}  // namespace

LRESULT CALLBACK control_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    mascot_system* s = system_of(window);
    switch (message) {
    case WM_CREATE: on_create(window, reinterpret_cast<CREATESTRUCTW*>(l)); return 0;
    case WM_DESTROY:
        if (s) on_destroy(s);
        return 0;
    // Nonzero means handled, so nothing paints over the background before WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        if (!s) break;
        paint_control(window, s);
        return 0;
    // Children are placed again only when sizing ends, not during the drag.
    case WM_EXITSIZEMOVE: control_window_layout(window); return 0;
    case WM_DPICHANGED:
        // The new DPI is in the low word of w, and l points to the suggested rectangle.
        if (s) rescale(window, s, LOWORD(w), reinterpret_cast<const RECT*>(l));
        return 0;
    // The window's remembered DPI is reset to 0; the message still goes to DefWindowProc.
    case WM_NCDESTROY: dpi_remember(window, 0); break;
    case WM_NCHITTEST: return hit_test(window, l);
    case WM_GETMINMAXINFO:
        if (!s) break;
        least_size(window, s, reinterpret_cast<MINMAXINFO*>(l));
        return 0;
    case WM_SETCURSOR:
        // w is the window under the pointer.
        if (hand_over_button(window, reinterpret_cast<HWND>(w))) return TRUE;
        break;
    case WM_MOVE: keep_list_under_input(window, s); return 0;
    case WM_WINDOWPOSCHANGED: {
        // Shown, raised or moved while the settings dialog is open: the
        // dialog comes back on top (and the console steps aside if it would
        // cover it).
        UINT flags = reinterpret_cast<WINDOWPOS*>(l)->flags;
        // Breaking lets DefWindowProc send WM_MOVE and WM_SIZE, so keep_list_under_input still
        // runs.
        if (!(flags & SWP_NOZORDER) || !(flags & SWP_NOMOVE)) settings_keep_in_front(s);
        break;
    }
    case WM_CONTEXTMENU: context_menu(window, s, reinterpret_cast<HWND>(w)); return 0;
    // An unknown command answers -1.
    case WM_COMMAND: return on_control_command(window, s, w, l) ? 0 : -1;
    case WM_DRAWITEM:
        if (!s) break;
        draw_child(window, reinterpret_cast<DRAWITEMSTRUCT*>(l), s);
        return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
}

namespace {

// A one-pixel black frame around the list view, which is inset by 1 to leave room for it.
void paint_list_frame(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &ps);
}

// The rows are drawn by the host, each as high as the console's text.
bool row_item_message(mascot_system* s, UINT message, LPARAM l) {
    if (!s) return false;
    if (message == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        if (measure->CtlType != ODT_LISTVIEW) return false;
        // h+4 matches draw_row's 2-pixel offset and the list height in candidate_list_show.
        measure->itemHeight = static_cast<UINT>(row_text_height(s) + 4);
        return true;
    }
    // Any message other than WM_MEASUREITEM that reaches this point is WM_DRAWITEM.
    auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    if (draw->CtlType != ODT_LISTVIEW) return false;
    draw_row(draw, s);
    return true;
}

// A click on a row takes its candidate.
void row_clicked(mascot_system* s, LPARAM l) {
    auto* header = reinterpret_cast<NMHDR*>(l);
    // A click on empty space has iItem -1, which take_row ignores.
    if (s && header->idFrom == list_view_id && header->code == NM_CLICK)
        take_row(s, reinterpret_cast<NMITEMACTIVATE*>(l)->iItem);
}

}  // namespace

LRESULT CALLBACK list_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    mascot_system* s = system_of(window);
    switch (message) {
    case WM_CREATE:
        // USERDATA is still empty at WM_CREATE, so s comes from the creation parameters.
        s = static_cast<mascot_system*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        create_list_view(window, s);
        return 0;
    case WM_PAINT: paint_list_frame(window); return 0;
    case WM_SHOWWINDOW:
        // Shown while empty: hidden again once the showing is over.
        if (w && s && s->console.list_rows.empty()) PostMessageW(window, WM_APP, 0, 0);
        break;
    case WM_APP:
        if (s && s->console.list_rows.empty()) ShowWindow(window, SW_HIDE);
        return 0;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        if (row_item_message(s, message, l)) return TRUE;
        break;
    // Breaking lets DefWindowProc handle WM_NOTIFY after the click is handled.
    case WM_NOTIFY: row_clicked(s, l); break;
    }
    return DefWindowProcW(window, message, w, l);
}
