// The settings dialog: a modal dialog with a tree of pages on the left, one
// child dialog per page on the right, every text from the language file.
//
// The page modules share the helpers below: the page record (window data of
// each page), the texts and tooltips of a page's controls, the trackbar
// read-outs and the rule that a trackbar's value is stored on release.
//
// Threads: user-interface thread only (the dialog runs modally on it).
#pragma once

#include <windows.h>

#include <string>

#include "mascot_language_text.h"
#include "mascot_system.h"

// Opens the dialog at a page (1 to 17) unless one is already open; returns when
// it closes.  Returns 1 when it was shown, 0 when one was open or it failed.
int settings_open(HWND owner, int page, mascot_system* system);
// Ends the dialog when it is open.
int settings_close(mascot_system* system);
// The dialog the user opened stays above the program's own topmost windows
// (the character, the console, the talk window) while it is open: called
// whenever one of them has come to the top.
void settings_keep_in_front(const mascot_system* system);
// A message box with text number of group 16386 and the caption "Nivo Mascot".
int settings_message(HWND owner, int number, UINT type, const mascot_system* system);

// Commands and messages the dialog and its pages understand.
enum settings_message_number : UINT {
    settings_command_apply_language = 256,   // WM_COMMAND to the dialog
    settings_message_relabel = WM_APP + 40,  // to a page: wParam = the new font
    settings_message_leaving = WM_APP + 41,  // to a page when another is shown or the dialog ends
    settings_message_showing = WM_APP + 42,  // to a page when it is shown
};

// The page record, kept as each page's window data.
struct sheet_page {
    SIZE size;
    HWND tooltip;
    mascot_system* system;
    void* data;  // the page's own record
    int group;   // its language group (0: the template's own texts)
};

// A control whose text comes from the language: its number, and the number
// whose text it shows (0: its own).
struct sheet_text {
    int control;
    int text_of;
};

// Page helpers.  sheet_page_begin makes the record and the tooltip window
// (call it from WM_INITDIALOG, lParam is mascot_system); sheet_page_end
// releases them (WM_DESTROY).
sheet_page* sheet_page_begin(HWND page, LPARAM system, int group);
sheet_page* sheet_page_of(HWND page);
void sheet_page_end(HWND page);
// Sets the font on every control and the texts and tooltips of the table.
void sheet_page_relabel(HWND page, HFONT font, const sheet_text* texts, int count);
// A language text as UTF-16 ("" when missing text gives no number either).
std::wstring sheet_language_text(int group, int number, const mascot_system* system);
// Texts of the settings dialog's own group (16386, language_text numbers) set
// on a window's controls; control 0 is the window's own title.
struct sheet_own_text {
    int control;
    int number;
};
void sheet_set_own_texts(HWND window, const sheet_own_text* texts, int count, const mascot_system* system);
// The read-out of a trackbar: part index of the comma-separated language text
// of list_control (nothing when the index is beyond the parts).
void sheet_readout(HWND page, int readout, int list_control, int index);
std::wstring sheet_readout_part(const std::wstring& list, int index);
// Inserts or renames a list view's columns from a comma-separated language
// text; a part the text lacks takes its fallback.
void sheet_list_columns(HWND list, const std::wstring& captions, const int* widths, const wchar_t* const* fallback,
                        int count);
// Trackbar notifications: the position, and whether it is the release
// (thumb released or a keyboard or page step ended) at which values are stored.
struct sheet_track_event {
    HWND trackbar;
    int control;
    int position;
    bool release;
};
sheet_track_event sheet_track(WPARAM w, LPARAM l);
void sheet_set_track(HWND page, int control, int low, int high, int position);
bool sheet_checked(HWND page, int control);
void sheet_set_check(HWND page, int control, int on);
void sheet_enable(HWND page, const int* controls, int count, bool on);
// Text of a control as UTF-8 / in the active code page.
std::string sheet_control_utf8(HWND control);

// Page procedures, one module each.
INT_PTR CALLBACK sheet_system1a_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system1b_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system2_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system3_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system7a_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system7b_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_system9_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_character1_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_character1a_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_theme1_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_option_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_version1_procedure(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK sheet_more_procedure(HWND, UINT, WPARAM, LPARAM);
