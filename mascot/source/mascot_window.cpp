#include "mascot_window.h"
#include "mascot_window_input.h"
#include "mascot_window_load.h"
#include "mascot_window_paint.h"
#include "mascot_window_timer.h"

#include <shellapi.h>
#include <windowsx.h>
#include <wtsapi32.h>

#include <optional>
#include <string>

#include "mascot_export.h"
#include "mascot_character.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "mascot_model_draw.h"
#include "mascot_system.h"
#include "mascot_data_language.h"
#include "mascot_window_menu.h"
#include "mascot_window_control.h"
#include "mascot_window_edit.h"
#include "mascot_gicp_function.h"
#include "mascot_window_place.h"
#include "mascot_window_shell.h"
#include "mascot_sheet.h"
#include "mascot_window_frame.h"
#include "nivoapi_dpi.h"
#include "nivoapi_path.h"
#include "nivoapi_random.h"
#include "nivoapi_system.h"

namespace {

using message_result = std::optional<LRESULT>;
using message_handler = message_result(HWND, mascot_system*, UINT, WPARAM, LPARAM);

bool on_create(HWND window, const CREATESTRUCTW* create) {
    auto* s = static_cast<mascot_system*>(create->lpCreateParams);
    s->mascot_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    LoadLibraryW(L"riched20.dll");
    random_seed(static_cast<std::uint32_t>(time(nullptr)));
    if (!s->function) s->function = new function_state;
    DWORD ex = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
    s->talk_window =
        CreateWindowExW(ex, L"TalkWindowClass", L"", WS_POPUP, 0, 0, 400, 200, window, nullptr, s->instance, s);
    s->control_window =
        CreateWindowExW(ex, L"ControlWindowClass", L"", WS_POPUP, 0, 0, 400, 200, window, nullptr, s->instance, s);
    if (s->talk_window && s->control_window) {
        // Without a notification area yet (a start with Windows can come
        // before Explorer's) the icon follows later: see tray_icon_show.
        if (!tray_icon_show(window)) MASCOT_REPORT("The tray icon waits for the notification area");
        DragAcceptFiles(window, TRUE);
        // Lock and unlock notices: no frames are drawn while nobody can see them.
        WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
        return true;
    }
    MASCOT_REPORT("The mascot window's companions could not be made");
    return false;
}

void open_help(mascot_system* s) {
    char path[260];
    if (path_join(path, sizeof path, {s->program_folder, "help.html"}, MASCOT_UNIT))
        ShellExecuteA(s->mascot_window, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

// After a monitor was unplugged or its resolution or taskbar changed, every
// window the user may need is brought back onto the nearest work area; the
// character stands on its new bottom edge (the move passes keep-to-bottom).
void windows_back_on_screen(mascot_system* s) {
    RECT r;
    if (s->mascot_window && GetWindowRect(s->mascot_window, &r)) {
        RECT pulled = rect_pulled_into(r, work_area_near(r));
        SetWindowPos(s->mascot_window, nullptr, pulled.left, pulled.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (s->talk_window && GetWindowRect(s->mascot_window, &r)) talk_window_place(s->talk_window, r);
    }
    window_pull_onto_screen(s->control_window);
    window_pull_onto_screen(s->status_window);
}

}  // namespace

bool exit_may_close(bool goodbye_started, bool goodbye_being_read, DWORD waited_ms) {
    if (waited_ms >= exit_longest_wait_ms) return true;  // a goodbye that never ends
    if (goodbye_started) return !goodbye_being_read;
    return waited_ms >= exit_goodbye_wait_ms;
}

namespace {

void toggle_control_window(mascot_system* s) {
    bool show = !IsWindowVisible(s->control_window);
    ShowWindow(s->control_window, show ? SW_SHOW : SW_HIDE);
    s->control_window_shown = show ? 1 : 0;
}

void toggle_standby(mascot_system* s) {
    if (s->standby) {
        if (s->display_off) {
            INPUT moves[2] = {};
            moves[0].type = moves[1].type = INPUT_MOUSE;
            moves[0].mi.dx = 10;
            moves[1].mi.dx = -10;
            moves[0].mi.dwFlags = moves[1].mi.dwFlags = MOUSEEVENTF_MOVE;
            SendInput(2, moves, sizeof(INPUT));
        }
        s->standby = 0;
        ShowWindow(s->mascot_window, SW_SHOWNOACTIVATE);
        notice_send(s, "WAKEUP", "");
        return;
    }
    s->standby = 1;
    ShowWindow(s->mascot_window, SW_HIDE);
    if (s->talk_window && IsWindowVisible(s->talk_window)) ShowWindow(s->talk_window, SW_HIDE);
    notice_send(s, "STANDBY", "");
    if (s->display_off) PostMessageW(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
}

LRESULT script_notification(mascot_system* s, WPARAM code, const char* text) {
    switch (code) {
    case notify_repaint:
        if (s->talk_window) InvalidateRect(s->talk_window, nullptr, FALSE);
        return 0;
    case notify_motion:
        if (!text) MASCOT_REPORT("script notification: no motion name");
        else if (s->model) character_play_list(text, s);
        return 0;
    case notify_finished:
        if (s->talk_window) InvalidateRect(s->talk_window, nullptr, FALSE);
        PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_talk_complete, 0);
        return 0;
    case notify_script_data: {
        if (!text) return 0;
        auto* script = s->script_playing ? static_cast<mascot_talk_script*>(s->script) : nullptr;
        if (!script || !script->request) {
            MASCOT_REPORT("script data without a playing talk");
            return 0;
        }
        notice_send(s, "TALK", "SCRIPTDATA", (std::string("<scriptdata>") + text + "</scriptdata>").c_str(),
                    script->request->userdata.c_str());
        return 0;
    }
    default: return -1;
    }
}

// The path comes from the host's tracked allocator and is released here.
void delete_file_asked(HWND window, const mascot_system* s, char* path) {
    if (!path) return;
    if (mascot_message_box(window, 1102, MB_OKCANCEL, s) == IDOK && !DeleteFileA(path))
        MASCOT_REPORT("The file %s could not be deleted (error %lu)", path, GetLastError());
    NIVO_FREE(MASCOT_UNIT, path);
}

// A talk plays and is still to be read: revealing or held, not yet fading.
bool talk_being_read(const mascot_system* s) {
    const auto* talk = s->script_playing ? static_cast<const mascot_talk_script*>(s->script) : nullptr;
    return talk && (talk->state == talk_revealing || talk->state == talk_holding);
}

// The character says goodbye to the EXIT notice and then asks for the end
// (SYSTEM EXIT).  Exit ends any talk that plays (a line of any priority,
// however long) so that the goodbye can start.  A goodbye from an outside
// generator arrives a moment later, so the program waits for one a bounded
// time (see exit_may_close) and then closes, so that it can always be ended;
// a second Exit ends it at once.
void exit_asked(HWND window, mascot_system* s) {
    if (s->exiting) {
        SendMessageW(window, mascot_message_finalise, 0, 0);
        return;
    }
    s->exiting = 1;
    talk_finish(s, talk_status_break);
    s->exit_asked_at = GetTickCount();
    s->exit_talks_before = talks_started(s);
    notice_send(s, "EXIT", "");
    SetTimer(window, mascot_timer_exit_wait, 250, nullptr);
}

bool on_command(HWND window, mascot_system* s, WPARAM w, LPARAM l) {
    switch (LOWORD(w)) {
    case mascot_command_input_line: input_line_notification(s, HIWORD(w)); return true;
    case mascot_command_send_line: input_line_send(s); return true;
    case mascot_command_list_key:
        // Esc in the input line during the goodbye ends the program at once.
        if (s->exiting && l == VK_ESCAPE) SendMessageW(window, mascot_message_finalise, 0, 0);
        else candidate_list_key(s, static_cast<int>(l));
        return true;
    case mascot_command_reset_function: input_line_reset(s); return true;
    case mascot_command_menu: popup_menu_show(window, s); return true;
    case mascot_command_help: open_help(s); return true;
    case mascot_command_control_window: toggle_control_window(s); return true;
    case mascot_command_standby: toggle_standby(s); return true;
    case mascot_command_exit_notice: exit_asked(window, s); return true;
    case mascot_command_talk_complete: talk_finish(s, talk_status_completion); return true;
    case mascot_command_force_exit: PostMessageW(window, WM_COMMAND, mascot_command_finalise, 0); return true;
    case mascot_command_finalise: SendMessageW(window, mascot_message_finalise, 0, 0); return true;
    case mascot_command_break_talk: talk_finish(s, talk_status_break); return true;
    case mascot_command_shutdown: system_exit_windows(EWX_SHUTDOWN, 0); return true;
    case mascot_command_delete_file: delete_file_asked(window, s, reinterpret_cast<char*>(l)); return true;
    case mascot_command_settings: settings_open(window, 1, s); return true;
    case mascot_command_settings_page: settings_open(window, HIWORD(w), s); return true;
    case mascot_command_close_menu: return true;
    default: return false;
    }
}

LRESULT command_message(HWND window, mascot_system* s, WPARAM w, LPARAM l) {
    if (on_command(window, s, w, l)) return 0;
    // A plug-in or a stray message asked for something the host has not got.
    MASCOT_REPORT("Unknown command %u", static_cast<unsigned>(LOWORD(w)));
    return -1;
}

void on_destroy(HWND window, mascot_system* s) {
    if (s) {
        delete s->function;
        s->function = nullptr;
    }
    tray_icon_remove(window);
    WTSUnRegisterSessionNotification(window);
    PostQuitMessage(0);
}

// After a click on her, sent to herself: the keys go where the click meant them.
constexpr UINT focus_after_click_message = WM_APP + 2;

// The user's own click on the character means typing to it: the input line
// takes the keys when the console shows; without it she keeps them (Shift+F10
// and the menu key open her menu).
void focus_after_click(HWND window, mascot_system* s) {
    HWND input = s->control_window && IsWindowVisible(s->control_window)
                     ? control_child_window(s, control_child_input)
                     : nullptr;
    SetFocus(input ? input : window);
}

// A click's activation moves the keys once the click has been handled: moved
// at once, they would take the pointer from the drag the press begins (the
// drag's end moves them then).  An activation by the program or the system
// never moves the caret: a line that pops up must not take keystrokes meant
// for another window.
LRESULT on_activate(HWND window, WPARAM w) {
    if (LOWORD(w) == WA_CLICKACTIVE) {
        PostMessageW(window, focus_after_click_message, 0, 0);
        return 0;
    }
    return LOWORD(w) == WA_INACTIVE || LOWORD(w) == WA_ACTIVE ? 0 : -1;
}

// The exit's bounded wait for a goodbye, the tray icon's retry, and the
// character's own timers (mascot_window_timer).
LRESULT on_timer(HWND window, mascot_system* s, WPARAM timer) {
    if (timer == mascot_timer_exit_wait) {
        if (s && exit_may_close(talks_started(s) != s->exit_talks_before, talk_being_read(s),
                                GetTickCount() - s->exit_asked_at)) {
            KillTimer(window, mascot_timer_exit_wait);
            SendMessageW(window, mascot_message_finalise, 0, 0);
        }
        return 0;
    }
    if (timer == mascot_timer_drag && s) {
        // Esc pressed while another window has the keys puts her back; the
        // button let go where no message told of it ends the drag there.
        if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
            mascot_drag_end(window, s, true);
            return 0;
        }
        mascot_drag_follow(window, s);
        if (!(GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000))
            mascot_drag_end(window, s, false);
        return 0;
    }
    if (timer == mascot_timer_tray_retry) {
        tray_icon_show(window);
        return 0;
    }
    return timer_tick(window, s, timer) ? 0 : -1;
}

// The popup menu's items are drawn by the host; any other owner-drawn item is
// left to Windows.
message_result menu_item_message(mascot_system* s, UINT message, LPARAM l) {
    if (!s) return std::nullopt;
    if (message == WM_MEASUREITEM) {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        if (item->CtlType != ODT_MENU) return std::nullopt;
        menu_item_measure(item, s);
        return TRUE;
    }
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    if (item->CtlType != ODT_MENU) return std::nullopt;
    menu_item_draw(item, s);
    return TRUE;
}

// The mascot window's messages, one handler per concern.  Each answers
// std::nullopt for a message that is not its own or that Windows' default
// handling should finish.

// Creation, the two-step start and end (mascot_window_load) and the last messages.
message_result lifetime_message(HWND window, mascot_system* s, UINT message, WPARAM, LPARAM l) {
    switch (message) {
    case WM_CREATE: return on_create(window, reinterpret_cast<CREATESTRUCTW*>(l)) ? 0 : -1;
    case WM_DESTROY: on_destroy(window, s); return 0;
    case mascot_message_initialise: return s ? mascot_initialise(window, s) : -1;
    case mascot_message_finalise: return s ? mascot_finalise(window, s) : -1;
    case WM_QUERYENDSESSION: SendMessageW(window, mascot_message_finalise, 0, 0); return TRUE;
    case WM_NCDESTROY: dpi_remember(window, 0); return std::nullopt;
    default: return std::nullopt;
    }
}

// What keeps the character going: frames, the session's lock and unlock,
// timers, the talk script's notifications and calls carried over from other
// threads.
message_result running_message(HWND window, mascot_system* s, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        if (!s) return std::nullopt;
        frame_paint(window, s);
        return 0;
    case WM_WTSSESSION_CHANGE:
        if (s) frame_session_change(s, w);
        return 0;
    case WM_TIMER: return on_timer(window, s, w);
    case mascot_message_script: return s ? script_notification(s, w, reinterpret_cast<const char*>(l)) : -1;
    case mascot_message_carried_call: mascot_run_carried_call(s, l); return 0;
    default: return std::nullopt;
    }
}

// What the user does: clicks, the mouse, commands, the menu, the tray icon,
// dropped files and data sent by another program.
message_result user_message(HWND window, mascot_system* s, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_ACTIVATE: return on_activate(window, w);
    case WM_MOUSEACTIVATE: {
        // A press outside the click areas begins a drag: she is not activated
        // under it (the activation takes the pointer from the drag under Wine)
        // but when it ends.
        DWORD at = GetMessagePos();
        if (s && !mascot_point_on_area(window, s, {GET_X_LPARAM(at), GET_Y_LPARAM(at)})) return MA_NOACTIVATE;
        return std::nullopt;
    }
    case focus_after_click_message:
        if (s && !s->input.dragging) focus_after_click(window, s);
        return 0;
    case WM_COMMAND:
        if (!s) return std::nullopt;
        return command_message(window, s, w, l);
    case WM_MEASUREITEM:
    case WM_DRAWITEM: return menu_item_message(s, message, l);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!s) return 0;
        // During the goodbye a click on her ends the program at once.
        if (s->exiting) return SendMessageW(window, mascot_message_finalise, 0, 0);
        mascot_click(window, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}, message == WM_LBUTTONDOWN ? 1 : 2, w);
        return 0;
    case WM_MOUSEMOVE:
        if (s) mascot_mouse_move(window, s, {GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return 0;
    case WM_MOUSELEAVE:
        if (s) mascot_mouse_leave(s);
        return 0;
    case WM_LBUTTONUP:
        if (s && s->input.dragging) {
            mascot_drag_follow(window, s);
            mascot_drag_end(window, s, false);
            SetForegroundWindow(window);
            focus_after_click(window, s);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (s && reinterpret_cast<HWND>(l) != window) mascot_drag_end(window, s, false);
        return 0;
    case WM_KEYDOWN:
        if (s && s->input.dragging && w == VK_ESCAPE) {
            mascot_drag_end(window, s, true);
            return 0;
        }
        // Esc during the goodbye ends the program at once.
        if (s && s->exiting && w == VK_ESCAPE) return SendMessageW(window, mascot_message_finalise, 0, 0);
        return std::nullopt;
    case WM_CONTEXTMENU:
        // Made by the system from a right button's release, Shift+F10 and the menu key.
        if (s) mascot_context_menu(window, s, l);
        return 0;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_DROPFILES: mascot_drop_files(s, reinterpret_cast<HDROP>(w)); return 0;
    case WM_COPYDATA: {
        // The text is taken and discarded: nothing in the host uses it yet.
        auto* copy = reinterpret_cast<COPYDATASTRUCT*>(l);
        return copy && copy->lpData && copy->cbData ? TRUE : FALSE;
    }
    case mascot_message_tray:
        if (tray_icon_event(window, l)) return 0;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Where the windows stand: moves, the DPI, monitors and the work area.
message_result placement_message(HWND window, mascot_system* s, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_EXITSIZEMOVE:
        if (s && s->talk_window) {
            RECT r;
            GetWindowRect(window, &r);
            talk_window_place(s->talk_window, r);
        }
        return 0;
    case WM_DPICHANGED:
        // The character keeps its own size setting; the menu drawn from this
        // window follows the factor.
        dpi_remember(window, LOWORD(w));
        return 0;
    case WM_DISPLAYCHANGE:
        if (s) windows_back_on_screen(s);
        return 0;
    case WM_SETTINGCHANGE:
        if (s && w == SPI_SETWORKAREA) windows_back_on_screen(s);
        return std::nullopt;
    case WM_WINDOWPOSCHANGING:
        if (s) mascot_keep_to_bottom(s, reinterpret_cast<WINDOWPOS*>(l));
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (!s) return 0;
        mascot_stay_on_top(window, s, reinterpret_cast<WINDOWPOS*>(l));
        if (!(reinterpret_cast<WINDOWPOS*>(l)->flags & SWP_NOZORDER)) settings_keep_in_front(s);
        return 0;
    default: return std::nullopt;
    }
}

}  // namespace

LRESULT CALLBACK mascot_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* s = reinterpret_cast<mascot_system*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    for (message_handler* handler : {lifetime_message, running_message, user_message, placement_message})
        if (message_result result = handler(window, s, message, w, l)) return *result;
    // Explorer started again: its new notification area has no icon yet.
    if (message == tray_icon_recreate_message() && message != 0) {
        tray_icon_show(window);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}
