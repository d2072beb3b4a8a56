// Helpers of the text fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzz input as the zero-terminated text the readers take (a zero byte in
// the input ends the text there, as it would in a file read whole).
inline std::string fuzz_text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size).c_str();
}

// Splits a text at its first line "----" into the part before and the rest
// (the rest empty when there is no such line).
inline void fuzz_split(const std::string& text, std::string& first, std::string& rest) {
    std::size_t mark = text.find("\n----\n");
    first = text.substr(0, mark);
    rest = mark == std::string::npos ? std::string() : text.substr(mark + 6);
}
