/*
 * Writes the bridge's log. bridge_log_open records the file and the secret once; each later
 * bridge_log call opens the file, appends one time-stamped line with the secret masked by
 * bridge_log_redact, and closes it again. Before bridge_log_open, or when the file cannot be
 * opened, lines are dropped without notice.
 */
#include "bridge_log.h"

#include <windows.h>

#include <cstdio>

namespace {

// The log of this one run of the program (it is a short-lived process).
struct log_state {
    std::wstring path;
    std::string secret;
} log_file;

std::wstring widen(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
    return wide;
}

}  // namespace

std::string bridge_log_redact(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "***");
    return text;
}

void bridge_log_open(const std::string& path, const std::string& secret) {
    log_file.path = widen(path);
    log_file.secret = secret;
    // Keep the log small: past 256 KB the old lines move to nivobridge.log.old.
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A non-zero high size word means at least 4 GB. The rename overwrites an earlier .old, so at
    // most one old file remains, and the size is checked only here, once a run.
    if (GetFileAttributesExW(log_file.path.c_str(), GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh || data.nFileSizeLow > 256 * 1024))
        MoveFileExW(log_file.path.c_str(), (log_file.path + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
}

void bridge_log(const std::string& line) {
    if (log_file.path.empty()) return;
    // Opening and closing the file for every line puts each line on disk before ExitProcess can
    // end the run.
    std::FILE* file = _wfopen(log_file.path.c_str(), L"ab");
    if (!file) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string text = bridge_log_redact(line, log_file.secret);
    std::fprintf(file, "%04u-%02u-%02u %02u:%02u:%02u %s\r\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                 now.wSecond, text.c_str());
    std::fclose(file);
}
