// The host's GICP entry and the replies its handlers build.
//
// Threads: every exchange runs on the user-interface thread.  A plug-in that
// calls the host from a thread of its own (the engine's external worker) is
// carried over to the user-interface thread by mascot_export, so the
// dispatcher, the talk state and the windows are only ever touched there.
#pragma once

#include <string>

#include "mascot_system.h"

// The dispatcher with its entry checks (module mascot_gicp_main).
int gicp_host_communication(mascot_system* s, char** buffer, int* size);

// Reply builders (module mascot_gicp_common): the request is released and the
// reply, allocated with the host's allocator, left in its place.  A result is a
// gicp_status (nivoapi_gicp.h); a reply with userdata carries only the results
// with a status code, ERROR standing for the host's refusals.
int gicp_reply_result(int kind, char** buffer, int* size);
int gicp_reply_userdata(int kind, char** buffer, int* size, const char* userdata);
int gicp_reply_incantation(const std::string& incantation, char** buffer, int* size, int extra = 2);
// An element's content inside the request's incantation ("" when missing).
bool gicp_request_element(const char* request, const char* name, std::string& value);
