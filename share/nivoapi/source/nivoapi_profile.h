// Profile files (config.ini of the host, the usage records of the characters)
// held in memory and written in one piece.
//
// Writing a profile with one WritePrivateProfileString call per key rewrites the
// whole file in place for each key: a process killed in the middle (power cut,
// end of session) leaves it empty.  Here the whole text is built first, written
// to "<file>.new", flushed, and only then renamed over the file; the previous
// file is kept as "<file>.bak", the last good copy that reading falls back to
// when the file itself is broken (empty, binary, no section).
//
// The format stays the one of the Windows profile functions: "[SECTION]" lines
// and "KEY=value" lines; names match without case; lines the document does not
// change (comments, other sections, unknown keys) are kept as they were.
//
// Threads: a document is a plain value; the file operations are not locked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct profile_document {
    std::vector<std::string> lines;  // without their line ends
};

// Splits text into lines (CR LF, LF or CR CR LF all end a line).
profile_document profile_parse(std::string_view text);
// The whole file text, every line ended with CR LF.
std::string profile_text(const profile_document& document);

// The value of SECTION/KEY with surrounding blanks and one pair of quotes
// removed, as GetPrivateProfileString gives it; none when the key is missing.
std::optional<std::string> profile_get(const profile_document& document, std::string_view section,
                                       std::string_view key);
int profile_get_int(const profile_document& document, std::string_view section, std::string_view key, int fallback);
// Sets SECTION/KEY (added at the end of its section, the section at the end of
// the file when missing).
void profile_set(profile_document& document, std::string_view section, std::string_view key, std::string_view value);
void profile_set_int(profile_document& document, std::string_view section, std::string_view key, int value);
// Removes SECTION/KEY; nothing when it is missing.
void profile_remove(profile_document& document, std::string_view section, std::string_view key);

// True for a text that can be a profile file written by us: not empty, no NUL
// byte, at least one "[SECTION]" line.
bool profile_text_usable(std::string_view text);

// What a load read: the file itself (or nothing, when it is missing), the last
// good copy in place of a broken file, or nothing because the file is broken
// and no usable copy is left (the caller's defaults then stand).
enum profile_source { profile_source_file = 1, profile_source_last_good = 2, profile_source_broken = 3 };

#ifdef _WIN32
// Loads path into document.  A missing file gives an empty document and 1.
// A broken file gives the last good copy ("<path>.bak") when that is usable
// (the return is then profile_source_last_good, and the caller should say so),
// else an empty document and profile_source_broken.  0 only when the file
// cannot be opened for reading.
int profile_load(profile_document* document, const char* path);
// Writes the document to "<path>.new", flushes it, keeps the current file as
// "<path>.bak" when it is usable, and renames the new file over path.
// 1 on success, 0 when any step fails (the file is then unchanged).
int profile_save(const profile_document& document, const char* path);
#endif
