/*
 * Converts text between UTF-16, UTF-8 and the system code page. The two Unicode directions are
 * hand-written loops of one shape: with no buffer they only add up the output length, and with a
 * buffer they write until the next character plus the zero would not fit, then stop with a
 * terminated, cut text and return 0. The code-page directions go through a temporary UTF-16 copy
 * from the tracked allocator, sized by a measuring pass first. charset_convert runs its chosen
 * direction twice, once to size and once to fill a new tracked text.
 */
#include "nivoapi_charset.h"

#include <cstring>

#include <windows.h>

#include "nivoapi_memory.h"

namespace {

// Skips a leading UTF-8 byte-order mark. The length test keeps all three byte reads inside a text
// of at least three characters.
const unsigned char* skip_bom(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (std::strlen(text) > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    return p;
}

// Appends the UTF-16 units of a code point (a surrogate pair above U+FFFF);
// returns how many units it takes.  out may be null to only count.
int utf16_units(std::uint32_t code_point, wchar_t* out) {
    if (code_point < 0x10000) {
        if (out) out[0] = static_cast<wchar_t>(code_point);
        return 1;
    }
    // Example: U+1F600 becomes 0xF600 here, so the pair is 0xD83D (0xD800 | 0x3D) and 0xDE00
    // (0xDC00 | 0x200).
    code_point -= 0x10000;
    if (out) {
        out[0] = static_cast<wchar_t>(0xD800 | (code_point >> 10));
        out[1] = static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
    }
    return 2;
}

// Bytes in the UTF-8 form: below 0x80 one, below 0x800 two, below 0x10000 three, else four.
int utf8_length_of(std::uint32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

}  // namespace

int charset_utf16_to_utf8(const wchar_t* text, char* buffer, int size) {
    if (!text) return 0;
    int used = 0;
    for (const wchar_t* p = text; *p; ++p) {
        std::uint32_t c = static_cast<unsigned short>(*p);
        // A high surrogate followed by a low one is joined into one code point. Reading p[1] stays
        // in bounds because a high surrogate is never the terminator. Example: 0xD83D 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned short>(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone half of a pair
        }
        int length = utf8_length_of(c);
        if (size > 0 && buffer) {
            // The + 1 keeps room for the zero, so a cut text is still terminated, and the 0
            // returned tells the caller it was cut.
            if (used + length + 1 > size) {
                buffer[used] = 0;
                return 0;
            }
            auto* out = reinterpret_cast<unsigned char*>(buffer) + used;
            if (length == 1) {
                out[0] = static_cast<unsigned char>(c);
            } else if (length == 2) {
                out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
                out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (length == 3) {
                out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
                out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else {
                out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
                out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
        }
        used += length;
    }
    if (size > 0 && buffer) buffer[used] = 0;
    // The count includes the zero and is the same in measuring and writing calls, so a measuring
    // call sizes the buffer exactly.
    return used + 1;
}

int charset_utf8_to_utf16(const char* text, wchar_t* buffer, int size) {
    if (!text) return 0;
    // The byte-order mark is dropped before anything is counted, so it never reaches the output.
    const char* p = reinterpret_cast<const char*>(skip_bom(text));
    std::size_t left = std::strlen(p);
    bool measuring = size <= 0 || !buffer;
    int used = 0;
    while (left) {
        std::uint32_t c;
        std::size_t length = charset_utf8_next(p, left, &c);
        // Units are counted first so the fit test can refuse a surrogate pair whole rather than
        // write half of it.
        int units = utf16_units(c, nullptr);
        if (!measuring) {
            if (used + units + 1 > size) {
                buffer[used] = 0;
                return 0;
            }
            utf16_units(c, &buffer[used]);
        }
        used += units;
        p += length;
        left -= length;
    }
    if (!measuring) buffer[used] = 0;
    return used + 1;
}

int charset_ansi_to_utf8(const char* text, char* buffer, int size) {
    if (!text) return 0;
    // Passing -1 makes the count include the zero, so units sizes the UTF-16 copy exactly.
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0) return 0;
    auto* wide = static_cast<wchar_t*>(NIVO_MALLOC(NIVOAPI_UNIT, sizeof(wchar_t) * static_cast<unsigned>(units)));
    if (!wide) return 0;
    int result = 0;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) > 0) {
        // Size 0 only measures. A nonzero size without a buffer leaves result at 0.
        if (size == 0) result = charset_utf16_to_utf8(wide, nullptr, 0);
        else if (buffer) result = charset_utf16_to_utf8(wide, buffer, size);
    }
    NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

int charset_utf8_to_ansi(const char* text, char* buffer, int size) {
    if (!text) return 0;
    // Measured first so the temporary copy holds every unit and its zero.
    int units = charset_utf8_to_utf16(text, nullptr, 0);
    if (units <= 0) return 0;
    auto* wide = static_cast<wchar_t*>(NIVO_MALLOC(NIVOAPI_UNIT, sizeof(wchar_t) * static_cast<unsigned>(units)));
    if (!wide) return 0;
    int result = 0;
    if (charset_utf8_to_utf16(text, wide, units) > 0) {
        if (size == 0) result = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        else if (buffer && size > 0) result = WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, size, nullptr, nullptr);
    }
    NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

// Only the two charset_direction values are accepted. Any other direction, a null text or a failed
// sizing gives null.
char* charset_convert(const char* text, int direction) {
    if (!text) return nullptr;
    int (*convert)(const char*, char*, int);
    if (direction == charset_code_page_to_utf8) convert = charset_ansi_to_utf8;
    else if (direction == charset_utf8_to_code_page) convert = charset_utf8_to_ansi;
    else return nullptr;
    int size = convert(text, nullptr, 0);
    if (size < 1) return nullptr;
    auto* out = static_cast<char*>(NIVO_MALLOC(NIVOAPI_UNIT, static_cast<unsigned>(size)));
    if (!out) return nullptr;
    std::memset(out, 0, static_cast<unsigned>(size));
    // The second call gets exactly the measured size. If it returns 0, the new text is released
    // instead of returned.
    if (!convert(text, out, size)) {
        NIVO_FREE(NIVOAPI_UNIT, out);
        return nullptr;
    }
    return out;
}
