// The talk window, and the theme's nine-slice background it shares with the
// control window.
#pragma once

#include <windows.h>

struct mascot_theme;

LRESULT CALLBACK talk_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
void talk_window_place(HWND talk, const RECT& mascot_rect);
// Paints the theme's nine-slice background; returns how many pieces it drew
// (bounded by the window's size over a minimum tile, whatever the theme says).
int theme_background_draw(HDC dc, const mascot_theme& theme, double f, int width, int height);
