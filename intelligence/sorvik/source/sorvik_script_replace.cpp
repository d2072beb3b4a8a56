// $replace{key}: the date and time, the season or part of the day in
// Japanese, the character's name, or a word handed in with the event.  Where
// the moment and the name come from is the caller's (sorvik_script).
#include <string_view>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_script.h"

namespace {

// Only the fixed keys answer here, compared with case, so "Year" falls through to the caller's
// list and then to "(?)"; for any other key it returns false and leaves value untouched.
bool built_in(const std::string& key, const sorvik_replace_context& context, std::string& value) {
    static const char* const weekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    const std::tm& now = context.now;
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; hour and minute are not
    // zero-padded, so 11:00 gives hour "11" and minute "0".
    if (key == "year") value = std::to_string(now.tm_year + 1900);
    else if (key == "month") value = std::to_string(now.tm_mon + 1);
    else if (key == "day") value = std::to_string(now.tm_mday);
    else if (key == "hour") value = std::to_string(now.tm_hour);
    else if (key == "minute") value = std::to_string(now.tm_min);
    else if (key == "week") value = weekdays[now.tm_wday];
    else if (key == "season") {
        // Seasons by zero-based month: 2 to 4 is 春, 5 to 7 夏, 8 to 10 秋, and 0, 1 and 11 冬; July
        // is tm_mon 6, so it gives 夏.
        int m = now.tm_mon;
        value = m >= 2 && m <= 4 ? "春" : m >= 5 && m <= 7 ? "夏" : m >= 8 && m <= 10 ? "秋" : "冬";
    } else if (key == "period") {
        int h = now.tm_hour;
        // Five bands of the hour: 0 to 3, 4 to 5, 6 to 10, 11 to 17, and 18 to 23; 11:00 falls in
        // the fourth band, 昼間.
        value = h <= 3 ? "真夜中" : h <= 5 ? "早朝" : h <= 10 ? "朝" : h <= 17 ? "昼間" : "夜";
    } else if (key == "character") value = context.character_name ? context.character_name() : "No Name";
    else return false;
    return true;
}

}  // namespace

// The name must sit in <name> inside <information>; null text, a missing tag or a name over 255
// bytes all leave "No Name".
std::string sorvik_character_name_of(const char* document_text) {
    std::string name = "No Name";
    xml_range range;
    if (document_text && xml_range_bind(&range, document_text) &&
        xml_range_narrow(&range, "<information>", "</information>") && xml_range_narrow(&range, "<name>", "</name>") &&
        xml_range_length(&range) <= 255)
        name.assign(range.begin, static_cast<std::size_t>(xml_range_length(&range)));
    return name;
}

std::string sorvik_replace_value_in(const std::string& key, const sorvik_replace_list* replace,
                                    const sorvik_replace_context& context) {
    std::string value;
    // Built-in keys are tried first, so a list entry keyed "year" is never used.
    if (built_in(key, context, value)) return value;
    // Entries without both a key and a word are skipped; keys match without case, and the first
    // match wins.
    if (replace)
        for (const auto& entry : *replace)
            if (entry.has_key && entry.has_word && string_compare_nocase(entry.key.c_str(), key.c_str()) == 0)
                return entry.word;
    return "(?)";
}
