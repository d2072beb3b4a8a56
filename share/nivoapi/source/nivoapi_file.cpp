/*
 * Reads whole files into tracked, zero-terminated texts and wraps an attribute test and a profile
 * write. file_load_text opens the file, refuses sizes above 0x7FFFFFFF bytes, skips a UTF-8
 * byte-order mark and reads the rest into a zeroed buffer one byte longer than the data. When
 * asked to convert, it passes that buffer to charset_convert and releases the raw copy.
 */
#include "nivoapi_file.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_charset.h"
#include "nivoapi_memory.h"

bool file_exists(const char* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

char* file_load_text(const char* path, int convert) {
    if (!path) {
        NIVO_REPORT(NIVOAPI_UNIT, "file_load_text: no path");
        return nullptr;
    }
    // Share mode 0 asks for exclusive access, so a file another handle holds open fails here and
    // returns null without a report.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;

    LARGE_INTEGER size64{};
    if (!GetFileSizeEx(file, &size64) || size64.QuadPart > 0x7FFFFFFF) {
        NIVO_REPORT(NIVOAPI_UNIT, "file_load_text: %s is too large", path);
        CloseHandle(file);
        return nullptr;
    }
    DWORD size = static_cast<DWORD>(size64.QuadPart);
    // Three bytes are read only to test for a byte-order mark. When they are something else, the
    // file pointer goes back to the start so nothing is lost.
    if (size > 2) {
        unsigned char head[3] = {};
        DWORD got = 0;
        if (ReadFile(file, head, 3, &got, nullptr) && got == 3 && head[0] == 0xEF && head[1] == 0xBB &&
            head[2] == 0xBF) {
            size -= 3;
        } else {
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        }
    }
    char* text = static_cast<char*>(NIVO_MALLOC(NIVOAPI_UNIT, std::uint64_t{size} + 1));
    if (!text) {
        CloseHandle(file);
        return nullptr;
    }
    std::memset(text, 0, std::size_t{size} + 1);
    DWORD got = 0;
    // An empty file skips ReadFile and yields the zeroed one-byte text.
    BOOL ok = size == 0 || (ReadFile(file, text, size, &got, nullptr) && got == size);
    CloseHandle(file);
    if (!ok) {
        NIVO_FREE(NIVOAPI_UNIT, text);
        NIVO_REPORT(NIVOAPI_UNIT, "file_load_text: reading %s failed", path);
        return nullptr;
    }
    if (!convert) return text;
    // The raw text is released whether or not conversion succeeds, and a failed conversion returns
    // null.
    char* converted = charset_convert(text, charset_utf8_to_code_page);
    NIVO_FREE(NIVOAPI_UNIT, text);
    return converted;
}

BOOL profile_write_int(const char* section, const char* key, int value, const char* file) {
    // 16 bytes hold the longest int, -2147483648, and its zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, file);
}
