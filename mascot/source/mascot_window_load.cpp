// The initialisation sequence (message 1029) that brings the character onto
// the desktop, and the finalisation sequence (message 1030) that every way
// out of the program runs once.
#include "mascot_window_load.h"

#include "mascot_character.h"
#include "mascot_control_character.h"
#include "mascot_control_option.h"
#include "mascot_data_language.h"
#include "mascot_document_theme.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "mascot_model_draw.h"
#include "mascot_system.h"
#include "mascot_window_paint.h"
#include "mascot_window_timer.h"
#include "mascot_window_control.h"
#include "mascot_window_place.h"
#include "mascot_gicp_function.h"
#include "mascot_window_status.h"
#include "mascot_problem.h"

namespace {

// A stage line in the status window, in the interface's language.
void stage(const mascot_system* s, int text) { status_window_add_stage(s, text); }

RECT work_area() {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

LRESULT abandon(HWND window, mascot_system* s, const char* why) {
    MASCOT_LOG("Start-up ended: %s", why);
    // The file to blame, in the user's language (English when the language
    // file is the broken one).
    problem_show(window, s, 1103);
    SendMessageW(window, mascot_message_finalise, 0, 0);
    return -1;
}

// Saved positions are screen coordinates of the last session; a monitor that
// has since gone or changed must not leave a window where nobody can see it,
// so every position is pulled onto the nearest monitor's work area.
void place_mascot_window(mascot_system* s, const RECT& work, SIZE size) {
    int x = s->mascot_x != -1 ? s->mascot_x - size.cx / 2 : work.right - size.cx;
    RECT wanted{x, work.bottom - size.cy, x + size.cx, work.bottom};
    RECT near_work = work_area_near(wanted);
    RECT placed = rect_pulled_into(wanted, near_work);
    int y = stand_on_bottom_y(near_work, size.cy, s->taskbar_fix);
    SetWindowPos(s->mascot_window, nullptr, placed.left, y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void place_companions(mascot_system* s, const RECT& work, SIZE size) {
    int control_height = control_window_height(s);
    int cx = s->control_x != -1 ? s->control_x : work.right - size.cx;
    int cy = s->control_x != -1 ? s->control_y : stand_on_bottom_y(work, size.cy, s->taskbar_fix);
    RECT wanted{cx, cy, cx + s->control_width, cy + control_height};
    RECT placed = rect_pulled_into(wanted, work_area_near(wanted));
    SetWindowPos(s->control_window, nullptr, placed.left, placed.top, s->control_width, control_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(s->control_window, WM_EXITSIZEMOVE, 0, 0);
    RECT mascot_rect;
    GetWindowRect(s->mascot_window, &mascot_rect);
    talk_window_place(s->talk_window, mascot_rect);
    SetLayeredWindowAttributes(s->control_window, s->theme.key.value(), 0, LWA_COLORKEY);
    SetLayeredWindowAttributes(s->talk_window, s->theme.key.value(), 0, LWA_COLORKEY);
}

// The start's phases answer nullptr when they went well, or what failed (for
// error.log): the start then ends through the finalisation, see abandon.

const char* load_language_and_options(mascot_system* s) {
    stage(s, language_text_stage_system);
    if (!language_load(s->language, s)) return "language file";
    stage(s, language_text_stage_options);
    if (!control_option(option_scan, s)) return "option programs";
    return nullptr;
}

const char* start_renderer_and_theme(HWND window, mascot_system* s, const RECT& work, SIZE size) {
    stage(s, language_text_stage_renderer);
    if (!renderer_start(s->render, window, size.cx, size.cy, s->antialiasing_quality, s->antialiasing_size,
                        s->renderer))
        return "renderer";
    stage(s, language_text_stage_options_start);
    control_option(option_start_all, s);
    PostMessageW(window, WM_COMMAND, mascot_command_reset_function, 0);

    stage(s, language_text_stage_theme);
    if (!theme_load(s->theme_name, s)) return "theme";
    stage(s, language_text_stage_subwindows);
    place_companions(s, work, size);
    s->windows_placed = 1;
    return nullptr;
}

const char* load_character(HWND window, mascot_system* s) {
    if (!folder_is_valid(folder_character, s->character, s)) {
        mascot_message_box(window, 3, MB_OK, s);
        return "character folder";
    }
    stage(s, language_text_stage_model);
    character_load_model(s->character, s);
    COLORREF background = RGB(1, 1, 1);
    character_read_view(s->character, &background, s);
    renderer_see_through(s->render, window, background, s->translate);
    // A broken model or view: the user hears which file, and the start goes on
    // so that the character's talk and console still work.
    problem_show(window, s, 1109);

    stage(s, language_text_stage_engine);
    if (control_character(control_open, s)) control_character(control_start, s);
    stage(s, language_text_stage_complete);
    return nullptr;
}

// Everything is loaded: the timers start, the character greets and appears.
void show_character(HWND window, mascot_system* s) {
    if (s->control_window_shown) {
        ShowWindow(s->control_window, SW_SHOWNOACTIVATE);
        UpdateWindow(s->control_window);
    }
    timer_control(timers_start_all, window, s);
    if (s->model) character_play_list("everyday", s);
    notice_send(s, "START", "");

    InvalidateRect(window, nullptr, FALSE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    s->standby = 0;
    if (s->topmost) {
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Not brought to the foreground: a start with Windows must not take the
    // keyboard from what the user is already doing.
    // The talk window (the greeting may already be showing) stays in front of the character.
    if (s->talk_window && IsWindowVisible(s->talk_window))
        SetWindowPos(s->talk_window, s->topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

LRESULT mascot_initialise(HWND window, mascot_system* s) {
    s->status_window = status_window_create(9, s);
    if (!s->status_window) MASCOT_REPORT("The status window could not be made");

    const char* failed = load_language_and_options(s);
    if (failed) return abandon(window, s, failed);
    RECT work = work_area();
    stage(s, language_text_stage_main_window);
    SIZE size = mascot_size_of(s->mascot_size);
    place_mascot_window(s, work, size);
    if ((failed = start_renderer_and_theme(window, s, work, size))) return abandon(window, s, failed);
    if ((failed = load_character(window, s))) return abandon(window, s, failed);
    show_character(window, s);
    return 0;
}

namespace {

// The character leaves the screen at once; what it would still do stops.
void hide_and_stop(HWND window, mascot_system* s) {
    talk_finish(s, talk_status_break);
    s->standby = 1;
    ShowWindow(window, SW_HIDE);
    if (s->control_window && IsWindowVisible(s->control_window)) ShowWindow(s->control_window, SW_HIDE);
    if (s->talk_window && IsWindowVisible(s->talk_window)) ShowWindow(s->talk_window, SW_HIDE);
    timer_control(timers_stop_all, window, s);
    if (s->function) {
        s->function->selected = {};
        function_list_clear(*s->function);
    }
}

// A start that ended before the windows were placed leaves the settings as
// they were read: the windows never stood where they are now.
void remember_places(HWND window, mascot_system* s) {
    RECT r;
    if (s->windows_placed && GetWindowRect(window, &r)) s->mascot_x = (r.left + r.right) / 2;
    if (s->windows_placed && s->control_window && GetWindowRect(s->control_window, &r)) {
        s->control_x = r.left;
        s->control_y = r.top;
        s->control_width = r.right - r.left;
    }
    if (s->windows_placed && s->status_window && GetWindowRect(s->status_window, &r)) {
        s->status_x = r.left;
        s->status_y = r.top;
    }
}

// The engine, the character's usage record, the option programs (which save
// the settings), the renderer and the pictures, in that order.
void release_parts(mascot_system* s) {
    if (s->engine) {
        control_character(control_stop, s);
        control_character(control_close, s);
    }
    if (s->model) {
        character_record(record_count, s->character, s);
        character_record(record_time, s->character, s);
        character_record(record_latest_date, s->character, s);
    }
    character_release_model(s);
    control_option(option_stop_all, s);
    renderer_end(s->render);
    control_option(option_save_release, s);
    theme_release_images(&s->theme);
}

}  // namespace

LRESULT mascot_finalise(HWND window, mascot_system* s) {
    hide_and_stop(window, s);
    remember_places(window, s);
    release_parts(s);
    status_window_close(s->status_window);
    s->status_window = nullptr;
    DestroyWindow(window);
    return 0;
}
