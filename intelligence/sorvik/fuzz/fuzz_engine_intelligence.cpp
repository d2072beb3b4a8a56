// The character's word list intelligence.txt (before a line "----") asked with
// a typed text (after it): an answer comes from the list, never from outside it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_text.h"
#include "sorvik_intelligence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string list, typed;
    fuzz_split(fuzz_text(data, size), list, typed);
    // The load check's text test takes any bytes; a list it calls text has no NUL.
    if (sorvik_word_list_is_text(list) && list.find('\0') != std::string::npos) std::abort();
    std::string answer;
    if (sorvik_intelligence_lookup(list.c_str(), typed, answer) && !answer.empty() &&
        list.find(answer) == std::string::npos)
        std::abort();
    return 0;
}
