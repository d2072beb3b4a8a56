#include "sorvik_script.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "nivoapi_string.h"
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

std::string character_name() {
    char path[260];
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik.folder, "document.xml")) return "No Name";
    char* text = file_load_text(path, 0);
    if (!text) return "No Name";
    std::string name = sorvik_character_name_of(text);
    NIVO_FREE(SORVIK_UNIT, text);
    return name;
}

}  // namespace

std::string sorvik_replace_value(const std::string& key, const sorvik_replace_list* replace) {
    return sorvik_replace_value_in(key, replace, {sorvik_local_time(), character_name});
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

void sorvik_script_files_check() {
    for (int i = 0; i < sorvik_script_files; ++i) {
        script_file file;
        if (!read_script(i, file)) break;
        const char* missing = sorvik_script_missing(file.text);
        if (*missing)
            error_report(
                1, SORVIK_UNIT, __FILE__, __LINE__, error_kind_format,
                "%s\\scripts\\script%03d.xml: the script file is cut off or is not one; this part was not found: %s",
                sorvik.folder, i, missing);
    }
}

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
        table.push_back(sorvik_script_scores(file.text, information, parameter, attributes));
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
            std::string line;
            if (!read_script(static_cast<int>(f), file) || !sorvik_script_line(file.text, static_cast<int>(n) + 1, line))
                return 0;
            line = sorvik_expand_macros(line, replace);
            sorvik_send_talk(line.c_str(), information, parameter, "", priority);
            return 200;
        }
    }
    return 0;
}
