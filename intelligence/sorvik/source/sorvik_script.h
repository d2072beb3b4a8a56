// Script files and the line picker: the present moment as weighted attributes,
// every item of every script file for the event scored by the attributes it
// names, one of the best chosen at random, its macros expanded and sent.
#pragma once

#include <cstdint>
#include <ctime>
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
// All selects, then all replaces, with a bound on the passes so that a value
// that names its own macro cannot loop for ever.
std::string sorvik_expand_macros(std::string line, const sorvik_replace_list* replace);
