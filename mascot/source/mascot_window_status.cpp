#include "mascot_window_status.h"

#include <algorithm>
#include <atomic>
#include <commctrl.h>

#include "nivoapi_memory.h"
#include "mascot_data_language.h"
#include "mascot_window_place.h"
#include "nivoapi_dpi.h"
#include "nivoapi_winapiu.h"

namespace {

constexpr UINT message_close = 5120;
constexpr UINT message_topmost = 5121;
constexpr UINT_PTR timer_second = 8194;
constexpr int id_lines = 1, id_spinner = 2, id_swatch = 4;
// Everything of this colour in the window is see-through.
constexpr COLORREF status_key_colour = RGB(255, 255, 255);

const char* const spinner_texts[8] = {"|", "./", "..-", "...\\", "....|", "...../", "......-", ".......\\"};

struct status_start {
    int x, y;
    bool shown;
    COLORREF text_color;
    BYTE charset;
    HANDLE ready;
    HWND window;
};

// The module's own record, one per process: the status window lives on a
// thread of its own, and the host's status export reaches it from any thread.
// Threads: `thread` and `start` are written by the user-interface thread
// (status_window_create and _close) while no status thread runs or before it
// reads them; `window` is written by the status thread and read by any thread
// (atomic); `text_color` is written by the user-interface thread and read by
// the status thread when it paints (atomic); `text_charset` is set before the
// status thread starts and only read after; `spinner_counter` and `raising`
// belong to the status thread alone.
struct status_record {
    HANDLE thread = nullptr;
    status_start start{};  // outlives a start that timed out: the thread may still read it
    std::atomic<HWND> window{nullptr};
    std::atomic<COLORREF> text_color{RGB(0, 255, 0)};
    BYTE text_charset = DEFAULT_CHARSET;
    std::atomic<bool> wanted{true};  // STATUSWINDOW: shown while it has lines
    int spinner_counter = 0;
    bool raising = false;  // set while the window puts itself back on top
} record;

HFONT status_font(double d, int weight, DWORD quality) {
    return CreateFontW(-static_cast<int>(d * 96 / 72 * 11 + 0.5), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       record.text_charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH, L"Alial");
}

// The spinner is drawn, not written: a frame ("...\\") is a row of dots and a
// bar turned as its last character says.  No font is trusted with the
// backslash: Japanese fonts, and every face a Japanese system substitutes,
// draw it as the yen sign.
void draw_spinner(HDC dc, const RECT& area, const wchar_t* frame, double d, COLORREF colour) {
    int cell = std::max(1, static_cast<int>(6 * d + 0.5));
    int dot = std::max(1, static_cast<int>(2 * d + 0.5));
    int half = std::max(2, static_cast<int>(5 * d + 0.5));  // half the bar's length
    int middle = (area.top + area.bottom) / 2;
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, dot, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    int x = area.left;
    for (const wchar_t* c = frame; *c; ++c, x += cell) {
        int centre = x + half;
        POINT from{centre, middle}, to{centre, middle};
        switch (*c) {
        case L'.': {
            RECT r{x, middle + half - dot, x + dot, middle + half};
            FillRect(dc, &r, brush);
            continue;
        }
        case L'|': from = {centre, middle - half}, to = {centre, middle + half}; break;
        case L'/': from = {centre - half, middle + half}, to = {centre + half, middle - half}; break;
        case L'-': from = {centre - half, middle}, to = {centre + half, middle}; break;
        case L'\\': from = {centre - half, middle - half}, to = {centre + half, middle + half}; break;
        default: continue;
        }
        MoveToEx(dc, from.x, from.y, nullptr);
        LineTo(dc, to.x, to.y);
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The list's rows: as high as a line in the list's font at the window's DPI.
UINT line_height(HWND window) {
    HFONT font = status_font(dpi_factor_of_window(window), FW_DONTCARE, NONANTIALIASED_QUALITY);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font);
    return static_cast<UINT>(metrics.tmHeight + static_cast<int>(2 * dpi_factor_of_window(window)));
}

// Places the children by the window's DPI factor (at creation and after a
// DPI change); the list's rows are measured again through a new font.
void layout_children(HWND window) {
    double d = dpi_factor_of_window(window);
    RECT client;
    GetClientRect(window, &client);
    auto scale = [d](int v) { return static_cast<int>(v * d); };
    MoveWindow(GetDlgItem(window, id_swatch), scale(10), scale(5), scale(15), scale(15), TRUE);
    MoveWindow(GetDlgItem(window, id_spinner), scale(30), scale(5), client.right - scale(10) - scale(30), scale(15),
               TRUE);
    HWND list = GetDlgItem(window, id_lines);
    MoveWindow(list, scale(10), scale(25), client.right - scale(20), client.bottom - scale(30), TRUE);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, scale(440));
    SendMessageW(list, WM_SETFONT, SendMessageW(list, WM_GETFONT, 0, 0), TRUE);
}

void rescale(HWND window, int dpi, const RECT* suggested) {
    dpi_remember(window, dpi);
    double d = dpi / 96.0;
    RECT r;
    GetWindowRect(window, &r);
    if (suggested) r = *suggested;
    SetWindowPos(window, nullptr, r.left, r.top, static_cast<int>(480 * d), static_cast<int>(640 * d),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layout_children(window);
    InvalidateRect(window, nullptr, TRUE);
}

void create_children(HWND window) {
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 1, 1, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_swatch)), nullptr, nullptr);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 1, 1, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_spinner)), nullptr, nullptr);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER, 0, 0, 1,
                                1, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_lines)), nullptr, nullptr);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 440;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    layout_children(window);
    // The list paints on the key colour itself, whatever the system's window
    // colour: any other background would show as an opaque block.
    SendMessageW(list, LVM_SETBKCOLOR, 0, status_key_colour);
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, status_key_colour);
    SetLayeredWindowAttributes(window, status_key_colour, 0, LWA_COLORKEY);
    SetTimer(window, timer_second, 1000, nullptr);
}

void draw_item(HWND window, const DRAWITEMSTRUCT* item) {
    double d = dpi_factor_of_window(window);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (item->CtlID == id_swatch) {
        HBRUSH brush = CreateSolidBrush(record.text_color.load());
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
        return;
    }
    FillRect(item->hDC, &item->rcItem, white);
    wchar_t text[256] = {};
    if (item->CtlID == id_spinner) {
        GetWindowTextW(item->hwndItem, text, 256);
        draw_spinner(item->hDC, item->rcItem, text, d, record.text_color.load());
        return;
    }
    LVITEMW lv{};
    lv.iSubItem = 0;
    lv.pszText = text;
    lv.cchTextMax = 256;
    SendMessageW(item->hwndItem, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&lv));
    HFONT font = status_font(d, FW_DONTCARE, NONANTIALIASED_QUALITY);
    HGDIOBJ old = SelectObject(item->hDC, font);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, record.text_color.load());
    RECT r = item->rcItem;
    DrawTextW(item->hDC, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(item->hDC, old);
    DeleteObject(font);
}

// The window shows while it has lines to show (and STATUSWINDOW is on): the
// spinner belongs to the start-up's list and goes with its last line, so no
// topmost spinner keeps turning in the corner of the screen.
void show_for_lines(HWND window) {
    bool lines = SendMessageW(GetDlgItem(window, id_lines), LVM_GETITEMCOUNT, 0, 0) > 0;
    bool show = lines && record.wanted.load();
    if (show != (IsWindowVisible(window) != FALSE)) ShowWindowAsync(window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void tick(HWND window) {
    if (!IsWindowVisible(window) && SendMessageW(GetDlgItem(window, id_lines), LVM_GETITEMCOUNT, 0, 0) == 0) {
        record.spinner_counter = 0;  // the next list starts the spinner afresh
        return;
    }
    HWND spinner = GetDlgItem(window, id_spinner);
    if (record.spinner_counter <= 7) {
        wchar_t* text = winapiu_utf8_to_wide(spinner_texts[record.spinner_counter]);
        SetWindowTextW(spinner, text ? text : L"");
        if (text) NIVO_FREE(NIVOAPI_UNIT, text);
        InvalidateRect(spinner, nullptr, TRUE);
        ++record.spinner_counter;
    } else {
        record.spinner_counter = 1;
    }
    HWND list = GetDlgItem(window, id_lines);
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = count - 1; i >= 0; --i) {
        LVITEMW lv{};
        lv.mask = LVIF_PARAM;
        lv.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        if (lv.lParam > 0) --lv.lParam;
        if (lv.lParam == 0) {
            SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
        } else {
            SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        }
    }
    show_for_lines(window);
}

// Asked when the list is made and again whenever its font is set.
bool measure_line(HWND window, MEASUREITEMSTRUCT* measure) {
    if (measure->CtlID != id_lines) return false;
    measure->itemHeight = line_height(window);
    return true;
}

// Whenever its place in the z-order changes, the status window puts itself
// back on top (the raise itself changes the z-order, hence the guard).
void stay_on_top(HWND window, const WINDOWPOS* pos) {
    if ((pos->flags & SWP_NOZORDER) || record.raising) return;
    record.raising = true;
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    record.raising = false;
}

LRESULT CALLBACK status_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_CREATE: create_children(window); return 0;
    case WM_DRAWITEM: draw_item(window, reinterpret_cast<const DRAWITEMSTRUCT*>(l)); return TRUE;
    case WM_MEASUREITEM:
        if (measure_line(window, reinterpret_cast<MEASUREITEMSTRUCT*>(l))) return TRUE;
        break;
    case WM_TIMER:
        if (w == timer_second) tick(window);
        return 0;
    case WM_NCHITTEST: return HTCAPTION;  // dragged by any point
    case WM_DPICHANGED: rescale(window, LOWORD(w), reinterpret_cast<const RECT*>(l)); return 0;
    case WM_NCDESTROY: dpi_remember(window, 0); break;
    case message_topmost:
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        return 0;
    case WM_WINDOWPOSCHANGED: stay_on_top(window, reinterpret_cast<const WINDOWPOS*>(l)); break;
    case message_close:
        ShowWindow(window, SW_HIDE);
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, timer_second);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

DWORD WINAPI status_thread_main(void* parameter) {
    auto* start = static_cast<status_start*>(parameter);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = status_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"SPLASHWINDOWCLASS";
    RegisterClassExW(&wc);
    // A position saved on a screen that has since gone is pulled back onto
    // one; the size follows the DPI of the monitor it lands on.
    RECT wanted{start->x, start->y, start->x + 480, start->y + 640};
    RECT placed = rect_pulled_into(wanted, work_area_near(wanted));
    double d = dpi_of_monitor(MonitorFromRect(&placed, MONITOR_DEFAULTTONEAREST)) / 96.0;
    int width = static_cast<int>(480 * d), height = static_cast<int>(640 * d);
    placed = rect_pulled_into(RECT{placed.left, placed.top, placed.left + width, placed.top + height},
                              work_area_near(placed));
    HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"SPLASHWINDOWCLASS", L"Nivo Mascot", WS_POPUP,
                                  placed.left, placed.top, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 1;  // the creator waits out its ten seconds
    ShowWindowAsync(window, start->shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    UpdateWindow(window);
    PostMessageW(window, message_topmost, 0, 0);
    start->window = window;
    record.window = window;
    SetEvent(start->ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    record.window = nullptr;
    return 0;
}

}  // namespace

HWND mascot_status_window() { return record.window.load(); }

HWND status_window_create(int kind, mascot_system* system) {
    (void)kind;
    if (record.thread) return nullptr;
    record.text_color = static_cast<COLORREF>(system->text_color);
    record.text_charset = system->language_charset ? system->language_charset : DEFAULT_CHARSET;
    record.wanted = system->status_window_on != 0;
    status_start& start = record.start;
    start = {system->status_x == -1 ? 0 : system->status_x,
             system->status_x == -1 ? 0 : system->status_y,
             system->status_window_on != 0,
             record.text_color.load(),
             record.text_charset,
             CreateEventW(nullptr, TRUE, FALSE, L"SPLASH_WINDOW_EVENT"),
             nullptr};
    record.thread = CreateThread(nullptr, 0, status_thread_main, &start, 0, nullptr);
    if (!record.thread) {
        CloseHandle(start.ready);
        return nullptr;
    }
    DWORD waited = WaitForSingleObject(start.ready, 10000);
    CloseHandle(start.ready);
    if (waited != WAIT_OBJECT_0) {
        MASCOT_REPORT("The status window did not come up");
        return nullptr;
    }
    return start.window;
}

void status_window_add(HWND window, const char* utf8) {
    if (!window || !utf8) return;
    wchar_t* wide = winapiu_utf8_to_wide(utf8);
    if (!wide) return;
    if (wcslen(wide) > 255) wide[255] = 0;
    HWND list = GetDlgItem(window, id_lines);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = wide;
    item.lParam = 8;  // seconds the line stays
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    NIVO_FREE(NIVOAPI_UNIT, wide);
    show_for_lines(window);
}

void status_window_show(HWND window, bool on) {
    record.wanted = on;
    if (window) show_for_lines(window);
}

void status_window_draw_spinner(HDC dc, const RECT& area, const wchar_t* frame, double factor, COLORREF colour) {
    draw_spinner(dc, area, frame, factor, colour);
}

void status_window_add_stage(const mascot_system* system, int number) {
    if (!system->status_window) return;
    char line[256];
    language_get_text(language_group_dialog_main, number, line, sizeof line, system);
    status_window_add(system->status_window, line);
}

int status_window_line_count(HWND window) {
    return window ? static_cast<int>(SendMessageW(GetDlgItem(window, id_lines), LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void status_window_set_color(HWND window, COLORREF color) {
    record.text_color = color;
    if (window) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void status_window_close(HWND window) {
    if (window) SendMessageW(window, message_close, 0, 0);
    if (!record.thread) return;
    if (WaitForSingleObject(record.thread, 10000) != WAIT_OBJECT_0) {
        MASCOT_REPORT("The status window's thread did not end");
        return;
    }
    CloseHandle(record.thread);
    record.thread = nullptr;
}
