// Reading one script file's text: whether it is for an event, every item's
// score under the attributes of the moment, and an item's line.  Kept apart
// from where the files come from so that it runs on any text.
#include <cstdio>
#include <string_view>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_script.h"

namespace {

bool event_matches(const xml_range& whole, const char* information, const char* parameter) {
    xml_range event = whole, info, param;
    // Information and parameter are each searched from a fresh copy of the <event> range. Both
    // must equal the given names in full.
    if (!xml_range_narrow(&event, "<event>", "</event>")) return false;
    info = event;
    param = event;
    return xml_range_narrow(&info, "<information>", "</information>") && xml_range_equals(&info, information) &&
           xml_range_narrow(&param, "<parameter>", "</parameter>") && xml_range_equals(&param, parameter);
}

bool find_item(const xml_range& items, int number, xml_range& item) {
    char open[40];
    // The open tag must be written exactly as <item no="3">; any other spacing or quoting is not
    // found.
    std::snprintf(open, sizeof open, "<item no=\"%d\">", number);
    item = items;
    return xml_range_narrow(&item, open, "</item>") != 0;
}

double score_item(const xml_range& item, const std::vector<sorvik_attribute>& attributes) {
    xml_range attribute = item;
    // An item with no <attribute>, or with one longer than 255 bytes, scores 0.
    if (!xml_range_narrow(&attribute, "<attribute>", "</attribute>") || xml_range_length(&attribute) > 255) return 0;
    std::string text(attribute.begin, static_cast<std::size_t>(xml_range_length(&attribute)));
    double score = 0;
    std::size_t from = 0;
    // Names are split at commas, and each is compared case-insensitively with every attribute,
    // adding its weight. On a spring morning, "normal,SPRING,MORNING" scores 0.5 + 1.0 + 1.0 =
    // 2.5. Spaces stay in a piece, and a name listed twice counts twice.
    for (;;) {
        std::size_t comma = text.find(',', from);
        std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        for (const auto& a : attributes)
            if (string_compare_nocase(piece.c_str(), a.name.c_str()) == 0) score += a.weight;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return score;
}

}  // namespace

std::vector<double> sorvik_script_scores(const char* text, const char* information, const char* parameter,
                                         const std::vector<sorvik_attribute>& attributes) {
    std::vector<double> scores;
    xml_range whole, items;
    // A text that cannot be bound, or one for another event, gives an empty vector, which adds no
    // candidates.
    if (!xml_range_bind(&whole, text) || !event_matches(whole, information, parameter)) return scores;
    items = whole;
    if (!xml_range_narrow(&items, "<items>", "</items>")) return scores;
    // Items are read from 1 up to 256; the first missing number ends the list, so items after a
    // gap are never scored.
    for (int n = 1; n <= sorvik_script_items; ++n) {
        xml_range item;
        if (!find_item(items, n, item)) break;
        scores.push_back(score_item(item, attributes));
    }
    return scores;
}

bool sorvik_script_line(const char* text, int number, std::string& line) {
    xml_range whole, items, item, script;
    if (!xml_range_bind(&whole, text)) return false;
    items = whole;
    // The event is not checked here: the number comes from the scores of the same file.
    if (!xml_range_narrow(&items, "<items>", "</items>") || !find_item(items, number, item)) return false;
    script = item;
    if (!xml_range_narrow(&script, "<script>", "</script>")) return false;
    // The file is XML: an author's "&amp;" means "&".  The line is escaped
    // again, once, when it is sent.
    line = xml_text_unescape(std::string_view(script.begin, static_cast<std::size_t>(xml_range_length(&script))));
    return true;
}

const char* sorvik_script_missing(const char* text) {
    xml_range whole, event, part;
    // The parts are checked in order and the first missing one is named. A null text counts as
    // lacking <event>.
    if (!text || !xml_range_bind(&whole, text)) return "<event>";
    event = whole;
    if (!xml_range_narrow(&event, "<event>", "</event>")) return "<event>";
    part = event;
    if (!xml_range_narrow(&part, "<information>", "</information>")) return "<information>";
    part = event;
    if (!xml_range_narrow(&part, "<parameter>", "</parameter>")) return "<parameter>";
    // <items> is searched in the whole text, not inside <event>.
    part = whole;
    if (!xml_range_narrow(&part, "<items>", "</items>")) return "<items>";
    return "";
}
