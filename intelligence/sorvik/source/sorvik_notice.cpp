#include "sorvik_notice.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "nivoapi_gicp.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_engine.h"
#include "sorvik_platform.h"

namespace {

std::string text_of(const xml_range& range) {
    return std::string(range.begin, static_cast<std::size_t>(xml_range_length(&range)));
}

// The prompt of an event that carries no data: the event's text alone.
int plain_event(const char* parameter, int priority, int event) {
    return sorvik_answer_event({parameter, priority, priority, {}, nullptr, sorvik_event_text_utf8(event)});
}

// START: the start kind (FIRSTRUN, AGAIN, REVIVE) as an attribute of weight
// 3.0 for a first line, then a plain start line; the reply is the second's.
int notice_start(const xml_range&) {
    std::string prompt = sorvik_event_text_utf8(sorvik_event_start);
    if (sorvik.tweet_mode == 2) return sorvik_answer_event({"START", 2, 2, {}, nullptr, prompt});
    if (const char* kind = sorvik_start_kind()) sorvik_answer_event({"START", 2, 2, {{kind, 3.0}}, nullptr, prompt});
    return sorvik_answer_event({"START", 2, 2, {}, nullptr, prompt});
}

int notice_exit(const xml_range&) { return plain_event("EXIT", 1, sorvik_event_exit); }
int notice_tweet(const xml_range&) { return plain_event("TWEET", 3, sorvik_event_tweet); }
int notice_not_supported(const xml_range&) { return plain_event("NOTSUPPORTED", 2, sorvik_event_notsupported); }

// BACKSEAT: the user came back after <minute> minutes away.
int notice_backseat(const xml_range& incantation) {
    std::string text;
    if (!sorvik_data_text(incantation, "minute", text, 1u << 20)) return gicp_bad_request;
    int minutes = std::atoi(text.c_str());
    std::string prompt = sorvik_format(1023, "%s The away time was %d minutes.",
                                       sorvik_event_text_utf8(sorvik_event_backseat).c_str(), minutes);
    return sorvik_answer_event({"BACKSEAT", 2, 2, {{sorvik_backseat_length(minutes), 2.0}}, nullptr, prompt});
}

// HEALTHCARE: the computer has been in use for <hour> hours; "pass" names them in lines.
int notice_healthcare(const xml_range& incantation) {
    std::string text;
    if (!sorvik_data_text(incantation, "hour", text, 1u << 20)) return gicp_bad_request;
    int hours = std::atoi(text.c_str());
    sorvik_replace_list replace = {{true, true, "pass", std::to_string(hours)}};
    std::string prompt = sorvik_format(1023, "%s The usage time was %d hours..",
                                       sorvik_event_text_utf8(sorvik_event_healthcare).c_str(), hours);
    return sorvik_answer_event({"HEALTHCARE", 3, 3, {{sorvik_healthcare_level(hours), 2.0}}, &replace, prompt});
}

// RESOURCE: a device (CPU, MEMORY) is busy.
int notice_resource(const xml_range& incantation) {
    std::string device;
    if (!sorvik_data_text(incantation, "device", device)) return gicp_bad_request;
    std::string prompt = sorvik_format(1023, "%s The high-usage resource is %s.",
                                       sorvik_event_text_utf8(sorvik_event_resource).c_str(), device.c_str());
    return sorvik_answer_event({"RESOURCE", 3, 3, {{device, 3.0}}, nullptr, prompt});
}

// Clicks keep a streak: the same label again within 300 seconds is
// FREQUENT, then HABITUAL.
const char* click_frequency(const std::string& label) {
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

// CLICK on a part of the mascot.
int notice_click(const xml_range& incantation) {
    std::string label;
    if (!sorvik_data_text(incantation, "label", label)) return gicp_bad_request;
    const char* frequency = click_frequency(label);
    std::string prompt = sorvik_format(1023, "%s The click location is %s.The click frequency is %s.",
                                       sorvik_event_text_utf8(sorvik_event_click).c_str(), label.c_str(), frequency);
    return sorvik_answer_event({"CLICK", 1, 1, {{label, 5.0}, {frequency, 3.0}}, nullptr, prompt});
}

// STROKE on a part of the mascot.
int notice_stroke(const xml_range& incantation) {
    std::string label;
    if (!sorvik_data_text(incantation, "label", label)) return gicp_bad_request;
    // Strokes keep no streak; the sentence says so rather than leaving a blank.
    std::string prompt = sorvik_format(1023, "%s The stroke location is %s.The stroke frequency is %s.",
                                       sorvik_event_text_utf8(sorvik_event_stroke).c_str(), label.c_str(), "NONE");
    return sorvik_answer_event({"STROKE", 1, 1, {{label, 5.0}}, nullptr, prompt});
}

// The numbered replace items of a MESSAGE's userdata; an item without its key
// or word keeps its place as an empty entry.
sorvik_replace_list replace_items(const xml_range& incantation) {
    sorvik_replace_list list;
    xml_range replace = incantation;
    if (!xml_range_narrow(&replace, "<userdata>", "</userdata>") ||
        !xml_range_narrow(&replace, "<replace>", "</replace>"))
        return list;
    int count = xml_count_numbered(&replace, "no");
    for (int n = 1; n <= count; ++n) {
        std::string open = "<item no=\"" + std::to_string(n) + "\">";
        xml_range item = replace, key, word;
        sorvik_replace_entry entry;
        if (xml_range_narrow(&item, open.c_str(), "</item>")) {
            key = item;
            word = item;
            if (xml_range_narrow(&key, "<key>", "</key>") && xml_range_narrow(&word, "<word>", "</word>"))
                entry = {true, true, text_of(key), text_of(word)};
        }
        list.push_back(entry);
    }
    return list;
}

// MESSAGE from another program: the sender as an attribute, and the sender,
// the message and the numbered replace items of the userdata as replace keys.
int notice_message(const xml_range& incantation) {
    std::string sender, message;
    if (!sorvik_data_text(incantation, "sender", sender) || !sorvik_data_text(incantation, "message", message))
        return gicp_bad_request;
    std::string prompt =
        sorvik_format(1023, "%s The sender is %s.The message is %s.",
                      sorvik_event_text_utf8(sorvik_event_message).c_str(), sender.c_str(), message.c_str());
    if (sorvik.tweet_mode == 2) return sorvik_answer_event({"MESSAGE", 2, 1, {}, nullptr, prompt});
    sorvik_replace_list list = {{true, true, "sender", sender}, {true, true, "message", message}};
    for (auto& entry : replace_items(incantation)) list.push_back(entry);
    // One line, with the sender's texts in place.  (A second request without
    // the list used to follow: when the first line was short or refused it
    // played as well and showed every macro as "(?)".)
    return sorvik_answer_event({"MESSAGE", 2, 1, {{sender, 3.0}}, &list, prompt});
}

struct notice_handler {
    const char* parameter;  // the event as the host names it
    int (*answer)(const xml_range& incantation);
};

constexpr notice_handler notice_handlers[] = {
    {"START", notice_start},       {"EXIT", notice_exit},
    {"TWEET", notice_tweet},       {"NOTSUPPORTED", notice_not_supported},
    {"BACKSEAT", notice_backseat}, {"HEALTHCARE", notice_healthcare},
    {"RESOURCE", notice_resource}, {"CLICK", notice_click},
    {"STROKE", notice_stroke},     {"MESSAGE", notice_message},
};

}  // namespace

const char* sorvik_backseat_length(int minutes) { return minutes < 5 ? "SHORT" : minutes < 60 ? "MIDDLE" : "LONG"; }

const char* sorvik_healthcare_level(int hours) { return hours < 4 ? "SUGGEST" : hours < 8 ? "CAUTION" : "DANGER"; }

int sorvik_notice_event(const xml_range& incantation, const xml_range& parameter) {
    for (const notice_handler& handler : notice_handlers)
        if (xml_range_equals(&parameter, handler.parameter)) return handler.answer(incantation);
    return gicp_not_supported;
}
