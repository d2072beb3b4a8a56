// A language file's text (module mascot_language_text): texts by group and
// number.  No windows.h: built natively as well.
#pragma once

#include <cstddef>

enum language_group {
    language_group_labels = 4097,
    language_group_menu_main = 8193,
    language_group_menu_information = 8194,
    language_group_dialog_main = 16385,
    language_group_dialog_sheet = 16386,
};

// The item number under which a sheet control's text is stored.
int language_sheet_item(int control);
// The text of that group and number in a language file's text, "\n" written
// as a line break, into buffer: 1 when found and it fits; otherwise 0 and the
// buffer holds the number.
int language_text_find(const char* text, int group, int number, char* buffer, std::size_t size);
