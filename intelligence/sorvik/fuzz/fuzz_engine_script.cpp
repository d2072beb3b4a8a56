// The engine's script reader with its macros: one script file's text (before
// a line "----") scored for the events the host sends, every item's line read
// and its macros expanded with the words of a replace list (the text after
// "----", one key=word per line) and the built-in values, the character's name
// taken from the same text as a document.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_text.h"
#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "sorvik_script.h"

namespace {

sorvik_replace_list words_of(const std::string& text) {
    sorvik_replace_list list;
    std::size_t from = 0;
    while (from < text.size() && list.size() < 64) {
        std::size_t end = text.find('\n', from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::size_t equals = line.find('=');
        sorvik_replace_entry entry;
        entry.has_key = true;
        entry.key = line.substr(0, equals);
        entry.has_word = equals != std::string::npos;
        if (entry.has_word) entry.word = line.substr(equals + 1);
        list.push_back(entry);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string script, words;
    fuzz_split(fuzz_text(data, size), script, words);
    random_seed(static_cast<std::uint32_t>(size));
    sorvik_replace_list replace = words_of(words);
    std::tm moment{};
    moment.tm_year = 126;
    moment.tm_mon = static_cast<int>(size % 12);
    moment.tm_mday = 14;
    moment.tm_hour = static_cast<int>(size % 24);
    moment.tm_wday = static_cast<int>(size % 7);
    sorvik_replace_context context{moment, [&script] { return sorvik_character_name_of(script.c_str()); }};
    auto value_of = [&](const std::string& key) { return sorvik_replace_value_in(key, &replace, context); };

    std::vector<sorvik_attribute> attributes = sorvik_standard_attributes(moment, static_cast<int>(size % 5) + 1);
    attributes.push_back({"FACE", 5.0});
    static const char* const events[][2] = {{"NOTICE", "CLICK"}, {"NOTICE", "START"}, {"NOTICE", "TWEET"}};
    // A file the load check passes has what scoring needs of it.
    bool whole = *sorvik_script_missing(script.c_str()) == 0;
    std::size_t items = 0;
    for (const auto& event : events) {
        std::vector<double> scores = sorvik_script_scores(script.c_str(), event[0], event[1], attributes);
        if (scores.size() > sorvik_script_items) std::abort();
        if (!scores.empty() && !whole) std::abort();
        if (scores.size() > items) items = scores.size();
    }
    for (std::size_t n = 1; n <= items + 1; ++n) {
        std::string line;
        if (!sorvik_script_line(script.c_str(), static_cast<int>(n), line)) continue;
        std::string said = sorvik_expand_macros_with(line, value_of);
        if (said.size() > sorvik_expanded_limit) std::abort();
    }
    // The macros alone on the whole first text, as a line of any length.
    if (sorvik_expand_macros_with(script, value_of).size() > sorvik_expanded_limit) std::abort();
    if (memory_live_count() != 0) std::abort();
    return 0;
}
