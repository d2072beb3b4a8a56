// NOTICE: the host's own events and the ones plug-ins hand it, sent to every
// place in turn (enabled options in the user's order, the character engine,
// the host itself).
#pragma once

#include "mascot_system.h"

// to_character false leaves the character engine out (it is answering the
// same thing through another message).
int notice_send(mascot_system* s, const char* information, const char* parameter, const char* data,
                const char* userdata, bool to_character = true);
int notice_broadcast(mascot_system* s, const char* master, const char* event, const char* data, const char* userdata,
                     bool to_character = true);
int notice_request(mascot_system* s, char** buffer, int* size);
// The host's own event (information NOTICE) with empty userdata.
inline int notice_send(mascot_system* s, const char* parameter, const char* data) {
    return notice_send(s, "NOTICE", parameter, data, "");
}
