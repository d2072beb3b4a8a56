// Notices: the host's own events and the ones plug-ins hand it, sent to every
// place in turn (enabled options in the user's order, the character engine,
// the host itself).
#include "mascot_gicp_notice.h"

#include <string>

#include "mascot_control_option.h"
#include "mascot_gicp.h"
#include "nivoapi_xml.h"

// information and parameter are inserted without escaping. The host's own place is the master, so
// receivers see the host as the sender.
int notice_send(mascot_system* s, const char* information, const char* parameter, const char* data,
                const char* userdata, bool to_character) {
    std::string event =
        std::string("<information>") + information + "</information><parameter>" + parameter + "</parameter>";
    return notice_broadcast(s, GICP_PLACE_MASCOT, event.c_str(), data, userdata, to_character);
}

// One incantation is built and sent as NOTICE EXECUTION in a fixed order: each option identity in
// turn, then the character engine unless to_character is false, then the host itself last. Null
// data or userdata become empty elements. With a null s no option is addressed, but the character
// and the host still are.
int notice_broadcast(mascot_system* s, const char* master, const char* event, const char* data, const char* userdata,
                     bool to_character) {
    std::string incantation = std::string("<event>") + event + "</event><data>" + (data ? data : "") +
                              "</data><userdata>" + (userdata ? userdata : "") + "</userdata>";
    const char* witchcraft = "<class>NOTICE</class><order>EXECUTION</order>";
    if (s) {
        for (const std::string& identity : control_option_identities(s)) {
            // Each option is addressed by its identity, which route_plugin maps back to that
            // option's module.
            std::string follower = "<place>OPTION</place><detail><name>" + identity + "</name></detail>";
            gicp_send(master, follower.c_str(), witchcraft, incantation.c_str());
        }
    }
    if (to_character) gicp_send(master, GICP_PLACE_CHARACTER, witchcraft, incantation.c_str());
    gicp_send(master, GICP_PLACE_MASCOT, witchcraft, incantation.c_str());
    // The result is 1 whatever each gicp_send returned.
    return 1;
}

int notice_request(mascot_system* s, char** buffer, int* size) {
    // Standby refuses the request before it is parsed. The event is required. Missing data or
    // userdata become empty.
    if (s->standby) return gicp_reply_result(gicp_standby, buffer, size);
    xml_range master;
    std::string event, data, userdata;
    if (!xml_range_bind(&master, *buffer) || !xml_range_narrow(&master, "<master>", "</master>") ||
        !gicp_request_element(*buffer, "event", event)) {
        MASCOT_REPORT("NOTICE REQUEST: master or event missing");
        return gicp_reply_result(gicp_error, buffer, size);
    }
    // The sender is the raw inner text of <master>, passed on as the broadcast's master so
    // receivers see the original requester rather than the host. If that requester is itself an
    // option, it is addressed too.
    std::string sender(master.begin, static_cast<std::size_t>(xml_range_length(&master)));
    gicp_request_element(*buffer, "data", data);
    gicp_request_element(*buffer, "userdata", userdata);
    int sent = notice_broadcast(s, sender.c_str(), event.c_str(), data.c_str(), userdata.c_str());
    return gicp_reply_result(sent ? gicp_ok : gicp_error, buffer, size);
}
