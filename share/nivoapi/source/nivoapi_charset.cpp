#include "nivoapi_charset.h"

#include <cstring>

#include <windows.h>

#include "nivoapi_memory.h"

namespace {

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

const unsigned char* skip_bom(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (std::strlen(text) > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    return p;
}

// Units needed for the UTF-8 text including the zero; 0 when a sequence runs
// past the end.  Continuation bytes are not checked here: the conversion does.
int utf8_measure(const unsigned char* p) {
    int units = 0;
    while (*p) {
        int length = *p < 0x80 ? 1 : (*p >= 0xC2 && *p <= 0xDF) ? 2 : 3;
        for (int i = 1; i < length; ++i)
            if (!p[i]) return 0;
        p += length;
        ++units;
    }
    return units + 1;
}

// Decodes one sequence; 0 when it is not a 1-, 2- or 3-byte sequence.
int utf8_decode(const unsigned char* p, wchar_t* unit) {
    if (p[0] < 0x80) {
        *unit = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        if (!is_continuation(p[1])) return 0;
        *unit = static_cast<wchar_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        if (!is_continuation(p[1]) || !is_continuation(p[2])) return 0;
        *unit = static_cast<wchar_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    return 0;
}

int utf8_length_of_unit(wchar_t unit) {
    unsigned u = static_cast<unsigned short>(unit);
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

}  // namespace

int charset_utf16_to_utf8(const wchar_t* text, char* buffer, int size) {
    if (!text) return 0;
    if (size <= 0 || !buffer) {
        int needed = 1;
        for (const wchar_t* p = text; *p; ++p) needed += utf8_length_of_unit(*p);
        return needed;
    }
    int used = 0;
    for (const wchar_t* p = text; *p; ++p) {
        unsigned u = static_cast<unsigned short>(*p);
        int length = utf8_length_of_unit(*p);
        if (used + length + 1 > size) {
            buffer[used] = 0;
            return 0;
        }
        auto* out = reinterpret_cast<unsigned char*>(buffer) + used;
        if (length == 1) {
            out[0] = static_cast<unsigned char>(u);
        } else if (length == 2) {
            out[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
        used += length;
    }
    buffer[used] = 0;
    return used + 1;
}

int charset_utf8_to_utf16(const char* text, wchar_t* buffer, int size) {
    if (!text) return 0;
    const unsigned char* p = skip_bom(text);
    if (size <= 0 || !buffer) return utf8_measure(p);
    int used = 0;
    while (*p) {
        if (used + 1 >= size) {
            buffer[size - 1] = 0;
            return 0;
        }
        int length = utf8_decode(p, &buffer[used]);
        if (length == 0) {
            buffer[0] = 0;
            return 0;
        }
        p += length;
        ++used;
    }
    buffer[used] = 0;
    return used + 1;
}

int charset_ansi_to_utf8(const char* text, char* buffer, int size) {
    if (!text) return 0;
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0) return 0;
    auto* wide = static_cast<wchar_t*>(NIVO_MALLOC(NIVOAPI_UNIT, sizeof(wchar_t) * static_cast<unsigned>(units)));
    if (!wide) return 0;
    int result = 0;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) > 0) {
        if (size == 0) result = charset_utf16_to_utf8(wide, nullptr, 0);
        else if (buffer) result = charset_utf16_to_utf8(wide, buffer, size);
    }
    NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

int charset_utf8_to_ansi(const char* text, char* buffer, int size) {
    if (!text) return 0;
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
    if (!convert(text, out, size)) {
        NIVO_FREE(NIVOAPI_UNIT, out);
        return nullptr;
    }
    return out;
}
