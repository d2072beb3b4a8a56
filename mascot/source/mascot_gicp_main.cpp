// The dispatcher behind the host's communication export: entry checks, the
// gicp.log hooks, and routing by the follower's place.
#include <cstring>

#include "mascot_data_folder.h"
#include "mascot_control_character.h"
#include "mascot_control_option.h"
#include "mascot_gicp.h"
#include "mascot_gicp_log.h"
#include "mascot_gicp_mascot.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// The CHARACTER place is served by the engine module. An OPTION is found by the identity in
// <follower><name>, up to 255 bytes. If no module is found, the reply is NOTEXIST. If the module
// has no "communication" export, the reply is ERROR. Otherwise that export gets buffer and size
// directly, so the plug-in writes the reply itself.
int route_plugin(mascot_system* s, bool character, char** buffer, int* size) {
    HMODULE library = nullptr;
    if (character) {
        library = s->engine;
    } else {
        xml_range name;
        char identity[256] = {};
        if (xml_range_bind(&name, *buffer) && xml_range_narrow(&name, "<follower>", "</follower>") &&
            xml_range_narrow(&name, "<name>", "</name>") && xml_range_copy(&name, identity, sizeof identity))
            library = control_option_library(s, identity);
    }
    if (!library) return gicp_reply_result(gicp_not_exist, buffer, size);
    auto entry =
        reinterpret_cast<gicp_communication_entry>(reinterpret_cast<void*>(GetProcAddress(library, "communication")));
    if (!entry) return gicp_reply_result(gicp_error, buffer, size);
    return entry(buffer, size);
}

// log_open pairs each kind-1 log entry (the request, with a timestamp) with one kind-3 entry (the
// reply and its outcome).
int dispatch(mascot_system* s, char** buffer, int* size) {
    bool logging = s->gicp_log;
    if (logging && !s->gicp.log_open) {
        s->gicp.log_open = true;
        // Logged before any handler runs, because handlers overwrite *buffer with their reply.
        gicp_log_write(data_folder_of(s), 1, *buffer, false);
    }
    int result = 0;
    xml_range place;
    // A request without <follower><place> is logged and left unanswered with result 0.
    if (!xml_range_bind(&place, *buffer) || !xml_range_narrow(&place, "<follower>", "</follower>") ||
        !xml_range_narrow(&place, "<place>", "</place>")) {
        MASCOT_LOG("There is no follower in the GICP message.");
    } else if (xml_range_equals(&place, "MASCOT")) {
        result = gicp_mascot(s, buffer, size);
    } else if (xml_range_equals(&place, "CHARACTER")) {
        result = route_plugin(s, true, buffer, size);
    } else if (xml_range_equals(&place, "OPTION")) {
        result = route_plugin(s, false, buffer, size);
    }
    // NETWORK, SOMEONE and unknown places are not delivered: result 0, request left in place.
    if (logging && s->gicp.log_open) {
        // By now *buffer holds the handler's reply, and a nonzero result is logged as TRUE.
        gicp_log_write(data_folder_of(s), 3, *buffer ? *buffer : "", result != 0);
        s->gicp.log_open = false;
    }
    return result;
}

}  // namespace

// The same checks run before and after dispatch, because a handler or plug-in may replace *buffer.
// A null or empty reply returns 0 whatever the handler returned. A null s is refused silently,
// without a log line.
int gicp_host_communication(mascot_system* s, char** buffer, int* size) {
    if (!buffer || !size || !*buffer) {
        MASCOT_LOG("There is incompleteness in GICP's parameter.");
        return 0;
    }
    if (!**buffer || *size == 0) {
        MASCOT_LOG("There is wrong value in GICP.");
        return 0;
    }
    if (!s) return 0;
    int result = dispatch(s, buffer, size);
    if (!*buffer) {
        MASCOT_LOG("There is incompleteness in GICP's parameter.");
        return 0;
    }
    if (!**buffer || *size == 0) {
        MASCOT_LOG("There is wrong value in GICP.");
        return 0;
    }
    return result;
}
