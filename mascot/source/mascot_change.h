// Switching the character (kind folder_character) or the theme (kind
// folder_theme, mascot_character.h) while the program runs.
#pragma once

#include <windows.h>

#include "mascot_system.h"

int mascot_change(int kind, HWND parent, const char* name, mascot_system* system);
