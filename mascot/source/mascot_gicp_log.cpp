// gicp.log: every exchange that reaches the host, when GICPLOG is on.  Lines
// are written through a text-mode stream, so the fixed lines end in CR CR LF
// on disk, which the log's reader relies on.
#include "mascot_gicp_log.h"

#include <cstdio>
#include <ctime>

#include "mascot_system.h"
#include "nivoapi_path.h"

namespace {

std::FILE* open_log(const char* folder, const char* mode) {
    char path[260];
    if (!path_join(path, sizeof path, {folder, "gicp.log"}, MASCOT_UNIT)) return nullptr;
    return std::fopen(path, mode);
}

}  // namespace

int gicp_log_start(const char* program_folder) {
    std::FILE* log = open_log(program_folder, "w");
    if (!log) return 0;
    std::fclose(log);
    return 1;
}

int gicp_log_write(const char* program_folder, int kind, const char* text, bool result) {
    if (kind != 1 && kind != 3) return 1;
    std::FILE* log = open_log(program_folder, "a");
    if (!log) return 0;
    if (kind == 1) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        std::fprintf(log, "#BEGIN-----\r\n$%02d:%02d:%02d\r\n%s\r\n", local.tm_hour, local.tm_min, local.tm_sec,
                     text ? text : "");
    } else {
        std::fprintf(log, "#PARTITION-----\r\n$%s\r\n%s\r\n#END-----\r\n", result ? "TRUE" : "FALSE", text ? text : "");
    }
    std::fclose(log);
    return 1;
}
