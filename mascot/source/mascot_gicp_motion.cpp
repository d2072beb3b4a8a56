// MOTION requests: a plug-in starts one of the character's motion lists.
#include "mascot_gicp_motion.h"

#include <string>

#include "mascot_character.h"
#include "mascot_gicp.h"

int motion_execution(mascot_system* s, char** buffer, int* size) {
    if (s->script_playing) return gicp_reply_result(gicp_conflict, buffer, size);
    std::string motion;
    if (!gicp_request_element(*buffer, "motion", motion)) return gicp_reply_result(gicp_bad_request, buffer, size);
    if (s->model) character_play_list(motion.c_str(), s);  // an unknown list is not refused
    return gicp_reply_result(gicp_ok, buffer, size);
}
