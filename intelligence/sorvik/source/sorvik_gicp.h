// The engine's GICP entry: classifying a request, replying, and the three
// requests the engine sends to the host (TALK EXECUTION, TALK BREAK, SYSTEM EXIT).
#pragma once

#include <string>
#include <vector>

#include "nivoapi_gicp.h"
#include "sorvik_script.h"

// Answers one request in place; every handler below ends in a gicp_status,
// which becomes the reply's result (the four with a status code; anything
// else reads as ERROR).
int sorvik_gicp_dispatch(char** message, int* length);

// Priority number 1 "WIFE", 2 "DAUGHTER", anything else "ME".
const char* sorvik_priority_text(int priority);
int sorvik_send_talk(const char* line, const char* information, const char* parameter, const char* extra, int priority);
// Stops the line the character is saying; false when the reply cannot be read.
bool sorvik_send_talk_break();
void sorvik_send_system_exit();

// Handlers of the requests (NOTICE events: sorvik_notice.h).
struct xml_range;
int sorvik_notice_talk(const xml_range& incantation);
// FUNCTION GETFUNCTION: the reply's incantation text.
std::string sorvik_function_list(const xml_range& incantation);
int sorvik_function_execution(const xml_range& incantation);

// One event's answer: in script mode the line picker with the attributes (and
// replace list), in external mode the worker with the prompt.
struct sorvik_event_request {
    const char* parameter;
    int script_priority;
    int external_priority;
    std::vector<sorvik_attribute> attributes;
    const sorvik_replace_list* replace = nullptr;
    std::string prompt;  // UTF-8, used in external mode only
};
int sorvik_answer_event(const sorvik_event_request& request);
// An event text of the settings in UTF-8 (at most 256 bytes), the start of every prompt.
std::string sorvik_event_text_utf8(int event);
// printf into a std::string, cut to limit bytes.
std::string sorvik_format(std::size_t limit, const char* format, ...);
// A data element's text: false (BADREQUEST) when missing, empty or longer than limit bytes.
bool sorvik_data_text(const xml_range& incantation, const char* element, std::string& out, std::size_t limit = 255);
