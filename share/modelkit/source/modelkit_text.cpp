/*
 * Converts Shift-JIS and UTF-16LE byte strings to UTF-8, compares ASCII text without case, and
 * converts UTF-8 back to Shift-JIS. Both Shift-JIS directions use the same double-byte table of 60
 * lead slots by 189 trail bytes. Zero entries in the table mean unmapped. The reverse direction
 * inverts the table once into a hash map.
 */
#include "modelkit_text.h"

namespace modelkit {

namespace {
#include "modelkit_sjis_table.inc"

// 31 leads from 0x81 to 0x9F and 29 from 0xE0 to 0xFC, 60 slots in all.
bool is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

unsigned double_byte(unsigned char lead, unsigned char trail) {
    if (trail < 0x40 || trail > 0xFC) return 0;
    // Example: lead 0x82 and trail 0xA0 give slot 1 and index 189 + 0x60 = 285. Lead 0xE0 maps to
    // slot 31.
    unsigned slot = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u;
    return sjis_double_byte[slot * 189u + (trail - 0x40u)];
}

}  // namespace

// Emits 1 to 4 bytes by range. Example: 0xFF61 becomes EF BD A1.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string sjis_to_utf8(const char* bytes, std::size_t size) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // Stops at the first zero byte, as zero-padded fixed-size fields end there.
    for (std::size_t i = 0; i < size && p[i]; ++i) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xA1 && c <= 0xDF) {
            // Single bytes 0xA1 to 0xDF map in order onto U+FF61 to U+FF9F.
            append_utf8(out, 0xFF61u + (c - 0xA1u));  // half-width katakana
        } else if (is_lead(c)) {
            // A lead byte with no trail is dropped along with the rest of the input.
            if (i + 1 >= size || !p[i + 1]) break;  // cut off by a fixed-size field
            unsigned cp = double_byte(c, p[i + 1]);
            append_utf8(out, cp ? cp : 0xFFFDu);
            ++i;
        } else {
            // The bytes that are neither ASCII, half-width nor lead (0x80, 0xA0, 0xFD to 0xFF)
            // each become U+FFFD.
            append_utf8(out, 0xFFFDu);
        }
    }
    return out;
}

std::string utf16le_to_utf8(const char* bytes, std::size_t size) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // An odd final byte is ignored.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        unsigned unit = p[i] | (p[i + 1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
            unsigned low = p[i + 2] | (p[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                append_utf8(out, 0x10000u + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
                i += 2;
                continue;
            }
        }
        // Unpaired surrogates become U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        append_utf8(out, unit);
    }
    return out;
}

// Only A to Z are folded; bytes at or above 0x80 must match exactly.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace modelkit

#include <unordered_map>

namespace modelkit {

namespace {

// Decodes without validation. A stray continuation byte is returned as its own value, and a
// sequence cut off at the end uses the bits read so far.
unsigned next_code_point(const std::string& s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned cp = extra == 3 ? c & 7u : extra == 2 ? c & 15u : extra == 1 ? c & 31u : c;
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 63u);
    return cp;
}

}  // namespace

std::string utf8_to_sjis_text(const std::string& utf8) {
    // Built once on first use. emplace keeps the first entry, so a code point listed twice maps to
    // its lowest slot and trail.
    static const std::unordered_map<unsigned, unsigned> reverse = [] {
        std::unordered_map<unsigned, unsigned> map;
        for (unsigned slot = 0; slot < 60; ++slot)
            for (unsigned trail = 0; trail < 189; ++trail) {
                unsigned cp = sjis_double_byte[slot * 189 + trail];
                unsigned lead = slot < 31 ? 0x81 + slot : 0xE0 + slot - 31;
                if (cp) map.emplace(cp, (lead << 8) | (trail + 0x40));
            }
        return map;
    }();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned cp = next_code_point(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
            // Inverts the half-width katakana rule of sjis_to_utf8.
            out += static_cast<char>(0xA1 + (cp - 0xFF61));
        } else if (auto it = reverse.find(cp); it != reverse.end()) {
            out += static_cast<char>(it->second >> 8);
            out += static_cast<char>(it->second & 0xFF);
        } else {
            // Code points with no Shift-JIS form become '?'.
            out += '?';
        }
    }
    return out;
}

}  // namespace modelkit
