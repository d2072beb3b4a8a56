// Switching the theme while the program runs (mascot_change, folder_theme).  A theme
// that does not load leaves the one in use and the THEME setting untouched.
#include <initializer_list>

#include "mascot_document_theme.h"
#include "mascot_window_control.h"
#include "nivoapi_string.h"

int theme_change(HWND parent, const char* name, mascot_system* s) {
    (void)parent;
    if (s->mascot_window) ShowWindow(s->mascot_window, SW_HIDE);
    if (!theme_load(name, s)) {
        if (s->mascot_window) ShowWindow(s->mascot_window, SW_SHOWNOACTIVATE);
        return 0;
    }
    string_format(s->theme_name, sizeof s->theme_name, "%s", name);
    for (HWND window : {s->control_window, s->talk_window}) {
        if (!window) continue;
        if (window == s->control_window) {
            RECT r;
            GetWindowRect(window, &r);
            int height = control_window_height(s);
            SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
        }
        SetLayeredWindowAttributes(window, s->theme.key.value(), 0, LWA_COLORKEY);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    if (s->mascot_window) {
        ShowWindow(s->mascot_window, SW_SHOWNOACTIVATE);
        InvalidateRect(s->mascot_window, nullptr, FALSE);
        UpdateWindow(s->mascot_window);
    }
    // Once more now that the character is back: the paint made while it was
    // hidden does not always reach the screen (seen under Wine).
    for (HWND window : {s->control_window, s->talk_window})
        if (window)
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 1;
}
