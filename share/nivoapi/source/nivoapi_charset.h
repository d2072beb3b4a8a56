// Conversions between the system code page (CP_ACP), UTF-8 and UTF-16.
//
// The UTF-8 coder is deliberately the narrow one the system's files and messages
// were written with: every 16-bit unit is encoded on its own (a character above
// U+FFFF becomes two three-byte sequences, one per surrogate), and the decoder
// accepts one-, two- and three-byte sequences only.
#pragma once

enum charset_direction {
    charset_code_page_to_utf8 = 1,
    charset_utf8_to_code_page = 2,
};

// size 0: the UTF-8 size needed including the zero.  Otherwise nonzero after
// converting; 0 when no buffer is given or the text did not fit.
int charset_ansi_to_utf8(const char* text, char* buffer, int size);
// size 0: the code-page size needed including the zero.  Otherwise the bytes
// written including the zero, 0 on failure (invalid UTF-8 included).
int charset_utf8_to_ansi(const char* text, char* buffer, int size);
// size <= 0: the UTF-8 size needed including the zero.  Otherwise the size
// written including the zero, or 0 when the text had to be cut (the output is
// still terminated).
int charset_utf16_to_utf8(const wchar_t* text, char* buffer, int size);
// size <= 0: the units needed including the zero.  Otherwise the units written
// including the zero, or 0 on invalid input or when the text had to be cut.
int charset_utf8_to_utf16(const char* text, wchar_t* buffer, int size);
// A new tracked text (unit "NIVOAPI") converted in the given direction, or none.
char* charset_convert(const char* text, int direction);
