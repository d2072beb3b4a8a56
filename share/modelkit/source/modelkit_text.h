// Text encodings of the model and motion formats, converted to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace modelkit {

// Shift-JIS (code page 932) bytes to UTF-8.  Stops at the first zero byte; a
// lead byte cut off by the end of a fixed-size field is dropped; bytes that
// are no character become U+FFFD.
std::string sjis_to_utf8(const char* bytes, std::size_t size);
// UTF-16LE bytes to UTF-8 (surrogate pairs joined; lone surrogates become U+FFFD).
std::string utf16le_to_utf8(const char* bytes, std::size_t size);
void append_utf8(std::string& out, unsigned code_point);
// UTF-8 to Shift-JIS; characters the code page lacks become '?'.
std::string utf8_to_sjis_text(const std::string& utf8);

// ASCII letters compared without case; other bytes exactly.
bool equals_nocase(std::string_view a, std::string_view b);

}  // namespace modelkit
