// The mascot window's mouse input: clicks on labelled areas, stroking,
// dragging along the bottom of the work area, staying on top, dropped files.
#pragma once

#include <windows.h>
#include <shellapi.h>

struct mascot_system;

void mascot_click(HWND window, mascot_system* s, POINT point, int button);
void mascot_mouse_move(HWND window, mascot_system* s, POINT point, WPARAM keys);
void mascot_keep_to_bottom(mascot_system* s, WINDOWPOS* pos);
void mascot_stay_on_top(HWND window, mascot_system* s, const WINDOWPOS* pos);
void mascot_drop_files(mascot_system* s, HDROP drop);
