// Bounded formatting and case-insensitive comparison of byte strings.
#pragma once

#include <cstddef>

#if defined(__GNUC__)
#define NIVO_PRINTF(f, v) __attribute__((format(printf, f, v)))
#else
#define NIVO_PRINTF(f, v)
#endif

// Formats into buffer (writes at most size-1 characters and always terminates).
// Returns the full formatted length plus one, 0 when formatting fails.  With no
// buffer and size 0 it only measures.
int string_format(char* buffer, std::size_t size, const char* format, ...) NIVO_PRINTF(3, 4);
// 1 when the whole text fits and was written; otherwise 0 and all size bytes are zero.
int string_format_fit(char* buffer, std::size_t size, const char* format, ...) NIVO_PRINTF(3, 4);
// A new tracked text (unit "NIVOAPI") of exactly length+1 bytes; release with memory_free.
char* string_format_alloc(const char* format, ...) NIVO_PRINTF(1, 2);

// 0 when equal ignoring ASCII case; else -1 or 1 by the first differing byte (unsigned).
int string_compare_nocase(const char* a, const char* b);
// The first occurrence of part in text ignoring case, or none.
const char* string_find_nocase(const char* text, const char* part);
