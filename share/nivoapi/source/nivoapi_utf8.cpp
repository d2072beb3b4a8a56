// Reading UTF-8 one character at a time (declared in nivoapi_charset.h).
// Kept free of the system's headers: the talk window's stepping, the
// engine's answers and the conversions all read text through it, and the
// native fuzz targets run it as it is.
#include "nivoapi_charset.h"

namespace {

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

std::size_t charset_utf8_next(const char* text, std::size_t available, std::uint32_t* code_point) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    *code_point = 0xFFFD;
    if (!available) return 0;
    auto continuation = [&](std::size_t i) { return i < available && is_continuation(p[i]); };
    if (p[0] < 0x80) {
        *code_point = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF && continuation(1)) {
        *code_point = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (p[0] >= 0xE0 && p[0] <= 0xEF && continuation(1) && continuation(2)) {
        *code_point = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (p[0] >= 0xF0 && p[0] <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        std::uint32_t c = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            *code_point = c;
            return 4;
        }
    }
    // A stray or cut-off byte stands for itself as one replacement character;
    // the bytes after it are read afresh.
    return 1;
}
