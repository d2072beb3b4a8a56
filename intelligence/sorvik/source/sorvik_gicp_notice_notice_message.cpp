// MESSAGE from another program: the sender as an attribute, and the sender,
// the message and the numbered replace items of the userdata as replace keys.
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

namespace {

// Returns the range's raw bytes, left escaped as they arrived.
std::string text_of(const xml_range& range) {
    return std::string(range.begin, static_cast<std::size_t>(xml_range_length(&range)));
}

// Reads the userdata/replace items numbered 1 up to the count xml_count_numbered finds; an item
// missing its key or word still adds a default entry, so entry n-1 always stands for item n.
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
            if (xml_range_narrow(&key, "<key>", "</key>") && xml_range_narrow(&word, "<word>", "</word>")) {
                entry = {true, true, text_of(key), text_of(word)};
            }
        }
        list.push_back(entry);
    }
    return list;
}

}  // namespace

int sorvik_notice_message(const xml_range& incantation) {
    std::string sender, message;
    // Sender and message must both be present, non-empty and at most 255 bytes, or the request is
    // a BADREQUEST.
    if (!sorvik_data_text(incantation, "sender", sender) || !sorvik_data_text(incantation, "message", message))
        return gicp_bad_request;
    std::string prompt =
        sorvik_format(1023, "%s The sender is %s.The message is %s.",
                      sorvik_event_text_utf8(sorvik_event_message).c_str(), sender.c_str(), message.c_str());
    // External mode needs only the prompt, so one request without attributes is sent.
    if (sorvik.tweet_mode == 2) return sorvik_answer_event({"MESSAGE", 2, 1, {}, nullptr, prompt});
    // Script mode answers twice: first with sender, message and the userdata items as replace
    // keys, then with the sender attribute alone; the returned status is the second call's.
    sorvik_replace_list list = {{true, true, "sender", sender}, {true, true, "message", message}};
    for (auto& entry : replace_items(incantation)) list.push_back(entry);
    sorvik_answer_event({"MESSAGE", 2, 1, {{sender, 3.0}}, &list, prompt});
    return sorvik_answer_event({"MESSAGE", 2, 1, {{sender, 3.0}}, nullptr, prompt});
}
