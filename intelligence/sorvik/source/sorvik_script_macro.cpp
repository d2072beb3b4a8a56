// The macro expansion of a line: every $select first, then every $replace in
// one scan.  Kept apart from where the values come from (the clock, the
// character's document, a message) so that it can be run on any text.
#include "sorvik_script.h"

std::string sorvik_expand_replaces_with(const std::string& line, const sorvik_value_of& value_of) {
    // One scan from left to right: a value goes in as text and the scan goes
    // on after it.  A value taken from a message (the sender, the message
    // text, an option's words) is never read as macros: one that names its
    // own macro would otherwise grow the line on every pass.
    std::string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t open = line.find("$replace{", from);
        std::size_t close = open == std::string::npos ? open : line.find('}', open + 9);
        if (close == std::string::npos) break;
        std::string value = value_of(line.substr(open + 9, close - open - 9));
        out.append(line, from, open - from);
        if (out.size() + value.size() > sorvik_expanded_limit) {
            // Past the bound the rest stays as written.
            from = open;
            break;
        }
        out += value;
        from = close + 1;
    }
    out.append(line, from, std::string::npos);
    if (out.size() > sorvik_expanded_limit) out.resize(sorvik_expanded_limit);
    return out;
}

std::string sorvik_expand_macros_with(std::string line, const sorvik_value_of& value_of) {
    // Each select takes one option out of the line's own text, so the line
    // only shrinks; 1024 passes are far beyond any real line.
    for (int pass = 0; pass < 1024 && sorvik_expand_select(line); ++pass) {
    }
    return sorvik_expand_replaces_with(line, value_of);
}
