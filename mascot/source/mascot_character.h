// Character and theme folders: checks, summaries and pictures (kind 1 =
// character folder, 2 = theme folder), the current character's model and view,
// and its usage record.
#pragma once

#include <cstddef>

#include <windows.h>

#include "mascot_system.h"

enum folder_kind { folder_character = 1, folder_theme = 2 };

bool folder_is_valid(int kind, const char* name, const mascot_system* system);
bool folder_differs_from_current(int kind, const char* name, const mascot_system* system);
int folder_get_summary(int kind, const char* name, char* title, char* craftsman, char* comment,
                       const mascot_system* system);
HBITMAP folder_get_picture(int kind, int which, const char* name, const mascot_system* system);
// The listable folders (valid, with an icon) into a list view (module mascot_character_charlist).
int folder_list(int kind, HWND list, const mascot_system* system);
int folder_list_get_selected(HWND list, char* buffer, std::size_t size);
int folder_list_select(HWND list, const char* name);

int character_load_model(const char* name, mascot_system* system);
int character_release_model(mascot_system* system);
int character_play_list(const char* name, mascot_system* system);
int character_read_view(const char* name, COLORREF* background, mascot_system* system);

enum character_record_kind { record_count = 1, record_time = 2, record_latest_date = 3 };
int character_record(int kind, const char* name, const mascot_system* system);
