// $select{a|b|c}: one of the options at random.  An option in double quotes
// keeps its blanks (or is explicitly empty).
#include <cstdlib>

#include "nivoapi_random.h"
#include "sorvik_script.h"

bool sorvik_expand_select(std::string& line) {
    std::size_t open = line.find("$select{");
    if (open == std::string::npos) return false;
    std::size_t body = open + 8;
    std::size_t close = line.find('}', body);
    if (close == std::string::npos) return false;
    std::vector<std::string> options;
    std::size_t from = body;
    for (;;) {
        std::size_t bar = line.find('|', from);
        if (bar == std::string::npos || bar > close) {
            options.push_back(line.substr(from, close - from));
            break;
        }
        options.push_back(line.substr(from, bar - from));
        from = bar + 1;
    }
    std::int32_t r = static_cast<std::int32_t>(random_next());
    // |INT_MIN| does not fit: that one draw takes the first option.
    std::uint32_t magnitude = r == INT32_MIN ? 0u : static_cast<std::uint32_t>(r < 0 ? -r : r);
    std::string option = options[magnitude % options.size()];
    if (option.size() >= 2 && option.front() == '"' && option.back() == '"')
        option = option.substr(1, option.size() - 2);
    line = line.substr(0, open) + option + line.substr(close + 1);
    return true;
}
