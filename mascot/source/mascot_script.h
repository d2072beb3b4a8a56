// The talk script: a line the host was asked to say, revealed one character
// per tick with its control sequences (\n line break, \e clear, \\ backslash,
// \m[list] motion, \d[data] script data, \w[n] wait), held, then faded out.
#pragma once

#include <windows.h>

#include <string>

struct mascot_talk_request;

enum talk_state { talk_finished = 1, talk_revealing = 2, talk_fading = 3, talk_holding = 4 };
enum talk_tick { tick_reveal = 1, tick_hold = 2, tick_fade = 8 };
enum talk_notification { notify_repaint = 1, notify_motion = 2, notify_finished = 3, notify_script_data = 6 };

// The longest single \w[n] wait in reveal ticks (a minute at the slowest
// pace); longer ones are cut to it.
inline constexpr int talk_wait_limit = 600;

struct mascot_talk_script {
    std::string text;      // UTF-8 as received
    mascot_talk_request* request;
    std::wstring display;  // revealed so far
    std::size_t cursor = 0;
    int state = talk_revealing;
    int wait = 0;
    int fade_level = 255;
    HWND notify_window;
    UINT notify_message;
};

mascot_talk_script* talk_script_create(const char* text, mascot_talk_request* request, HWND window, UINT message);
void talk_script_destroy(mascot_talk_script* script);
void talk_script_tick(int kind, mascot_talk_script* script);
// Interval in ms of each timer for a speed setting (DMTIME, SMTIME, EMTIME).
int talk_reveal_period(int setting);
int talk_hold_period(int setting);
int talk_fade_period(int setting);
