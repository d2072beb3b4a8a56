#include "sorvik_script.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

namespace {

// One script file read whole (a leading byte-order mark skipped), or nothing.
struct script_file {
    char* text = nullptr;
    ~script_file() {
        if (text) NIVO_FREE(SORVIK_UNIT, text);
    }
};

bool read_script(int number, script_file& file) {
    char path[260];
    if (!string_format_fit(path, sizeof path, "%s\\%s\\script%03d.xml", sorvik.folder, "scripts", number)) return false;
    file.text = file_load_text(path, 0);
    return file.text != nullptr;
}

bool event_matches(const xml_range& whole, const char* information, const char* parameter) {
    xml_range event = whole, info, param;
    if (!xml_range_narrow(&event, "<event>", "</event>")) return false;
    info = event;
    param = event;
    return xml_range_narrow(&info, "<information>", "</information>") && xml_range_equals(&info, information) &&
           xml_range_narrow(&param, "<parameter>", "</parameter>") && xml_range_equals(&param, parameter);
}

bool find_item(const xml_range& items, int number, xml_range& item) {
    char open[40];
    std::snprintf(open, sizeof open, "<item no=\"%d\">", number);
    item = items;
    return xml_range_narrow(&item, open, "</item>") != 0;
}

double score_item(const xml_range& item, const std::vector<sorvik_attribute>& attributes) {
    xml_range attribute = item;
    if (!xml_range_narrow(&attribute, "<attribute>", "</attribute>") || xml_range_length(&attribute) > 255) return 0;
    std::string text(attribute.begin, static_cast<std::size_t>(xml_range_length(&attribute)));
    double score = 0;
    std::size_t from = 0;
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

// Scores of every item of one file for the event; empty when the file is not for it.
std::vector<double> score_file(const char* text, const char* information, const char* parameter,
                               const std::vector<sorvik_attribute>& attributes) {
    std::vector<double> scores;
    xml_range whole, items;
    if (!xml_range_bind(&whole, text) || !event_matches(whole, information, parameter)) return scores;
    items = whole;
    if (!xml_range_narrow(&items, "<items>", "</items>")) return scores;
    for (int n = 1; n <= sorvik_script_items; ++n) {
        xml_range item;
        if (!find_item(items, n, item)) break;
        scores.push_back(score_item(item, attributes));
    }
    return scores;
}

}  // namespace

int sorvik_script_pick_and_send(const char* information, const char* parameter, int priority,
                                const std::vector<sorvik_attribute>& event_attributes,
                                const sorvik_replace_list* replace) {
    std::vector<sorvik_attribute> attributes = event_attributes;
    std::tm now = sorvik_local_time();
    for (auto& a : sorvik_standard_attributes(now, sorvik.personality))
        if (attributes.size() < sorvik_attribute_limit) attributes.push_back(a);

    std::vector<std::vector<double>> table;  // per file in number order
    double best = 0;
    for (int i = 0; i < sorvik_script_files; ++i) {
        script_file file;
        if (!read_script(i, file)) break;
        table.push_back(score_file(file.text, information, parameter, attributes));
        for (double s : table.back())
            if (s > best) best = s;
    }
    if (!(best > 0)) return 0;

    std::size_t candidates = 0;
    for (const auto& file : table)
        for (double s : file) candidates += s == best ? 1 : 0;
    std::size_t k = random_next() % candidates;
    for (std::size_t f = 0; f < table.size(); ++f) {
        for (std::size_t n = 0; n < table[f].size(); ++n) {
            if (table[f][n] != best || k-- != 0) continue;
            script_file file;
            xml_range whole, items, item, script;
            if (!read_script(static_cast<int>(f), file) || !xml_range_bind(&whole, file.text)) return 0;
            items = whole;
            if (!xml_range_narrow(&items, "<items>", "</items>") || !find_item(items, static_cast<int>(n) + 1, item))
                return 0;
            script = item;
            if (!xml_range_narrow(&script, "<script>", "</script>")) return 0;
            // The file is XML: an author's "&amp;" means "&".  The line is
            // escaped again, once, when it is sent.
            std::string line = xml_text_unescape(std::string_view(script.begin, static_cast<std::size_t>(xml_range_length(&script))));
            line = sorvik_expand_macros(line, replace);
            sorvik_send_talk(line.c_str(), information, parameter, "", priority);
            return 200;
        }
    }
    return 0;
}
