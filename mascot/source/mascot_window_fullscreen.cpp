// Stepping aside for a fullscreen program (see the header).
#include "mascot_window_fullscreen.h"

#include "mascot_system.h"

namespace {

// The desktop, the shell window and the icon-layer and taskbar classes can span a whole monitor,
// so they must not be mistaken for a fullscreen program.
bool is_shell_window(HWND window) {
    if (window == GetDesktopWindow() || window == GetShellWindow()) return true;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // The desktop's icon layer and the taskbar.
    return !lstrcmpW(name, L"Progman") || !lstrcmpW(name, L"WorkerW") || !lstrcmpW(name, L"Shell_TrayWnd");
}

void show_companions(mascot_system* s, bool show) {
    // SW_SHOWNOACTIVATE brings the windows back without taking the keyboard from the program now
    // in front.
    int how = show ? SW_SHOWNOACTIVATE : SW_HIDE;
    ShowWindow(s->mascot_window, how);
    // The talk window comes back only with a line still playing.
    if (s->talk_window && (!show || s->script_playing)) ShowWindow(s->talk_window, how);
    if (s->control_window && (!show || s->control_window_shown)) ShowWindow(s->control_window, how);
}

}  // namespace

bool window_covers_its_monitor(HWND window) {
    if (!window || !IsWindowVisible(window) || IsIconic(window) || is_shell_window(window)) return false;
    RECT r;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowRect(window, &r) || !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return false;
    // Compared with rcMonitor, not the work area, so a maximised window that leaves the taskbar
    // showing is not fullscreen. On a 0,0,1920,1080 monitor, a window at -8,-8,1928,1088 counts.
    return r.left <= info.rcMonitor.left && r.top <= info.rcMonitor.top && r.right >= info.rcMonitor.right &&
           r.bottom >= info.rcMonitor.bottom;
}

HWND fullscreen_program_in_front(HWND mascot_window) {
    HWND front = GetForegroundWindow();
    if (!front || !mascot_window) return nullptr;
    DWORD front_process = 0;
    GetWindowThreadProcessId(front, &front_process);
    // The host's own windows, such as the control window with the focus, never make her step
    // aside.
    if (front_process == GetCurrentProcessId()) return nullptr;
    if (!window_covers_its_monitor(front)) return nullptr;
    if (MonitorFromWindow(front, MONITOR_DEFAULTTONEAREST) !=
        MonitorFromWindow(mascot_window, MONITOR_DEFAULTTONEAREST))
        return nullptr;
    return front;
}

void fullscreen_follow(mascot_system* s) {
    if (!s || !s->mascot_window) return;
    bool covered = s->fullscreen_choice == fullscreen_step_aside && fullscreen_program_in_front(s->mascot_window);
    // Acts only when the answer changes, so each tick does not show or hide the windows again.
    if (covered == (s->fullscreen_aside != 0)) return;
    s->fullscreen_aside = covered ? 1 : 0;
    // In standby the character is hidden already and stays so.
    if (!s->standby) show_companions(s, !covered);
}
