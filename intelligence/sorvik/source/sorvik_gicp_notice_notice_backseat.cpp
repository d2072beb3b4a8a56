// BACKSEAT: the user came back after <minute> minutes away.
#include <cstdlib>

#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

// Away-time bands: under 5 minutes is SHORT, 5 to 59 is MIDDLE, and 60 or more is LONG, so 30
// minutes gives MIDDLE.
const char* sorvik_backseat_length(int minutes) { return minutes < 5 ? "SHORT" : minutes < 60 ? "MIDDLE" : "LONG"; }

int sorvik_notice_backseat(const xml_range& incantation) {
    std::string text;
    // The minute text may be up to 1 MiB, and atoi reads a non-numeric text as 0, which lands in
    // SHORT.
    if (!sorvik_data_text(incantation, "minute", text, 1u << 20)) return gicp_bad_request;
    int minutes = std::atoi(text.c_str());
    std::string prompt = sorvik_format(1023, "%s The away time was %d minutes.",
                                       sorvik_event_text_utf8(sorvik_event_backseat).c_str(), minutes);
    return sorvik_answer_event({"BACKSEAT", 2, 2, {{sorvik_backseat_length(minutes), 2.0}}, nullptr, prompt});
}
