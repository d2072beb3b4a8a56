// A fullscreen program in front of the character (a game, a video, a
// presentation).  With the FULLSCREEN setting at its default the character
// and its talk window step aside, hidden and not drawn, until the program
// leaves the front; with "stay on top" they stay.  Either way the host never
// re-asserts its topmost place while such a program has the focus.
//
// Threads: the user-interface thread (the mascot window's second timer).
#pragma once

#include <windows.h>

struct mascot_system;

// Values of CONFIG/FULLSCREEN.
enum fullscreen_choice { fullscreen_step_aside = 0, fullscreen_stay_on_top = 1 };

// True when the window is a visible program window whose rectangle covers
// the whole of the monitor it is on (the desktop and the shell's own windows
// are not programs).
bool window_covers_its_monitor(HWND window);
// The foreground window when it is fullscreen on the monitor of the given
// window and belongs to another program; otherwise none.
HWND fullscreen_program_in_front(HWND mascot_window);
// Once a tick: hides or shows the character's windows as the foreground
// program comes and goes (a hidden character draws no frames).
void fullscreen_follow(mascot_system* s);
