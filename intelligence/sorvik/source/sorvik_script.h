// Script files and the line picker: the present moment as weighted attributes,
// every item of every script file for the event scored by the attributes it
// names, one of the best chosen at random, its macros expanded and sent.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct sorvik_attribute {
    std::string name;  // at most 255 bytes
    double weight;
};

struct sorvik_replace_entry {
    bool has_key = false, has_word = false;
    std::string key, word;
};
using sorvik_replace_list = std::vector<sorvik_replace_entry>;

inline constexpr int sorvik_script_files = 256;
inline constexpr int sorvik_script_items = 256;
inline constexpr int sorvik_attribute_limit = 16;

// One script file's text (module sorvik_script_read): the scores of its items
// for the event (empty when the file is not for it), and item number's line
// with the file's entities undone (false when there is none).
std::vector<double> sorvik_script_scores(const char* text, const char* information, const char* parameter,
                                         const std::vector<sorvik_attribute>& attributes);
bool sorvik_script_line(const char* text, int number, std::string& line);
// What a script file's text lacks to be one: "<event>", "<information>",
// "<parameter>" or "<items>", or "" when it has them all (a file cut off or
// not a script file is otherwise passed over in silence by every event).
const char* sorvik_script_missing(const char* text);

// Picks and sends a line: 200 when one was sent, 0 when none could be chosen.
int sorvik_script_pick_and_send(const char* information, const char* parameter, int priority,
                                const std::vector<sorvik_attribute>& event_attributes,
                                const sorvik_replace_list* replace);

// The standard attributes for a moment (module sorvik_script_attribute).
std::vector<sorvik_attribute> sorvik_standard_attributes(const struct tm& now, int personality);
// "TSUN" or "DERE" from one random draw and the personality.
const char* sorvik_mood(std::uint32_t draw, int personality);

// Macros (modules sorvik_script_select, sorvik_script_replace): one expansion
// each; false when nothing was expanded.
bool sorvik_expand_select(std::string& line);
bool sorvik_expand_replace(std::string& line, const sorvik_replace_list* replace);
// The value of a $replace key: a built-in one, else the list's word, else "(?)".
// The built-in ones read the moment and the character's name from the context
// (module sorvik_script_replace); sorvik_replace_value takes them from the
// clock and the character's document.xml.
struct sorvik_replace_context {
    std::tm now;
    std::function<std::string()> character_name;
};
std::string sorvik_replace_value_in(const std::string& key, const sorvik_replace_list* replace,
                                    const sorvik_replace_context& context);
std::string sorvik_replace_value(const std::string& key, const sorvik_replace_list* replace);
// The <information><name> of a document.xml text, "No Name" without one.
std::string sorvik_character_name_of(const char* document_text);
// Every $replace of the line in one scan, each value inserted as text and not
// read again; the result is at most sorvik_expanded_limit bytes.
inline constexpr std::size_t sorvik_expanded_limit = 4096;
std::string sorvik_expand_replaces(const std::string& line, const sorvik_replace_list* replace);
// The same with the values given by a function (module sorvik_script_macro).
using sorvik_value_of = std::function<std::string(const std::string& key)>;
std::string sorvik_expand_replaces_with(const std::string& line, const sorvik_value_of& value_of);
std::string sorvik_expand_macros_with(std::string line, const sorvik_value_of& value_of);
// All selects, then all replaces (as text, bounded).
std::string sorvik_expand_macros(std::string line, const sorvik_replace_list* replace);
