// RESOURCE: a device (CPU, MEMORY) is busy.
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

// The device name, up to 255 bytes, is both the script attribute (weight 3.0) and part of the
// prompt, with priority 3 in both modes.
int sorvik_notice_resource(const xml_range& incantation) {
    std::string device;
    if (!sorvik_data_text(incantation, "device", device)) return gicp_bad_request;
    std::string prompt = sorvik_format(1023, "%s The high-usage resource is %s.",
                                       sorvik_event_text_utf8(sorvik_event_resource).c_str(), device.c_str());
    return sorvik_answer_event({"RESOURCE", 3, 3, {{device, 3.0}}, nullptr, prompt});
}
