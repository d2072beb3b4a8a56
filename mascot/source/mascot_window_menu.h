// The owner-drawn popup menu with its picture band on the left.
#pragma once

#include <windows.h>

#include "mascot_system.h"

struct menu_item {
    std::int16_t kind;  // 1 text item, 2 separator
    std::int32_t command;
    char* text;  // UTF-8, 256 bytes, owned; none for separators
};

// Opens the menu at a screen point (the pointer's position when none is given).
int popup_menu_show(HWND window, mascot_system* system, const POINT* at = nullptr);
// The menu as it opens now (the caller releases it with popup_menu_release).
HMENU popup_menu_build(mascot_system* system);
void popup_menu_release(HMENU menu);
void menu_item_measure(MEASUREITEMSTRUCT* measure, mascot_system* system);
void menu_item_draw(const DRAWITEMSTRUCT* draw, mascot_system* system);
