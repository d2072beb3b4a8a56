// Conversions between the system code page (CP_ACP), UTF-8 and UTF-16.
//
// The UTF-8 coder takes every character: one- to four-byte sequences (a
// character above U+FFFF, an emoji from a generator, becomes a surrogate pair
// in UTF-16 and four bytes in UTF-8).  A byte that starts no valid sequence (a
// stray continuation byte, a sequence cut off) is one replacement character
// U+FFFD and the next byte is read afresh, so one bad byte never swallows the
// characters after it.  Three-byte encodings of surrogates, which older files
// may hold, are still read as the units they stand for.
#pragma once

#include <cstddef>
#include <cstdint>

enum charset_direction {
    charset_code_page_to_utf8 = 1,
    charset_utf8_to_code_page = 2,
};

// size 0: the UTF-8 size needed including the zero.  Otherwise nonzero after
// converting; 0 when no buffer is given or the text did not fit.
int charset_ansi_to_utf8(const char* text, char* buffer, int size);
// size 0: the code-page size needed including the zero.  Otherwise the bytes
// written including the zero, 0 on failure.
int charset_utf8_to_ansi(const char* text, char* buffer, int size);
// size <= 0: the UTF-8 size needed including the zero.  Otherwise the size
// written including the zero, or 0 when the text had to be cut (the output is
// still terminated).
int charset_utf16_to_utf8(const wchar_t* text, char* buffer, int size);
// size <= 0: the units needed including the zero.  Otherwise the units written
// including the zero, or 0 when the text had to be cut.
int charset_utf8_to_utf16(const char* text, wchar_t* buffer, int size);
// The character at text (at most available bytes): its code point (U+FFFD for
// a byte that starts no valid sequence) and the bytes it takes (1 for such a
// byte; 0 only when available is 0).
std::size_t charset_utf8_next(const char* text, std::size_t available, std::uint32_t* code_point);
// A new tracked text (unit "NIVOAPI") converted in the given direction, or none.
char* charset_convert(const char* text, int direction);
