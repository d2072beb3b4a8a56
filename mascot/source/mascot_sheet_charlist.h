// The folder picker of the character and theme pages: a horizontal strip of
// folder icons between two arrow buttons, and the preview of the selected
// folder (its picture and its summary).  Both pages share the page logic too:
// they differ only in the folder kind, the control numbers and the messages.
#pragma once

#include <windows.h>

#include <string>

#include "mascot_system.h"

// Turns the area control into a strip listing the folders of the kind (1
// characters, 2 themes).  The strip tells its parent with WM_COMMAND: code 1
// when an entry was clicked, 2 on a right click.
HWND folder_strip_create(HWND page, int area, int kind, HINSTANCE instance);
bool folder_strip_select(HWND strip, const char* name);
std::string folder_strip_selected(HWND strip);
int folder_strip_count(HWND strip);

// The choice page behind pages 9 and 12.
struct folder_choice {
    int kind;
    int strip, preview, change;   // control numbers
    int not_valid, same, failed;  // message numbers
};
INT_PTR folder_choice_procedure(const folder_choice& choice, HWND page, UINT message, WPARAM w, LPARAM l);
