/*
 * Formats printf-style text into caller buffers or a new tracked allocation, and compares or
 * searches byte strings ignoring ASCII case. The three formatting calls share format_list, whose
 * result is the formatted length plus one, so it can be checked directly against a buffer size.
 */
#include "nivoapi_string.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nivoapi_memory.h"

namespace {

// A null buffer turns the call into a pure measurement: "%d" with 1234 yields 5 whatever the size.
int format_list(char* buffer, std::size_t size, const char* format, va_list values) {
    if (!format) return 0;
    if (!buffer) size = 0;
    int length = std::vsnprintf(buffer, size, format, values);
    return length < 0 ? 0 : length + 1;
}

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

}  // namespace

int string_format(char* buffer, std::size_t size, const char* format, ...) {
    va_list values;
    va_start(values, format);
    int result = format_list(buffer, size, format, values);
    va_end(values);
    return result;
}

int string_format_fit(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0) return 0;
    va_list values;
    va_start(values, format);
    int result = format_list(buffer, size, format, values);
    va_end(values);
    // The text fits only when its length plus one is at most size: "1234" needs 5, so size 4 fails
    // and the partial text is wiped.
    if (result == 0 || static_cast<std::size_t>(result) > size) {
        std::memset(buffer, 0, size);
        return 0;
    }
    return 1;
}

char* string_format_alloc(const char* format, ...) {
    va_list values, measure;
    va_start(values, format);
    // The first vsnprintf consumes its va_list, so the measuring pass works on a copy and values
    // stays unread for the real write.
    va_copy(measure, values);
    int needed = format_list(nullptr, 0, format, measure);
    va_end(measure);
    char* text = nullptr;
    if (needed > 0) {
        text = static_cast<char*>(NIVO_MALLOC(NIVOAPI_UNIT, static_cast<std::size_t>(needed)));
        if (text) std::vsnprintf(text, static_cast<std::size_t>(needed), format, values);
    }
    va_end(values);
    return text;
}

int string_compare_nocase(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        int x = upper(*a), y = upper(*b);
        // Ordering uses the uppercased bytes: "a" against "_" compares 65 with 95 and gives -1.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        if (x == 0) return 0;
    }
}

const char* string_find_nocase(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    std::size_t n = std::strlen(part);
    for (const char* p = text;; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] && upper(p[i]) == upper(part[i])) ++i;
        // The match is tried before the end test, so an empty part matches at text itself.
        if (i == n) return p;
        if (!*p) return nullptr;
    }
}
