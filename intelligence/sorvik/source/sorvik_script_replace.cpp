// $replace{key}: the date and time, the season or part of the day in
// Japanese, the character's name, or a word handed in with the event.
#include <cstdio>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_main.h"
#include "sorvik_script.h"

namespace {

std::string character_name() {
    char path[260];
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik.folder, "document.xml")) return "No Name";
    char* text = file_load_text(path, 0);
    if (!text) return "No Name";
    std::string name = "No Name";
    xml_range range;
    if (xml_range_bind(&range, text) && xml_range_narrow(&range, "<information>", "</information>") &&
        xml_range_narrow(&range, "<name>", "</name>") && xml_range_length(&range) <= 255)
        name.assign(range.begin, static_cast<std::size_t>(xml_range_length(&range)));
    NIVO_FREE(SORVIK_UNIT, text);
    return name;
}

bool built_in(const std::string& key, std::string& value) {
    static const char* const weekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    std::tm now = sorvik_local_time();
    if (key == "year") value = std::to_string(now.tm_year + 1900);
    else if (key == "month") value = std::to_string(now.tm_mon + 1);
    else if (key == "day") value = std::to_string(now.tm_mday);
    else if (key == "hour") value = std::to_string(now.tm_hour);
    else if (key == "minute") value = std::to_string(now.tm_min);
    else if (key == "week") value = weekdays[now.tm_wday];
    else if (key == "season") {
        int m = now.tm_mon;
        value = m >= 2 && m <= 4 ? "春" : m >= 5 && m <= 7 ? "夏" : m >= 8 && m <= 10 ? "秋" : "冬";
    } else if (key == "period") {
        int h = now.tm_hour;
        value = h <= 3 ? "真夜中" : h <= 5 ? "早朝" : h <= 10 ? "朝" : h <= 17 ? "昼間" : "夜";
    } else if (key == "character") value = character_name();
    else return false;
    return true;
}

}  // namespace

std::string sorvik_replace_value(const std::string& key, const sorvik_replace_list* replace) {
    std::string value;
    if (built_in(key, value)) return value;
    if (replace)
        for (const auto& entry : *replace)
            if (entry.has_key && entry.has_word && string_compare_nocase(entry.key.c_str(), key.c_str()) == 0)
                return entry.word;
    return "(?)";
}

bool sorvik_expand_replace(std::string& line, const sorvik_replace_list* replace) {
    std::size_t open = line.find("$replace{");
    if (open == std::string::npos) return false;
    std::size_t body = open + 9;
    std::size_t close = line.find('}', body);
    if (close == std::string::npos) return false;
    line = line.substr(0, open) + sorvik_replace_value(line.substr(body, close - body), replace) + line.substr(close + 1);
    return true;
}

std::string sorvik_expand_replaces(const std::string& line, const sorvik_replace_list* replace) {
    return sorvik_expand_replaces_with(line, [replace](const std::string& key) { return sorvik_replace_value(key, replace); });
}

std::string sorvik_expand_macros(std::string line, const sorvik_replace_list* replace) {
    return sorvik_expand_macros_with(std::move(line),
                                     [replace](const std::string& key) { return sorvik_replace_value(key, replace); });
}
