/*
 * Builds backslash-joined paths into fixed buffers, finds the folder of a loaded module, and
 * deletes a file or a folder tree with the Windows API. path_join clears the whole buffer when the
 * joined text does not fit. path_delete_tree builds each child path with path_join and calls
 * itself on every entry before removing the folder.
 */
#include "nivoapi_path.h"

#include <cstring>

#include "nivoapi_memory.h"
#include "nivoapi_string.h"

int path_join(char* buffer, std::size_t size, std::initializer_list<const char*> parts, const char* unit) {
    if (!buffer || size == 0) return 0;
    std::size_t used = 0;
    bool first = true;
    for (const char* part : parts) {
        if (!part) part = "";
        // n counts the part plus its separator. Example: size 10 with parts "ab" and "cde": after
        // "ab" used is 2, then n is 4 and 6 < 10, so the buffer holds "ab\cde" with used 6.
        std::size_t n = std::strlen(part) + (first ? 0 : 1);
        // Using >= keeps one byte free for the terminating 0.
        if (used + n >= size) {
            std::memset(buffer, 0, size);
            error_report(0, unit, __FILE__, __LINE__, error_kind_format, "%s", path_too_deep_text);
            return 0;
        }
        if (!first) buffer[used++] = '\\';
        std::memcpy(buffer + used, part, n - (first ? 0 : 1));
        used += n - (first ? 0 : 1);
        first = false;
    }
    buffer[used] = 0;
    return 1;
}

int path_module_folder(HMODULE module, char* buffer, std::size_t size) {
    char full[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, full, MAX_PATH);
    // n equal to MAX_PATH means the name was cut off, so it counts as failure.
    if (n == 0 || n >= MAX_PATH) return 0;
    char* slash = std::strrchr(full, '\\');
    if (!slash) return 0;
    *slash = 0;
    return string_format(buffer, size, "%s", full) ? 1 : 0;
}

int path_delete_tree(const char* path) {
    if (!path) return 0;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path);
        return 1;
    }
    char pattern[path_size];
    if (!string_format_fit(pattern, sizeof pattern, "%s\\*.*", path)) return 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        std::size_t folder_length = std::strlen(path);
        do {
            // When a child path would not fit path_size the walk stops and returns 0; entries
            // already deleted stay deleted.
            if (folder_length + std::strlen(entry.cFileName) + 1 > path_size - 1) {
                FindClose(search);
                return 0;
            }
            // Skips ".", ".." and every name beginning with a dot, so those entries survive.
            if (entry.cFileName[0] == '.') continue;
            char child[path_size];
            if (path_join(child, sizeof child, {path, entry.cFileName})) path_delete_tree(child);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    // A folder that still holds dot entries stays; the tree counts as handled.
    RemoveDirectoryA(path);
    return 1;
}
