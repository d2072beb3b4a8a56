// The input line of the control window: typed text either picks an order of
// the FUNCTION class and then a parameter of it, or is talk to the character.
// While the user types, the candidates that begin with the text are offered in
// the list window (type-ahead); nothing typed is ever taken away: a row is
// taken by an F-key or a click, and Enter sends the line as it shows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

struct mascot_system;

// The rich edit child (id 3) of the control window; its key handling is ours.
HWND input_line_create(HWND control, mascot_system* s);
// Sets the input line's character format again after the console's DPI changed.
void input_line_rescale(HWND input, mascot_system* s);
// The line's text as UTF-8 (up to 255 characters).
std::string input_line_text(HWND input);
// UTF-8 as UTF-16 for the wide calls.
std::wstring utf8_to_wstring(const std::string& utf8);
// Replaces the line's text (UTF-8) and puts the caret at its end.
void input_line_set_text(HWND input, const std::string& text);

// Flags the candidates the text matches and offers them in the list window.
int input_line_change(const char* text, mascot_system* s);
// Takes a candidate (a list row): picks the order, or executes the selected
// order with the parameter.
int input_line_take(std::size_t index, mascot_system* s);
// Executes the selected order with the parameter.
int input_line_execute(const char* param, mascot_system* s);

// The mascot window's commands for the input line.
void input_line_notification(mascot_system* s, int code);  // command 3
void input_line_send(mascot_system* s);                    // command 4
void input_line_reset(mascot_system* s);                   // command 4109
