#include "mascot_window_shell.h"

#include <shellapi.h>

#include "mascot_system.h"
#include "nivoapi_memory.h"

int tray_icon(int kind, HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 0;
    if (kind == 1) {
        data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = mascot_message_tray;
        data.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), IMAGE_ICON, 16, 16, 0));
        lstrcpynW(data.szTip, L"Nivo Mascot", 64);
        return Shell_NotifyIconW(NIM_ADD, &data) ? 1 : 0;
    }
    if (kind == 2) {
        Shell_NotifyIconW(NIM_DELETE, &data);
        return 1;
    }
    MASCOT_REPORT("tray_icon: unknown kind %d", kind);
    return 0;
}

bool tray_icon_event(HWND window, LPARAM mouse) {
    switch (LOWORD(mouse)) {
    case WM_LBUTTONDOWN:
        SetForegroundWindow(window);
        return true;
    case WM_LBUTTONDBLCLK:
        return true;
    case WM_RBUTTONDOWN:
        PostMessageW(window, WM_COMMAND, mascot_command_menu, 0);
        return true;
    default:
        return false;
    }
}
