// Screen placement of the host's windows (see the header).
#include "mascot_window_place.h"

#include <shellapi.h>

#include <algorithm>

namespace {

// The strip an auto-hidden taskbar keeps on the screen's edge to be summoned.
constexpr int auto_hide_strip = 2;
// ABM_GETAUTOHIDEBAREX of Windows 8, which the Windows 7 headers lack.
constexpr DWORD appbar_auto_hide_bar_of_monitor = 0x0000000b;

// The first query asks about the bottom edge of the monitor given in bar.rc. The fallback answers
// only for the primary monitor, which is the one that holds the screen origin.
bool auto_hidden_bar_at_bottom(HMONITOR monitor, const RECT& monitor_rect) {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.uEdge = ABE_BOTTOM;
    bar.rc = monitor_rect;
    // ABM_GETAUTOHIDEBAREX (Windows 8) asks per monitor; the older message
    // answers for the primary monitor only.
    if (SHAppBarMessage(appbar_auto_hide_bar_of_monitor, &bar)) return true;
    return monitor == MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY) &&
           SHAppBarMessage(ABM_GETAUTOHIDEBAR, &bar) != 0;
}

}  // namespace

// Without monitor data, the system work area is used; it is preset to the whole screen in case
// that query fails too.
RECT work_area_near(const RECT& r) {
    HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) {
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }
    RECT work = info.rcWork;
    // Only when the work area reaches the monitor's bottom (an auto-hidden bar reserves no space)
    // is the strip taken off, so 1080 becomes 1078.
    if (work.bottom == info.rcMonitor.bottom && auto_hidden_bar_at_bottom(monitor, info.rcMonitor))
        work.bottom -= auto_hide_strip;
    return work;
}

// For a 200-wide rectangle at left 1900 in an area ending at 1920: min(1900, 1720) = 1720, then
// max with the area's left keeps 1720. When the rectangle is wider than the area, the max puts its
// left on the area's left.
RECT rect_pulled_into(const RECT& r, const RECT& area) {
    int width = r.right - r.left, height = r.bottom - r.top;
    int left =
        std::max(static_cast<int>(area.left), std::min(static_cast<int>(r.left), static_cast<int>(area.right) - width));
    int top =
        std::max(static_cast<int>(area.top), std::min(static_cast<int>(r.top), static_cast<int>(area.bottom) - height));
    return RECT{left, top, left + width, top + height};
}

// With a work bottom of 1040, a height of 200 and a fix of 10, the top is 830.
int stand_on_bottom_y(const RECT& work, int height, int taskbar_fix) { return work.bottom - height - taskbar_fix; }

// Edits the pending WINDOWPOS in place: x is kept, y is replaced, and SWP_NOMOVE is cleared so the
// new y applies even on a size-only change.
void window_stand_on_bottom(HWND window, WINDOWPOS* pos, int taskbar_fix) {
    if (pos->flags & SWP_NOMOVE && pos->flags & SWP_NOSIZE) return;  // only the order or the visibility changes
    RECT now{};
    GetWindowRect(window, &now);
    int width = pos->flags & SWP_NOSIZE ? now.right - now.left : pos->cx;
    int height = pos->flags & SWP_NOSIZE ? now.bottom - now.top : pos->cy;
    int x = pos->flags & SWP_NOMOVE ? now.left : pos->x;
    int y = pos->flags & SWP_NOMOVE ? now.top : pos->y;
    RECT target{x, y, x + width, y + height};
    pos->y = stand_on_bottom_y(work_area_near(target), height, taskbar_fix);
    pos->x = x;
    pos->flags &= ~SWP_NOMOVE;
}

// Also returns 0 for a null window or one whose rectangle cannot be read.
int window_pull_onto_screen(HWND window) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r)) return 0;
    RECT pulled = rect_pulled_into(r, work_area_near(r));
    if (pulled.left == r.left && pulled.top == r.top) return 0;
    SetWindowPos(window, nullptr, pulled.left, pulled.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}
