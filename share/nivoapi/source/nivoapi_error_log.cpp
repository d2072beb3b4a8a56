// Where error.log entries are stored on Windows: error.log beside the running
// executable, bounded in size.
#include <atomic>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "nivoapi_error_log.h"
#include "nivoapi_memory.h"

namespace {

// 1 MB of reports is thousands of them: more than anyone reads.
constexpr DWORD error_log_limit = 1u << 20;

// Set when the program's own folder cannot be written (see error_log_set_folder).
char error_log_folder[MAX_PATH] = {};

}  // namespace

void error_log_set_folder(const char* folder) {
    std::snprintf(error_log_folder, sizeof error_log_folder, "%s", folder ? folder : "");
}

void error_log_path(char* buffer, std::size_t size) {
    if (error_log_folder[0]) {
        std::snprintf(buffer, size, "%s\\error.log", error_log_folder);
        return;
    }
    char exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    char* slash = (n > 0 && n < MAX_PATH) ? std::strrchr(exe, '\\') : nullptr;
    if (slash) {
        *slash = 0;
        std::snprintf(buffer, size, "%s\\error.log", exe);
    } else {
        std::snprintf(buffer, size, "error.log");
    }
}

int error_log_append(const char* entry, std::size_t length) {
    char path[MAX_PATH + 16];
    error_log_path(path, sizeof path);
    // Bounded: past the limit the log becomes error.log.old (replacing the
    // older one) and a new log starts, so a plug-in failing in a loop cannot
    // fill the disk.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &attributes) &&
        (attributes.nFileSizeHigh || attributes.nFileSizeLow > error_log_limit)) {
        char old[MAX_PATH + 32];
        std::snprintf(old, sizeof old, "%s.old", path);
        MoveFileExA(path, old, MOVEFILE_REPLACE_EXISTING);
    }
    // Text mode on purpose: each "\r\n" reaches the disk as CR CR LF, the
    // layout the log's readers expect.
    std::FILE* log = std::fopen(path, "a");
    if (!log) {
        // Once per process: a log that cannot be written must not stop the
        // program with a box for every report.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            MessageBoxA(nullptr, "Nivo Mascot failed in the record of error log. ", "NIVO MASCOT", MB_OK);
        return 0;
    }
    std::fwrite(entry, 1, length, log);
    std::fclose(log);
    return 1;
}
