// The mascot window's mouse input: clicks on labelled areas, stroking,
// dragging along the bottom of the work area, staying on top, dropped files.
#include "mascot_window_input.h"

#include <windows.h>
#include <shellapi.h>

#include <windowsx.h>

#include <cstdio>
#include <string>

#include "mascot_gicp_notice.h"
#include "mascot_model.h"
#include "mascot_system.h"
#include "mascot_window_menu.h"
#include "mascot_window_fullscreen.h"
#include "mascot_window_place.h"
#include "nivoapi_charset.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"

namespace {

// A pointer still for longer than this over her areas has stopped stroking.
constexpr clock_micros stroke_pause = 300 * 1000;

SIZE client_size(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

}  // namespace

void mascot_click(HWND window, mascot_system* s, POINT point, int button, WPARAM keys) {
    char label[256];
    if (!s->model || !model_hit_test(s->model, point, client_size(window), label, sizeof label)) {
        // Her body outside the areas: the left button alone drags her.
        if (button == 1 && LOWORD(keys) == MK_LBUTTON) mascot_drag_begin(window, s);
        return;
    }
    const char* status = button == 1 ? "LEFT" : "RIGHT";
    if (s->face_click && string_compare_nocase(label, "FACE") == 0) {
        if (button == 1) {
            bool was_visible = s->control_window && IsWindowVisible(s->control_window);
            PostMessageW(window, WM_COMMAND, mascot_command_control_window, 0);
            if (was_visible) return;
        } else {
            // Broken now, before the notice: the character's reply to this
            // click must not be the talk that the break ends.
            SendMessageW(window, WM_COMMAND, mascot_command_break_talk, 0);
        }
    }
    char data[512];
    string_format(data, sizeof data, "<label>%s</label><status>%s</status><point><x>%ld</x><y>%ld</y></point>", label,
                  status, point.x, point.y);
    notice_send(s, "CLICK", data);
}

DWORD stroke_interval_ms(int stroke) { return stroke == 0 ? 500 : stroke == 2 ? 2000 : 1000; }

bool stroke_step(input_part& input, bool on_area, clock_micros now, DWORD interval_ms) {
    if (!on_area) {
        input.on_areas = false;
        return false;
    }
    bool kept_moving = input.on_areas && now - input.last_area_move <= stroke_pause;
    input.last_area_move = now;
    if (!kept_moving) {
        // Just come onto the areas (or moving again after a rest): the
        // stroke's time starts now, so that reaching for her is no stroke.
        input.on_areas = true;
        input.stroke_clock = now;
        return false;
    }
    if (now - input.stroke_clock <= static_cast<clock_micros>(interval_ms) * 1000) return false;
    input.stroke_clock = now;
    return true;
}

void mascot_mouse_move(HWND window, mascot_system* s, POINT point) {
    if (s->input.dragging) {
        mascot_drag_follow(window, s);
        return;
    }
    if (!s->input.tracking) {
        // The pointer has come into the window: be told when it leaves.  Moves
        // over her see-through part never arrive, so leaving and coming back
        // is seen here and in mascot_mouse_leave only.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        s->input.tracking = TrackMouseEvent(&track) != FALSE;
        s->input.on_areas = false;
    }
    char label[256];
    bool on_area = s->model && model_hit_test(s->model, point, client_size(window), label, sizeof label);
    if (on_area) SetCursor(LoadCursor(nullptr, IDC_HAND));
    if (!stroke_step(s->input, on_area, clock_now(s->clock), stroke_interval_ms(s->stroke))) return;
    char data[512];
    string_format(data, sizeof data, "<label>%s</label><point><x>%ld</x><y>%ld</y></point>", label, point.x, point.y);
    notice_send(s, "STROKE", data);
}

void mascot_mouse_leave(mascot_system* s) {
    s->input.tracking = false;
    s->input.on_areas = false;
}

bool mascot_point_on_area(HWND window, mascot_system* s, POINT screen) {
    char label[256];
    POINT client = screen;
    ScreenToClient(window, &client);
    return s->model && model_hit_test(s->model, client, client_size(window), label, sizeof label);
}

// The drag is the window's own rather than the system's caption drag: under
// Wine the caption drag follows the pointer only while the pointer stays over
// her drawn pixels, and left behind it goes on after the release (and under a
// window manager the manager's move may do the same).  Here the window holds
// the capture and reads the pointer's position itself, on every move and on a
// short timer, so it follows however fast the pointer goes and wherever it is
// released.  The move passes WM_WINDOWPOSCHANGING, which keeps her on the
// bottom of the work area.
void mascot_drag_begin(HWND window, mascot_system* s) {
    POINT cursor;
    RECT r;
    if (!GetCursorPos(&cursor) || !GetWindowRect(window, &r)) return;
    s->input.dragging = true;
    s->input.drag_grip = {cursor.x - r.left, cursor.y - r.top};
    s->input.drag_from = {r.left, r.top};
    SetCapture(window);
    SetTimer(window, mascot_timer_drag, 10, nullptr);
}

void mascot_drag_follow(HWND window, mascot_system* s) {
    if (!s->input.dragging) return;
    POINT cursor;
    if (!GetCursorPos(&cursor)) return;
    RECT r;
    GetWindowRect(window, &r);
    int x = cursor.x - s->input.drag_grip.x, y = cursor.y - s->input.drag_grip.y;
    if (x != r.left || y != r.top)
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void mascot_drag_end(HWND window, mascot_system* s, bool cancel) {
    if (!s->input.dragging) return;
    s->input.dragging = false;
    KillTimer(window, mascot_timer_drag);
    if (cancel)
        SetWindowPos(window, nullptr, s->input.drag_from.x, s->input.drag_from.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == window) ReleaseCapture();
    // The talk window follows her to where she was left.
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

void mascot_context_menu(HWND window, mascot_system* s, LPARAM where) {
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (where == -1) {
        // From the keyboard (Shift+F10, the menu key): beside her middle.
        RECT r;
        GetWindowRect(window, &r);
        at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    } else if (mascot_point_on_area(window, s, at)) {
        return;  // a right click on an area was a notice (mascot_click), not a menu
    }
    popup_menu_show(window, s, &at);
}

void mascot_keep_to_bottom(mascot_system* s, WINDOWPOS* pos) { window_stand_on_bottom(pos->hwnd, pos, s->taskbar_fix); }

void mascot_stay_on_top(HWND window, mascot_system* s, const WINDOWPOS* pos) {
    if (!IsWindowVisible(window) || s->input.topmost_guard || !s->topmost || (pos->flags & SWP_NOZORDER)) return;
    // Never fight a fullscreen game or video for the top of the screen.
    if (fullscreen_program_in_front(window)) return;
    s->input.topmost_guard = true;
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    s->input.topmost_guard = false;
}

void mascot_drop_files(mascot_system* s, HDROP drop) {
    // Asked in UTF-16: a name outside the system's code page (Japanese on a
    // Western system) would arrive as question marks in the narrow form.
    wchar_t path[MAX_PATH] = {};
    UINT length = DragQueryFileW(drop, 0, path, MAX_PATH);
    DragFinish(drop);
    if (length == 0 || length >= MAX_PATH) {
        MASCOT_REPORT("A dropped file's name could not be read");
        return;
    }
    char utf8[MAX_PATH * 3 + 1] = {};
    if (!charset_utf16_to_utf8(path, utf8, sizeof utf8)) {
        MASCOT_REPORT("A dropped file's name could not be converted");
        return;
    }
    notice_send(s, "DROPFILE", (std::string("<path>") + utf8 + "</path>").c_str());
}
