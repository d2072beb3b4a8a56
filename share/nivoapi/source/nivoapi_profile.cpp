/*
 * Holds a profile as a vector of lines and edits it in place. Lookups find a [SECTION] header by
 * case-insensitive name, then scan the lines up to the next header for a KEY= line. profile_set
 * replaces such a line, inserts one after the section's last non-blank line, or appends a new
 * section; untouched lines keep their text. On Windows, profile_load reads a file and falls back
 * to "<path>.bak" when the text fails profile_text_usable. profile_save writes "<path>.new",
 * refreshes the backup from a usable current file, then moves the new file over the path.
 */
#include "nivoapi_profile.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Only spaces and tabs are trimmed.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// The case folding covers ASCII a-z only; every other byte, multibyte text included, must match
// exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The section name of a "[NAME]" line, or none.
std::optional<std::string_view> section_name(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The name is the trimmed text between '[' and the first ']'; anything after ']' is ignored,
    // so "[ Main ] ; x" gives "Main".
    return trim(t.substr(1, close - 1));
}

// The key of a "KEY=value" line, or none.
std::optional<std::string_view> key_name(std::string_view line) {
    // Any line holding '=' has a key, whatever else it contains; the key is the trimmed text
    // before the first '='.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The first matching header wins; a later header of the same name is never read or written.
std::size_t find_section(const profile_document& d, std::string_view section) {
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        auto name = section_name(d.lines[i]);
        if (name && same_name(*name, section)) return i;
    }
    return none;
}

// One past the last line of the section that starts at header.
std::size_t section_end(const profile_document& d, std::size_t header) {
    // The section ends at the next header line or at the end of the document.
    std::size_t i = header + 1;
    while (i < d.lines.size() && !section_name(d.lines[i])) ++i;
    return i;
}

// Only the first matching key inside the section is found.
std::size_t find_key(const profile_document& d, std::size_t header, std::string_view key) {
    std::size_t end = section_end(d, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        auto name = key_name(d.lines[i]);
        if (name && same_name(*name, key)) return i;
    }
    return none;
}

}  // namespace

profile_document profile_parse(std::string_view text) {
    profile_document d;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        d.lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return d;
}

std::string profile_text(const profile_document& d) {
    std::string text;
    // CR LF follows every line, including the last.
    for (const auto& line : d.lines) text.append(line).append("\r\n");
    return text;
}

std::optional<std::string> profile_get(const profile_document& d, std::string_view section, std::string_view key) {
    std::size_t header = find_section(d, section);
    if (header == none) return std::nullopt;
    std::size_t at = find_key(d, header, key);
    if (at == none) return std::nullopt;
    std::string_view line = d.lines[at];
    // The value is everything after the first '=', trimmed; KEY = "x y" yields x y.
    std::string_view value = trim(line.substr(line.find('=') + 1));
    // Only a matching pair of quotes at both ends is removed.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int profile_get_int(const profile_document& d, std::string_view section, std::string_view key, int fallback) {
    auto value = profile_get(d, section, key);
    if (!value || value->empty()) return fallback;
    // Leading digits as the profile functions read them; out-of-range values
    // wrap to 32 bits the same way.
    return static_cast<int>(static_cast<unsigned long>(std::strtoll(value->c_str(), nullptr, 10)));
}

void profile_set(profile_document& d, std::string_view section, std::string_view key, std::string_view value) {
    // The line is rebuilt from the caller's key, so a replaced line takes the new spelling and
    // loses its old spacing.
    std::string line = std::string(key) + "=" + std::string(value);
    std::size_t header = find_section(d, section);
    if (header == none) {
        // A missing section goes at the very end, with no blank line before it.
        d.lines.push_back("[" + std::string(section) + "]");
        d.lines.push_back(std::move(line));
        return;
    }
    std::size_t at = find_key(d, header, key);
    if (at != none) {
        d.lines[at] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so a blank line before the next
    // section stays where it was.
    std::size_t end = section_end(d, header);
    while (end > header + 1 && trim(d.lines[end - 1]).empty()) --end;
    d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(end), std::move(line));
}

void profile_set_int(profile_document& d, std::string_view section, std::string_view key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    profile_set(d, section, key, text);
}

void profile_remove(profile_document& d, std::string_view section, std::string_view key) {
    std::size_t header = find_section(d, section);
    if (header == none) return;
    std::size_t at = find_key(d, header, key);
    // Only the first matching line goes; the section header stays even when it becomes empty.
    if (at != none) d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(at));
}

bool profile_text_usable(std::string_view text) {
    // NUL is checked before parsing; a text without any header line is refused even if it holds
    // keys.
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    profile_document d = profile_parse(text);
    for (const auto& line : d.lines)
        if (section_name(line)) return true;
    return false;
}

#ifdef _WIN32
#include <windows.h>

namespace {

// Files larger than this are no profile we wrote.
constexpr DWORD profile_size_limit = 4u << 20;

// 1 read, 0 cannot be opened, -1 missing.
int read_whole(const char* path, std::string* text) {
    // Read, write and delete are shared, so a file that another program holds open can still be
    // read.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A missing file or folder is kept apart from other open failures.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : 0;
    }
    LARGE_INTEGER size{};
    text->clear();
    // A file over the limit, or one whose size cannot be read, comes back as empty text while
    // still returning 1, so it later fails profile_text_usable.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= profile_size_limit) {
        text->resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // A single ReadFile call: a failed read leaves empty text, and a short read keeps what
        // arrived.
        if (!text->empty() && !(ReadFile(file, text->data(), static_cast<DWORD>(text->size()), &got, nullptr))) got = 0;
        text->resize(got);
    }
    CloseHandle(file);
    return 1;
}

int write_whole(const char* path, const std::string& text) {
    // CREATE_ALWAYS truncates an existing file, and a share mode of 0 keeps others out while it is
    // written.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    BOOL ok = text.empty() || WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Success needs every byte written and flushed; empty text passes, because written stays 0 and
    // equals the size.
    ok = ok && written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok ? 1 : 0;
}

}  // namespace

int profile_load(profile_document* document, const char* path) {
    // The document is cleared first. Apart from a good read of the file or its backup it ends
    // empty, and a missing file returns profile_source_file with no lines.
    document->lines.clear();
    std::string text;
    int got = read_whole(path, &text);
    if (got == -1) return profile_source_file;
    if (got == 0) return 0;
    if (profile_text_usable(text)) {
        *document = profile_parse(text);
        return profile_source_file;
    }
    std::string backup = std::string(path) + ".bak";
    std::string saved;
    // The backup is only consulted when the file opened but its text was unusable.
    if (read_whole(backup.c_str(), &saved) == 1 && profile_text_usable(saved)) {
        *document = profile_parse(saved);
        return profile_source_last_good;
    }
    return profile_source_broken;
}

int profile_save(const profile_document& document, const char* path) {
    std::string fresh = std::string(path) + ".new";
    std::string backup = std::string(path) + ".bak";
    // The new copy is written first; on failure the partial .new file is deleted and both path and
    // .bak are left as they were.
    if (!write_whole(fresh.c_str(), profile_text(document))) {
        DeleteFileA(fresh.c_str());
        return 0;
    }
    // The last good copy: only a usable file may replace the previous one.
    std::string current;
    // The result of the backup write is not checked; the save goes on either way.
    if (read_whole(path, &current) == 1 && profile_text_usable(current)) write_whole(backup.c_str(), current);
    // REPLACE_EXISTING puts the new file over path in one rename, and WRITE_THROUGH returns only
    // after the move reaches the disk.
    if (!MoveFileExA(fresh.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(fresh.c_str());
        return 0;
    }
    return 1;
}
#endif
