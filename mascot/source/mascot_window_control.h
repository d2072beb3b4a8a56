// The control window (the console bar beside the character: menu button,
// prompt box, input line, OK button) and the list window of candidates that
// opens under the input line while the user types.
#pragma once

#include <windows.h>

struct mascot_system;

enum control_child { control_child_menu = 1, control_child_prompt = 2, control_child_input = 3, control_child_ok = 4 };

LRESULT CALLBACK control_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT CALLBACK list_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

// The height the theme asks for.
int control_window_height(mascot_system* s);
// Places the four children and gives the list window the input line's width.
void control_window_layout(HWND control);
HWND control_child_window(mascot_system* s, int id);

// Refills the list window with the flagged candidates; shown when count > 0.
void candidate_list_show(int count, mascot_system* s);
// Escape, Up, F1 to F12 passed on by the mascot window (command 4106).
void candidate_list_key(mascot_system* s, int key);
// The number of rows the list shows (0 when hidden), for the tests.
HWND candidate_list_window(const mascot_system* s);
