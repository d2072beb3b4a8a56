// The TALK and SYSTEM requests the engine sends to the host.  TALK EXECUTION
// is also sent from the external worker's thread; it shares nothing with the
// handlers but the host callbacks.
#include <cstring>
#include <string>

#include "nivoapi_gicp.h"
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_engine.h"

namespace {

bool narrow(xml_range& range, const char* name) {
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    return xml_range_narrow(&range, open.c_str(), close.c_str()) != 0;
}

}  // namespace

const char* sorvik_priority_text(int priority) { return priority == 1 ? "WIFE" : priority == 2 ? "DAUGHTER" : "ME"; }

int sorvik_send_talk(const char* line, const char* information, const char* parameter, const char* extra,
                     int priority) {
    std::string userdata = std::string("<event><information>") + information + "</information><parameter>" + parameter +
                           "</parameter></event>" + (extra ? extra : "");
    // The line goes into the envelope escaped, as all text inside envelopes;
    // the host undoes it.  A "<" in a generator's answer would otherwise end
    // the script element early.
    std::string incantation = std::string("<priority>") + sorvik_priority_text(priority) + "</priority><script>" +
                              xml_text_escape(line) + "</script><userdata>" + userdata + "</userdata>";
    return gicp_send(GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT, "<class>TALK</class><order>EXECUTION</order>",
                     incantation.c_str());
}

bool sorvik_send_talk_break() {
    int needed = gicp_format(nullptr, 0, GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT,
                             "<class>TALK</class><order>BREAK</order>", "<userdata></userdata>");
    int size = needed + 1;
    char* buffer = needed > 0 ? gicp_malloc(size, SORVIK_UNIT, __FILE__, __LINE__) : nullptr;
    if (!buffer) return false;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    gicp_format(buffer, size, GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT, "<class>TALK</class><order>BREAK</order>",
                "<userdata></userdata>");
    gicp_communicate(&buffer, &size);
    bool ok = false;
    xml_range incantation;
    if (buffer && xml_range_bind(&incantation, buffer) && narrow(incantation, "incantation")) {
        xml_range status = incantation, script = incantation;
        if (narrow(status, "status")) ok = xml_range_equals(&status, "HALT") || narrow(script, "script");
    }
    if (buffer) gicp_free(buffer, SORVIK_UNIT, __FILE__, __LINE__);
    return ok;
}

void sorvik_send_system_exit() {
    gicp_send(GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT, "<class>SYSTEM</class><order>EXIT</order>", "");
}
