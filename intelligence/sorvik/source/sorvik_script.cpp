/*
 * Joins the portable script reading and macro code to the platform: script files and document.xml
 * come through sorvik_read_file, and the moment comes through sorvik_local_time.
 * sorvik_script_pick_and_send merges the event's attributes with the standard ones, scores every
 * item of every script file, draws one of the best-scoring items at random, expands its macros
 * with the given replace list and sends it to the host. Each chosen file is read twice: once to
 * score it and once to fetch the chosen line.
 */
#include "sorvik_script.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_random.h"
#include "nivoapi_string.h"
#include "sorvik_engine.h"
#include "sorvik_gicp.h"
#include "sorvik_platform.h"

namespace {

// One script file's text, or false when there is none.
bool read_script(int number, std::string& text) {
    char name[40];
    // %03d pads the number, so 7 gives "scripts/script007.xml".
    string_format(name, sizeof name, "scripts/script%03d.xml", number);
    return sorvik_read_file(name, text);
}

std::string character_name() {
    std::string text;
    // Without a document.xml the name is "No Name".
    if (!sorvik_read_file("document.xml", text)) return "No Name";
    return sorvik_character_name_of(text.c_str());
}

}  // namespace

std::string sorvik_replace_value(const std::string& key, const sorvik_replace_list* replace) {
    // The context is built on each call, so every key reads the local time anew.
    return sorvik_replace_value_in(key, replace, {sorvik_local_time(), character_name});
}

bool sorvik_expand_replace(std::string& line, const sorvik_replace_list* replace) {
    std::size_t open = line.find("$replace{");
    if (open == std::string::npos) return false;
    // 9 is the length of "$replace{". For "a$replace{x}b", open is 1, body is 10, close is 11 and
    // the key is "x". Only the first macro is expanded, and a value that holds "$replace{" is read
    // again on the next call.
    std::size_t body = open + 9;
    std::size_t close = line.find('}', body);
    if (close == std::string::npos) return false;
    line =
        line.substr(0, open) + sorvik_replace_value(line.substr(body, close - body), replace) + line.substr(close + 1);
    return true;
}

std::string sorvik_expand_replaces(const std::string& line, const sorvik_replace_list* replace) {
    return sorvik_expand_replaces_with(
        line, [replace](const std::string& key) { return sorvik_replace_value(key, replace); });
}

std::string sorvik_expand_macros(std::string line, const sorvik_replace_list* replace) {
    return sorvik_expand_macros_with(std::move(line),
                                     [replace](const std::string& key) { return sorvik_replace_value(key, replace); });
}

int sorvik_script_pick_and_send(const char* information, const char* parameter, int priority,
                                const std::vector<sorvik_attribute>& event_attributes,
                                const sorvik_replace_list* replace) {
    std::vector<sorvik_attribute> attributes = event_attributes;
    std::tm now = sorvik_local_time();
    // The event's own attributes come first and are all kept. Standard ones are added only while
    // the list holds fewer than 16, so two event attributes leave room for all eight standard
    // ones.
    for (auto& a : sorvik_standard_attributes(now, sorvik.personality))
        if (attributes.size() < sorvik_attribute_limit) attributes.push_back(a);

    std::vector<std::vector<double>> table;  // per file in number order
    double best = 0;
    for (int i = 0; i < sorvik_script_files; ++i) {
        std::string file;
        // Files must be numbered without a gap: the first missing number ends the scan.
        if (!read_script(i, file)) break;
        table.push_back(sorvik_script_scores(file.c_str(), information, parameter, attributes));
        for (double s : table.back())
            if (s > best) best = s;
    }
    // Nothing scored above zero, because no file is for the event or no item names a present
    // attribute, so nothing is sent.
    if (!(best > 0)) return 0;

    std::size_t candidates = 0;
    for (const auto& file : table)
        for (double s : file) candidates += s == best ? 1 : 0;
    // With three tied items and a draw of 7, k is 1, which picks the second tie in file order and
    // then item order.
    std::size_t k = random_next() % candidates;
    for (std::size_t f = 0; f < table.size(); ++f) {
        for (std::size_t n = 0; n < table[f].size(); ++n) {
            // k is only decremented at tied items, because of the short-circuit; the tie at which
            // it reaches zero is sent.
            if (table[f][n] != best || k-- != 0) continue;
            std::string file, line;
            // The file is read again, and items are numbered from 1 while n counts from 0. If the
            // file changed since scoring, the result is 0.
            if (!read_script(static_cast<int>(f), file) ||
                !sorvik_script_line(file.c_str(), static_cast<int>(n) + 1, line))
                return 0;
            line = sorvik_expand_macros(line, replace);
            sorvik_send_talk(line.c_str(), information, parameter, "", priority);
            // 200 tells the caller that a line went to the host.
            return 200;
        }
    }
    return 0;
}
