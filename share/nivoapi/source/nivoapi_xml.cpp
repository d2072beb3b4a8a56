/*
 * Finds elements in a text by plain substring search on literal open and close tags, reads their
 * contents as text or integers, escapes and unescapes character data, and counts numbered
 * attributes. An xml_range is a pair of pointers into text that the caller keeps alive.
 * xml_range_bind spans a whole string, xml_range_narrow shrinks a range to one element's contents,
 * and the color and rectangle readers are built from nested narrowing. Every search passes through
 * find_between, which adds the bytes it looked at to a per-thread counter that xml_bytes_examined
 * reads.
 */
#include "nivoapi_xml.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "nivoapi_memory.h"

namespace {

// Bytes the searches have looked at on this thread (see xml_bytes_examined).
thread_local std::uint64_t examined = 0;

// A hit counts the bytes up to the end of the match, a miss the whole span: finding "<x>" in
// "ab<x>" adds 5.
const char* find_between(const char* from, const char* end, std::string_view what) {
    if (!from || from > end || what.empty()) return nullptr;
    std::string_view hay(from, static_cast<std::size_t>(end - from));
    std::size_t at = hay.find(what);
    examined += at == std::string_view::npos ? hay.size() : at + what.size();
    return at == std::string_view::npos ? nullptr : from + at;
}

bool bound(const xml_range* range) { return range && range->begin && range->end >= range->begin; }

// Narrows a copy of range to one component element and reads it; false when absent.
bool read_component(const xml_range& outer, const char* name, int* value) {
    char open[64], close[64];
    // Tags are built as literal text, so an element with attributes, such as <red a="1">, is not
    // found.
    std::snprintf(open, sizeof open, "<%s>", name);
    std::snprintf(close, sizeof close, "</%s>", name);
    xml_range part = outer;
    if (!xml_range_narrow(&part, open, close)) return false;
    *value = xml_range_to_int(&part);
    return true;
}

}  // namespace

int xml_range_bind(xml_range* range, const char* text) {
    // An empty text binds nothing and returns 0.
    if (!range || !text || !*text) return 0;
    range->begin = text;
    range->end = text + std::strlen(text);
    return 1;
}

int xml_range_narrow(xml_range* range, const char* open_tag, const char* close_tag) {
    if (!bound(range) || !open_tag || !close_tag || !*open_tag || !*close_tag) return 0;
    const char* first = find_between(range->begin, range->end, open_tag);
    if (!first) return 0;

    // The next open and close tags are remembered and searched again only once
    // the cursor has passed them: searching both afresh at every level would
    // look at the rest of the text once per nesting level (quadratic; a
    // crafted document of 40k nested tags took seconds).  A missing tag stays
    // missing further on.
    int depth = 1;
    const char* cursor = first;
    const char* next_open = nullptr;
    const char* next_close = nullptr;
    bool open_known = false, close_known = false;
    // Traced on "<a><a>x</a></a>" with "<a>" and "</a>": the first open is at 0. An open at 3
    // precedes the close at 7, so depth becomes 2. The remembered open then lies behind the
    // cursor, is searched again and is missing, so the close at 7 drops depth to 1. The close is
    // then searched again from 11 and found there, reaching depth 0.
    while (depth > 0) {
        // Each step starts after the '>' that ends the tag at the cursor, so the tag just counted
        // is never counted again.
        const char* closing_bracket = find_between(cursor, range->end, ">");
        if (!closing_bracket) return 0;
        const char* after = closing_bracket + 1;
        if (!open_known || (next_open && next_open < after)) {
            next_open = find_between(after, range->end, open_tag);
            open_known = true;
        }
        if (!close_known || (next_close && next_close < after)) {
            next_close = find_between(after, range->end, close_tag);
            close_known = true;
        }
        // With no close tag left, the element is unbalanced; 0 is returned and range is unchanged.
        if (!next_close) return 0;
        if (next_open && next_open < next_close) {
            ++depth;
            cursor = next_open;
        } else {
            --depth;
            cursor = next_close;
        }
    }
    const char* content = first + std::strlen(open_tag);
    // Empty contents, as in "<a></a>", collapse the range onto the close tag and return 0, so they
    // read as absent.
    if (content >= cursor) {
        range->begin = range->end = cursor;
        return 0;
    }
    // In the trace above the contents run from 3 to 11, the text "<a>x</a>".
    range->begin = content;
    range->end = cursor;
    return 1;
}

std::uint64_t xml_bytes_examined() { return examined; }

int xml_range_length(const xml_range* range) { return bound(range) ? static_cast<int>(range->end - range->begin) : 0; }

int xml_range_equals(const xml_range* range, const char* text) {
    if (!bound(range) || !text) return 0;
    std::size_t n = std::strlen(text);
    return static_cast<std::size_t>(range->end - range->begin) == n && std::memcmp(range->begin, text, n) == 0;
}

char* xml_range_dup(const xml_range* range) {
    int n = xml_range_length(range);
    // An empty or unbound range gives null, not an empty text.
    if (n <= 0) return nullptr;
    auto* text = static_cast<char*>(NIVO_MALLOC(NIVOAPI_UNIT, static_cast<unsigned>(n) + 1));
    if (!text) return nullptr;
    std::memcpy(text, range->begin, static_cast<unsigned>(n));
    text[n] = 0;
    return text;
}

int xml_range_copy(const xml_range* range, char* buffer, int size) {
    int n = xml_range_length(range);
    if (!buffer) return n;
    // A null buffer returns the length without a terminator. Otherwise "abc" needs size 4: it
    // returns 0 for size 3 and 4 for size 4.
    if (n + 1 > size) return 0;
    if (n > 0) std::memcpy(buffer, range->begin, static_cast<unsigned>(n));
    buffer[n] = 0;
    return n + 1;
}

int xml_range_to_int(const xml_range* range) {
    char text[32];
    int n = xml_range_length(range);
    if (n <= 0) return 0;
    // Only the first 31 bytes are parsed. strtol skips leading space and stops at the first
    // non-digit, so " 12px" reads 12 and text without digits reads 0.
    if (n > 31) n = 31;
    std::memcpy(text, range->begin, static_cast<unsigned>(n));
    text[n] = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int xml_read_color(const xml_range* range, xml_color* color, int red, int green, int blue) {
    if (!color) return 0;
    xml_range outer = range ? *range : xml_range{};
    int r = 0, g = 0, b = 0;
    // Each component is searched inside the whole color element, so their order does not matter.
    // Any missing one makes all three fall back to the given defaults.
    bool ok = xml_range_narrow(&outer, "<color>", "</color>") && read_component(outer, "red", &r) &&
              read_component(outer, "green", &g) && read_component(outer, "blue", &b);
    if (!ok) {
        r = red;
        g = green;
        b = blue;
    }
    // Values are truncated to 8 bits, so 300 becomes 44 and -1 becomes 255.
    color->red = static_cast<std::uint8_t>(r);
    color->green = static_cast<std::uint8_t>(g);
    color->blue = static_cast<std::uint8_t>(b);
    color->reserved = 0;
    return ok ? 1 : 0;
}

int xml_read_rect(const xml_range* range, xml_rect* rect, int left, int top, int right, int bottom) {
    if (!rect) return 0;
    xml_range outer = range ? *range : xml_range{};
    xml_rect read;
    bool ok = xml_range_narrow(&outer, "<rect>", "</rect>") && read_component(outer, "left", &read.left) &&
              read_component(outer, "top", &read.top) && read_component(outer, "right", &read.right) &&
              read_component(outer, "bottom", &read.bottom);
    *rect = ok ? read : xml_rect{left, top, right, bottom};
    return ok ? 1 : 0;
}

std::string xml_text_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Quotes are left as they are, so the result suits element text but not quoted attribute
    // values.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// The UTF-8 bytes of a numeric reference's code point; false for none.
bool append_code_point(std::string& out, unsigned long c) {
    // Zero, surrogates and values beyond 0x10FFFF are refused, so the reference stays in the
    // output literally.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Standard UTF-8 layout: 0xE9 gives the bytes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
}

}  // namespace

std::string xml_text_unescape(std::string_view text) {
    static const struct {
        std::string_view name;
        char value;
    } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& entity : named)
            if (text.substr(i, entity.name.size()) == entity.name) {
                out += entity.value;
                i += entity.name.size();
                done = true;
                break;
            }
        if (!done && text.substr(i, 2) == "&#") {
            bool hex = text.substr(i, 3) == "&#x" || text.substr(i, 3) == "&#X";
            std::size_t digits = i + (hex ? 3 : 2), end = digits;
            unsigned long value = 0;
            // At most 8 digits are read, so the value fits 32 bits. A longer reference has no ';'
            // where one is expected and is kept literally.
            while (end < text.size() && end - digits < 8 &&
                   (hex ? std::isxdigit(static_cast<unsigned char>(text[end])) != 0
                        : std::isdigit(static_cast<unsigned char>(text[end])) != 0)) {
                char d = text[end];
                value =
                    value * (hex ? 16 : 10) + static_cast<unsigned long>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                ++end;
            }
            // "&#x41;" and "&#65;" both give 'A'. A reference without digits or without its ';'
            // fails here.
            if (end > digits && end < text.size() && text[end] == ';' && append_code_point(out, value)) {
                i = end + 1;
                done = true;
            }
        }
        // An unrecognised '&' is copied as itself, and scanning resumes at the next byte.
        if (!done) out += text[i++];
    }
    return out;
}

int xml_count_numbered(const xml_range* range, const char* name) {
    if (!bound(range) || !name) return 0;
    int count = 0;
    const char* from = range->begin;
    for (int n = 1;; ++n) {
        char needle[300];
        // The closing quote in the needle keeps n="1" from matching n="10".
        std::snprintf(needle, sizeof needle, " %s=\"%d\"", name, n);
        const char* at = find_between(from, range->end, needle);
        if (!at) return count;
        count = n;
        // Each search starts where the previous number was found, so the numbers must appear in
        // increasing order. Counting stops at the first gap: ids 1, 2 and 4 give 2.
        from = at;
    }
}
