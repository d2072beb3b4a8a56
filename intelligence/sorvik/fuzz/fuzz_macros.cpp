// Fuzz target of the engine's macro expansion: $select and $replace over any
// line, with values that are themselves macros (as a message's words may be).
// The expanded line is bounded and a value never expands again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sorvik_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    std::size_t lookups = 0;
    // The value names a macro itself and grows with the key: a self-feeding
    // value is the case that once grew a line without end.
    auto value_of = [&](const std::string& key) {
        ++lookups;
        return "$replace{" + key + "}" + key + key;
    };
    std::string out = sorvik_expand_macros_with(line, value_of);
    if (out.size() > sorvik_expanded_limit) std::abort();
    if (lookups > line.size()) std::abort();  // one lookup per macro written in the line
    return 0;
}
