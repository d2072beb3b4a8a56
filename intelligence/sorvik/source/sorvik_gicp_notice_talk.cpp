// TALK notices about the line the host is playing.  After the goodbye line
// (event NOTICE EXIT) has been shown to its end, the engine ends the program.
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"

// START and SCRIPTDATA notices are simply acknowledged with OK; only a FINISH is looked into
// further.
int sorvik_notice_talk(const xml_range& incantation) {
    xml_range parameter = incantation;
    if (!xml_range_narrow(&parameter, "<event>", "</event>") ||
        !xml_range_narrow(&parameter, "<parameter>", "</parameter>"))
        return gicp_not_supported;
    if (xml_range_equals(&parameter, "START") || xml_range_equals(&parameter, "SCRIPTDATA")) return gicp_ok;
    if (!xml_range_equals(&parameter, "FINISH")) return gicp_not_supported;

    // A FINISH counts only when its data status is COMPLETION; any other status gives NOTSUPPORTED
    // and nothing is sent.
    xml_range status = incantation;
    if (!xml_range_narrow(&status, "<data>", "</data>") || !xml_range_narrow(&status, "<status>", "</status>") ||
        !xml_range_equals(&status, "COMPLETION"))
        return gicp_not_supported;
    // The userdata holds the event block sorvik_send_talk puts around every line, which tells
    // which request the finished line answered.
    xml_range event = incantation;
    if (!xml_range_narrow(&event, "<userdata>", "</userdata>") || !xml_range_narrow(&event, "<event>", "</event>"))
        return gicp_not_supported;
    xml_range information = event, talk_parameter = event;
    if (!xml_range_narrow(&information, "<information>", "</information>") ||
        !xml_range_narrow(&talk_parameter, "<parameter>", "</parameter>") || !xml_range_equals(&information, "NOTICE"))
        return gicp_not_supported;
    // Only a NOTICE EXIT line played to completion sends SYSTEM EXIT; a finished NOTICE TALK line
    // just gets OK.
    if (xml_range_equals(&talk_parameter, "EXIT")) {
        sorvik_send_system_exit();
        return gicp_ok;
    }
    return xml_range_equals(&talk_parameter, "TALK") ? gicp_ok : gicp_not_supported;
}
