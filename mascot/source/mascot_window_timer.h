// The mascot window's timers and the rules behind their notices.
#pragma once

#include <windows.h>

#include <string>

struct mascot_system;
struct timer_part;

// Kinds of timer_control: start all six, stop all six, or (kind 17) set the
// three talk script timers again from DMTIME, SMTIME and EMTIME (the settings
// dialog calls it after the talk speed changed; the playing talk goes on at
// the new pace).
enum timer_kind { timers_start_all = 1, timers_stop_all = 2, timer_script_restart = 17 };
int timer_control(int kind, HWND window, mascot_system* s);
bool timer_tick(HWND window, mascot_system* s, UINT_PTR id);

// The rules behind the timers' notices, with their readings passed in.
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
int screen_saver_step(timer_part& timers, bool running, DWORD now);
