// Switching the character (kind 1) or the theme (kind 2) while the program runs.
#pragma once

#include <windows.h>

#include "mascot_system.h"

int mascot_change(int kind, HWND parent, const char* name, mascot_system* system);
