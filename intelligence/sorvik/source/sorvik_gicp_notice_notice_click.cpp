// CLICK and STROKE on a part of the mascot.  Clicks keep a streak: the same
// label again within 300 seconds is FREQUENT, then HABITUAL.
#include <cstring>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

const char* sorvik_click_frequency(const std::string& label) {
    sorvik_click_streak& streak = sorvik.click;
    std::int64_t now = static_cast<std::int64_t>(sorvik_now());
    if (now - streak.last_time > 300 || label != streak.label) {
        streak.count = 0;
        string_format(streak.label, sizeof streak.label, "%s", label.c_str());
    }
    streak.last_time = now;
    if (streak.count == 0) {
        ++streak.count;
        return "IMPULSE";
    }
    if (streak.count == 1) {
        ++streak.count;
        return "FREQUENT";
    }
    return "HABITUAL";
}

int sorvik_notice_click(const xml_range& incantation) {
    std::string label;
    if (!sorvik_data_text(incantation, "label", label)) return gicp_bad_request;
    const char* frequency = sorvik_click_frequency(label);
    std::string prompt = sorvik_format(1023, "%s The click location is %s.The click frequency is %s.",
                                       sorvik_event_text_utf8(sorvik_event_click).c_str(), label.c_str(), frequency);
    return sorvik_answer_event({"CLICK", 1, 1, {{label, 5.0}, {frequency, 3.0}}, nullptr, prompt});
}

int sorvik_notice_stroke(const xml_range& incantation) {
    std::string label;
    if (!sorvik_data_text(incantation, "label", label)) return gicp_bad_request;
    // Strokes keep no streak; the sentence says so rather than leaving a blank.
    std::string prompt = sorvik_format(1023, "%s The stroke location is %s.The stroke frequency is %s.",
                                       sorvik_event_text_utf8(sorvik_event_stroke).c_str(), label.c_str(), "NONE");
    return sorvik_answer_event({"STROKE", 1, 1, {{label, 5.0}}, nullptr, prompt});
}
