// The engine's settings sheet: three property pages (settings, external
// engine, version) in Japanese for language 1041 and English otherwise.
// Changes reach sorvik_system when a page is applied and config.ini at the
// next tear-down.
//
// Threads: the host's user-interface thread, inside its configuration call.
#pragma once

#include <windows.h>

// Shows the sheet modally over the parent; 1 when it was shown.
int sorvik_sheet_show(HWND parent, WORD language);

// What the pages share: the language and a text in it.
bool sorvik_sheet_japanese();
const wchar_t* sorvik_sheet_text(const wchar_t* japanese, const wchar_t* english);

// The page procedures (modules sorvik_sheet_config, sorvik_sheet_external, sorvik_sheet_version).
INT_PTR CALLBACK sorvik_sheet_config_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sorvik_sheet_external_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sorvik_sheet_version_procedure(HWND, UINT, WPARAM, LPARAM);

// Applying the external page: the program must exist, the two exchange files
// must take the write-test line; a field that fails is emptied (and the user
// told).  The command line's line breaks become blanks.
struct sorvik_external_fields {
    char program[260];
    char command_line[260];
    char input_file[260];
    char output_file[260];
};
// Returns a bit set of the fields that failed: 1 program, 2 input, 4 output.
int sorvik_external_check(sorvik_external_fields* fields);
void sorvik_flatten_command_line(char* text);
