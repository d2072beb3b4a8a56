// The status window: a floating list of short status lines with a spinner.
//
// Threads: the window and its list belong to the status thread, which this
// module starts and ends.  Other threads add lines by sending messages to the
// list (the system carries them over to the status thread and the sender waits
// until the line is in).  The module keeps its own record (the thread, the
// window, the text colour, the spinner): the one piece of host state outside
// mascot_system, because the status thread and the status export use it.
#pragma once

#include <windows.h>

#include "mascot_language_text.h"
#include "mascot_system.h"

HWND status_window_create(int kind, mascot_system* system);
void status_window_add(HWND window, const char* utf8);
// A stage line of the start-up or the character change: the language text of
// group 16385 with that number (language_text_stage_...), in the status window
// when there is one.
void status_window_add_stage(const mascot_system* system, int number);
void status_window_close(HWND window);
// STATUSWINDOW switched: the window shows while it has lines, or hides.
void status_window_show(HWND window, bool on);
// Draws a spinner frame ("...\\") as the window does, at a DPI factor.
void status_window_draw_spinner(HDC dc, const RECT& area, const wchar_t* frame, double factor, COLORREF colour);
// A new text colour (TEXTCOLOR), repainted at once.
void status_window_set_color(HWND window, COLORREF color);
// The status window, for the host's status export (none before start-up or after exit).
HWND mascot_status_window();
// Lines now in the window (for tests).
int status_window_line_count(HWND window);
