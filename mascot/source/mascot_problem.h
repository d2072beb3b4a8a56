// A broken file the user must hear about: the first one noted during a start
// is shown in a message box (naming the file and saying why), and every one is
// written to error.log.
//
// Threads: user-interface thread only.
#pragma once

#include <windows.h>

#include <string>

#include "mascot_system.h"

// Why a file could not be used; each has a text of the language file's main
// dialog group (the English wording is built in for when that file is the
// broken one).
enum problem_reason {
    problem_missing = 1104,       // missing or unreadable
    problem_not_document = 1105,  // cut off, or an element it must have is missing (detail: the element)
    problem_not_picture = 1106,   // not a picture this program can read
    problem_bad_value = 1107,     // a value out of every sensible range (detail: the line)
    problem_not_model = 1108,     // not a model this program can read
    problem_not_motion = 1110,    // not a motion this program can read
};

// Notes a broken file: error.log at once, and the first one of the start is
// kept for problem_show.  detail may be empty.
void problem_note(mascot_system* system, const char* path, problem_reason reason, const char* detail);
// The text the message box shows: headline, file, reason (with its detail).
std::string problem_text(const mascot_system* system, int headline);
// Shows the noted problem (when there is one) with the headline text number
// 1103 (the start ends) or 1109 (the start goes on without that file), then
// forgets it.  Returns 1 when a box was shown.
int problem_show(HWND owner, mascot_system* system, int headline);
