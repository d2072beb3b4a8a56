// The mascot window: the borderless layered window the character stands in,
// the host's hub for commands and private messages.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

LRESULT CALLBACK mascot_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
// The talk window (module mascot_window_paint).
LRESULT CALLBACK talk_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
void talk_window_place(HWND talk, const RECT& mascot_rect);
// Shared with the control window: the theme's nine-slice background.
struct mascot_theme;
// Paints the theme's nine-slice background; returns how many pieces it drew
// (bounded by the window's size over a minimum tile, whatever the theme says).
int theme_background_draw(HDC dc, const mascot_theme& theme, double f, int width, int height);

// Menu "Exit": whether to close now, a while after the EXIT notice went out.
// No goodbye line started yet: wait up to exit_goodbye_wait_ms for one (an
// outside generator answers late).  A goodbye started: close once it ended.
// Never later than exit_longest_wait_ms.
inline constexpr DWORD exit_goodbye_wait_ms = 3000;
inline constexpr DWORD exit_longest_wait_ms = 20000;
bool exit_may_close(bool goodbye_started, bool talk_playing, DWORD waited_ms);

// Initialisation (message 1029) and finalisation (message 1030), module mascot_window_load.
struct mascot_system;
LRESULT mascot_initialise(HWND window, mascot_system* s);
LRESULT mascot_finalise(HWND window, mascot_system* s);

// Timers, module mascot_window_timer.  Kinds of timer_control: start all six,
// stop all six, or (kind 17) set the three talk script timers again from
// DMTIME, SMTIME and EMTIME (the settings dialog calls it after the talk speed
// changed; the playing talk goes on at the new pace).
struct mascot_system;
enum timer_kind { timers_start_all = 1, timers_stop_all = 2, timer_script_restart = 17 };
int timer_control(int kind, HWND window, mascot_system* s);
bool timer_tick(HWND window, mascot_system* s, UINT_PTR id);

// The rules behind the timers' notices, with their readings passed in.
struct mascot_system;
struct second_tick_readings {
    DWORD clock_ms = 0;  // the system clock (milliseconds since Windows started)
    bool cpu_known = false;
    int cpu_percent = 0;
    bool memory_known = false;
    double memory_used = 0, memory_total = 0;
};
struct second_tick_notice {
    const char* parameter = nullptr;  // none: no notice this tick
    std::string data;
};
second_tick_notice second_tick(mascot_system* s, const second_tick_readings& readings);
bool tweet_due(mascot_system* s);
// Minutes away when the screen saver has just stopped, else -1.
struct timer_part;
int screen_saver_step(timer_part& timers, bool running, DWORD now);

// Mouse input of the mascot window (module mascot_window_input).
struct mascot_system;
void mascot_click(HWND window, mascot_system* s, POINT point, int button);
void mascot_mouse_move(HWND window, mascot_system* s, POINT point, WPARAM keys);
void mascot_keep_to_bottom(mascot_system* s, WINDOWPOS* pos);
void mascot_stay_on_top(HWND window, mascot_system* s, const WINDOWPOS* pos);
void mascot_drop_files(mascot_system* s, HDROP drop);
