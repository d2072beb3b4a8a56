// The TALK class: one line played at a time, priorities deciding whether a new
// request may cut in, and TALK notices when a line starts, is clicked and ends.
#pragma once

#include <string>

struct mascot_system;

struct mascot_talk_request {
    int priority;  // 1 WIFE, 2 DAUGHTER, 3 ME
    std::string master;
    std::string userdata;
};

// The longest talk line (bytes of script) the host accepts; longer requests
// get BADREQUEST.
inline constexpr std::size_t talk_line_limit = 4096;
// How many talks a request may break in a row (each FINISH may be answered by
// a new TALK) before it gives up with a conflict.
inline constexpr int talk_cut_in_rounds = 4;

enum talk_status { talk_status_none = 0, talk_status_completion = 1, talk_status_break = 2 };

int talk_execution(mascot_system* s, char** buffer, int* size);
int talk_break(mascot_system* s, char** buffer, int* size);
int talk_finish(mascot_system* s, int status);
int talk_click(mascot_system* s);
// How many talks have started since the program began (tells whether a notice made the character speak).
unsigned long talks_started(const mascot_system* s);
