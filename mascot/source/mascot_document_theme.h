// Themes: the theme document's colours and positions, the three pictures,
// loading a theme and switching to another.
#pragma once

#include "mascot_system.h"

// A broken document or picture is noted in the record (mascot_problem.h).
int theme_read_document(mascot_theme* theme, const char* folder, mascot_system* system);
int theme_load_images(mascot_theme* theme, const char* folder, mascot_system* system);
void theme_release_images(mascot_theme* theme);
int theme_load(const char* name, mascot_system* system);
// mascot_change for folder_theme: switch the theme in use (module mascot_theme_change).
int theme_change(HWND parent, const char* name, mascot_system* system);
