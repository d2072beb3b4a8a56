// The talk script: a line the host was asked to say, stepped by the timers of
// the talk window (mascot_script_timer), which it tells of every step.
#pragma once

#include <windows.h>

#include <string>

#include "mascot_talk_text.h"

struct mascot_talk_request;

// The text, its stepping and state (talk_text, module mascot_talk_text) and
// the window told of each step.
struct mascot_talk_script : talk_text {
    mascot_talk_request* request;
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
