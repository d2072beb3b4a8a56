// Tracked memory and the error log.
//
// Every block handed between modules (GICP messages above all) comes from this
// allocator.  It remembers where each live block was allocated, puts three guard
// bytes "EOM" after the user area, and writes bad releases, overruns and leaks to
// error.log beside the running executable.
//
// Threads: each module (the host, each plug-in) has its own list.  The host's
// list is also entered by plug-ins from their own threads through the exported
// memory_malloci / memory_freei, so the list is guarded by one mutex.  The lock
// is never held while error.log is written.
#pragma once

#include <cstddef>
#include <cstdint>

// Unit name of the library's own allocations and reports.
#define NIVOAPI_UNIT "NIVOAPI"

// Kinds of error_report.
enum error_report_kind {
    error_kind_format = 1,  // message is a printf format, followed by its values
    error_kind_dump = 2,    // message, then (const void* block, std::uint64_t length)
};

void* memory_malloc(std::uint64_t size, const char* unit, const char* file, int line);
void memory_free(void* block, const char* unit, const char* file, int line, int record);
void* memory_realloc(void* block, std::uint64_t size, const char* unit, const char* file, int line, int record);
// Reports every live block as "Memory Leak" and forgets the records (the blocks
// themselves are left alone).  Run once at the very end of a module's life.
void memory_report_leaks(int record);
// Number of live tracked blocks; lets tests and shutdown checks see leaks early.
std::size_t memory_live_count();

// Appends one record to error.log when record is nonzero.  Returns 1, or 0 when
// a kind-1 text formats to nothing.
int error_report(int record, const char* unit, const char* file, int line, int kind, const char* message, ...);
int error_log_write(const char* text, const char* unit, const char* file, int line);

// error.log lives beside the executable unless the program moved its
// writable files elsewhere; "" goes back to the executable's folder.
void error_log_set_folder(const char* folder);
// The error.log path of this process: that folder + "\error.log".
// Exposed for tests and the settings page that shows the log.
void error_log_path(char* buffer, std::size_t size);

// Shorthands for a module's own allocations: define the unit at the call site.
#define NIVO_MALLOC(unit, size) memory_malloc((size), (unit), __FILE__, __LINE__)
#define NIVO_FREE(unit, block) memory_free((block), (unit), __FILE__, __LINE__, 1)
#define NIVO_REPORT(unit, ...) error_report(0, (unit), __FILE__, __LINE__, error_kind_format, __VA_ARGS__)
