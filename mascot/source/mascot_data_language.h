// Language files: choosing one by the system's locale, loading its interface
// font, and looking a text up by group and number (texts stay UTF-8).
#pragma once

#include <cstddef>

#include <windows.h>

#include "mascot_language_text.h"
#include "mascot_system.h"

int language_choose_default(char* buffer, std::size_t size, LCID locale, const char* program_folder);
int language_load(const char* file_name, mascot_system* system);
int language_get_text(int group, int number, char* buffer, std::size_t size, const mascot_system* system);
BYTE language_charset_of(const char* name);
// The interface font of the language file (its font name and charset) at a
// height in pixels, and that font's size (points, meant for 96 DPI) in pixels
// for a DPI factor.  The caller deletes the font.
HFONT interface_font(const mascot_system* system, int height, int weight, DWORD pitch_and_family);
int interface_font_height(const mascot_system* system, double factor);
// Message box with a text of group 16385 and the caption "Nivo Mascot".
int mascot_message_box(HWND owner, int number, UINT type, const mascot_system* system);
