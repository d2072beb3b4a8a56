// The TALK class: one line played at a time, priorities deciding whether a new
// request may cut in, and TALK notices when a line starts, is clicked and ends.
#pragma once

#include <string>

struct mascot_talk_request {
    int priority;  // 1 WIFE, 2 DAUGHTER, 3 ME
    std::string master;
    std::string userdata;
};

enum talk_status { talk_status_none = 0, talk_status_completion = 1, talk_status_break = 2 };

int talk_execution(char** buffer, int* size);
int talk_break(char** buffer, int* size);
int talk_finish(int status);
int talk_click();
// How many talks have started since the program began (tells whether a notice made the character speak).
unsigned long talks_started();
