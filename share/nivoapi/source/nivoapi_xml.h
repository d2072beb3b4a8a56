// The element search every GICP and document reader uses.
//
// This is not an XML parser.  An element is found by its open and close tags
// written out in full and searched as plain, case-sensitive substrings inside a
// range the reader chose; nesting of the same element is counted; attributes,
// entities and character references are not interpreted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct xml_range {
    const char* begin = nullptr;
    const char* end = nullptr;
};

// Colour read from XML, in the byte order blue, green, red, 0.
struct xml_color {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

struct xml_rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The range over a whole text; fails for no text or an empty one.
int xml_range_bind(xml_range* range, const char* text);
// Narrows the range to the content of the first open_tag...close_tag pair in it,
// counting nested pairs.  Fails when the pair is missing or its content empty
// (the range is then left empty).
int xml_range_narrow(xml_range* range, const char* open_tag, const char* close_tag);
// How many bytes the element searches of this thread have looked at so far:
// lets tests show that a search's work grows with the text, not its square.
std::uint64_t xml_bytes_examined();
// Whole content equals text, byte for byte.
int xml_range_equals(const xml_range* range, const char* text);
// The content as a new tracked text (unit "NIVOAPI"); none for an empty range.
char* xml_range_dup(const xml_range* range);
// Copies the content with its zero into buffer: length+1 on success, 0 when it
// does not fit.  Without a buffer: the content's length.
int xml_range_copy(const xml_range* range, char* buffer, int size);
// The content read as a decimal int, 0 when unreadable.
int xml_range_to_int(const xml_range* range);
// Content length in bytes (0 for an unbound range).
int xml_range_length(const xml_range* range);

// <color><red/><green/><blue/></color>: 1 and the colour, else 0 and the defaults.
int xml_read_color(const xml_range* range, xml_color* color, int red, int green, int blue);
// <rect><left/><top/><right/><bottom/></rect>: 1 and the rectangle, else 0 and the defaults.
int xml_read_rect(const xml_range* range, xml_rect* rect, int left, int top, int right, int bottom);
// Text inside GICP envelopes, one rule for every path: the sender escapes
// "&", "<" and ">" (xml_text_escape), the receiver undoes it
// (xml_text_unescape, which also reads &quot;, &apos; and numeric references;
// an "&" that starts none of them stays as it is, so raw text from older
// plug-ins reads unchanged).
std::string xml_text_escape(std::string_view text);
std::string xml_text_unescape(std::string_view text);
// Counts the unbroken run  name="1", name="2", ... found in order in the range.
int xml_count_numbered(const xml_range* range, const char* name);
