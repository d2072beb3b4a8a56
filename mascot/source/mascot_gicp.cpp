// Routing by the follower's place.  CHARACTER goes to the engine's own
// communication entry; everything else is answered here.  (The host's classes
// TALK, FUNCTION, NOTICE, SYSTEM and MOTION, the option programs and the GICP
// log come with the dispatcher; until then the host answers NOTSUPPORTED and a
// missing engine NOTEXIST.)
#include "mascot_gicp.h"

#include <cstring>
#include <string>

#include "mascot_control_character.h"
#include "mascot_system.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace {

void reply_with(char** buffer, int* size, const char* result) {
    std::string incantation = std::string("<result>") + result + "</result>";
    if (*buffer) gicp_free(*buffer, MASCOT_UNIT, __FILE__, __LINE__);
    *buffer = gicp_build_reply(incantation.c_str(), size, MASCOT_UNIT, __FILE__, __LINE__);
}

}  // namespace

int gicp_host_communication(char** buffer, int* size) {
    if (!buffer || !size || !*buffer || *size <= 0) return 0;
    xml_range place;
    if (!xml_range_bind(&place, *buffer) || !xml_range_narrow(&place, "<follower>", "</follower>") ||
        !xml_range_narrow(&place, "<place>", "</place>")) {
        reply_with(buffer, size, "BADREQUEST");
        return 1;
    }
    if (xml_range_equals(&place, "CHARACTER")) {
        gicp_communication_entry engine = mascot ? control_character_entry(mascot) : nullptr;
        if (!engine) {
            reply_with(buffer, size, "NOTEXIST");
            return 1;
        }
        return engine(buffer, size);
    }
    reply_with(buffer, size, "NOTSUPPORTED");
    return 1;
}

void notice_send(const char* parameter, const char* data) {
    std::string incantation = std::string("<event><information>NOTICE</information><parameter>") + parameter +
                              "</parameter></event><data>" + data + "</data><userdata></userdata>";
    gicp_send(GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, "<class>NOTICE</class><order>EXECUTION</order>",
              incantation.c_str());
}
