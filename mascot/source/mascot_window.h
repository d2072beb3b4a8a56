// The mascot window: the borderless layered window the character stands in,
// the host's hub for commands and private messages.
#pragma once

#include <windows.h>

LRESULT CALLBACK mascot_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
// The companion windows' procedures (their content comes with the talk and control windows).
LRESULT CALLBACK companion_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

// Initialisation (message 1029) and finalisation (message 1030), module mascot_window_load.
LRESULT mascot_initialise(HWND window);
LRESULT mascot_finalise(HWND window);

// Timers, module mascot_window_timer.
void timers_start(HWND window);
void timers_stop(HWND window);
