// The mascot window's initialisation (message 1029) and finalisation (message
// 1030): everything the program loads at start and releases at the end.
#pragma once

#include <windows.h>

struct mascot_system;

LRESULT mascot_initialise(HWND window, mascot_system* s);
LRESULT mascot_finalise(HWND window, mascot_system* s);
