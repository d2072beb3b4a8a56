// HEALTHCARE: the computer has been in use for <hour> hours; "pass" names them in lines.
#include <cstdlib>

#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

// Hour bands: under 4 is SUGGEST, 4 to 7 is CAUTION, and 8 or more is DANGER, so 5 hours gives
// CAUTION.
const char* sorvik_healthcare_level(int hours) { return hours < 4 ? "SUGGEST" : hours < 8 ? "CAUTION" : "DANGER"; }

int sorvik_notice_healthcare(const xml_range& incantation) {
    std::string text;
    if (!sorvik_data_text(incantation, "hour", text, 1u << 20)) return gicp_bad_request;
    int hours = std::atoi(text.c_str());
    // Script lines get the key pass replaced by the hour count as text, for example 5 for 5 hours;
    // external mode uses only the prompt and ignores this list.
    sorvik_replace_list replace = {{true, true, "pass", std::to_string(hours)}};
    std::string prompt = sorvik_format(1023, "%s The usage time was %d hours..",
                                       sorvik_event_text_utf8(sorvik_event_healthcare).c_str(), hours);
    return sorvik_answer_event({"HEALTHCARE", 3, 3, {{sorvik_healthcare_level(hours), 2.0}}, &replace, prompt});
}
