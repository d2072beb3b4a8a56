/*
 * Adds, removes and reacts to the mascot window's notification-area icon. Every call names the
 * icon by the window and id 0, so they all act on the same icon. A failed tray_icon_show arms a
 * retry timer, and a later success or tray_icon_remove kills it.
 */
#include "mascot_window_shell.h"

#include <shellapi.h>

#include "mascot_system.h"
#include "nivoapi_memory.h"

namespace {

constexpr UINT tray_retry_period_ms = 2000;

NOTIFYICONDATAW icon_of(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 0;
    return data;
}

}  // namespace

int tray_icon_add(HWND window) {
    NOTIFYICONDATAW data = icon_of(window);
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = mascot_message_tray;
    // The icon is loaded at the system's small-icon size.
    data.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    lstrcpynW(data.szTip, L"Nivo Mascot", 64);
    if (Shell_NotifyIconW(NIM_ADD, &data)) return 1;
    // Already there (a repeated add after a false alarm): keep it.
    return Shell_NotifyIconW(NIM_MODIFY, &data) ? 1 : 0;
}

int tray_icon_remove(HWND window) {
    KillTimer(window, mascot_timer_tray_retry);
    NOTIFYICONDATAW data = icon_of(window);
    Shell_NotifyIconW(NIM_DELETE, &data);
    return 1;
}

int tray_icon_show(HWND window) {
    if (tray_icon_add(window)) {
        KillTimer(window, mascot_timer_tray_retry);
        return 1;
    }
    SetTimer(window, mascot_timer_tray_retry, tray_retry_period_ms, nullptr);
    return 0;
}

UINT tray_icon_recreate_message() {
    // Registered once, on the first call, then reused.
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

bool tray_icon_event(HWND window, LPARAM mouse) {
    switch (LOWORD(mouse)) {
    case WM_LBUTTONDOWN: SetForegroundWindow(window); return true;
    case WM_LBUTTONDBLCLK: return true;
    // The menu command is posted, not opened here, so the menu is shown outside the tray callback.
    case WM_RBUTTONDOWN: PostMessageW(window, WM_COMMAND, mascot_command_menu, 0); return true;
    default: return false;
    }
}
