// Where error.log entries go in the native build (tests and fuzz programs of
// the portable modules): standard error, where the test's output shows them.
// NIVO_QUIET_ERROR_LOG set to anything drops them (the fuzz programs report
// on every broken input).
#include <cstdio>
#include <cstdlib>

#include "nivoapi_error_log.h"
#include "nivoapi_memory.h"

void error_log_set_folder(const char*) {}

void error_log_path(char* buffer, std::size_t size) { std::snprintf(buffer, size, "error.log"); }

int error_log_append(const char* entry, std::size_t length) {
    static const bool quiet = std::getenv("NIVO_QUIET_ERROR_LOG") != nullptr;
    if (!quiet) std::fwrite(entry, 1, length, stderr);
    return 1;
}
