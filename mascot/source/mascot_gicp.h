// The host's GICP entry and its handlers.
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

// The host's own classes (module mascot_gicp_mascot).
int gicp_mascot(mascot_system* s, char** buffer, int* size);

// NOTICE (module mascot_gicp_notice).
int notice_send(mascot_system* s, const char* information, const char* parameter, const char* data, const char* userdata);
int notice_broadcast(mascot_system* s, const char* master, const char* event, const char* data, const char* userdata);
int notice_request(mascot_system* s, char** buffer, int* size);
// The host's own event (information NOTICE) with empty userdata.
inline int notice_send(mascot_system* s, const char* parameter, const char* data) {
    return notice_send(s, "NOTICE", parameter, data, "");
}

// SYSTEM and MOTION (modules mascot_gicp_system, mascot_gicp_motion).
int system_getparam(mascot_system* s, char** buffer, int* size);
int system_setparam(mascot_system* s, char** buffer, int* size);
int system_exit(mascot_system* s, char** buffer, int* size);
int system_settext(mascot_system* s, char** buffer, int* size);
int motion_execution(mascot_system* s, char** buffer, int* size);

// gicp.log (module mascot_gicp_log).
int gicp_log_start(const char* program_folder);
int gicp_log_write(const char* program_folder, int kind, const char* text, bool result);
