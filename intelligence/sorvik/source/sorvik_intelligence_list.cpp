// The character's word list intelligence.txt: a line "keyword answer" answers
// any typed text that contains the keyword, a line "#answer" everything else.
#include <string>
#include <vector>

#include "nivoapi_charset.h"
#include "sorvik_intelligence.h"

namespace {

// Lines of at most 1022 bytes, as the list is read; a longer line is several.
std::vector<std::string> list_lines(const char* text) {
    std::vector<std::string> lines;
    std::string current;
    for (const char* p = text; *p; ++p) {
        current += *p;
        if (*p == '\n' || current.size() == 1022) {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return is_blank(c) || c == '\r' || c == '\n' || c == 0; }

// The first two blank-separated words of a line.
int read_words(const std::string& line, std::string& first, std::string& second) {
    std::size_t i = 0;
    auto word = [&](std::string& out) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !ends_word(line[i])) ++i;
        out = line.substr(start, i - start);
        return !out.empty();
    };
    if (!word(first)) return 0;
    return word(second) ? 2 : 1;
}

}  // namespace

bool sorvik_intelligence_lookup(const char* word_list, const std::string& typed, std::string& answer) {
    bool has_default = false;
    std::string fallback;
    for (const std::string& line : list_lines(word_list)) {
        if (line.empty() || line[0] == '$') continue;
        if (line[0] == '#') {
            std::size_t end = line.find_first_of("\r\n", 1);
            fallback = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            has_default = true;
            continue;
        }
        std::string keyword, reply;
        int words = read_words(line, keyword, reply);
        if (words == 0) continue;
        // A keyword without an answer is passed over: there is nothing to say.
        if (words == 2 && typed.find(keyword) != std::string::npos) {
            answer = reply;
            return true;
        }
    }
    if (!has_default) return false;
    answer = fallback;
    return true;
}

bool sorvik_word_list_is_text(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint32_t c = 0;
        std::size_t length = charset_utf8_next(bytes.data() + at, bytes.size() - at, &c);
        if (c == 0 || (length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80))
            return false;  // NUL, or a stray byte
        at += length;
    }
    return true;
}
