// Operating-system version tests, processor and memory load, shutting Windows down.
//
// Threads: the processor-load readings are process-wide and used by the main
// thread only (the resource timer).
#pragma once

#include <cstdint>
#include <string>

// Platform ids as the version record reports them.
enum system_platform { system_platform_9x = 1, system_platform_nt = 2 };

struct system_version {
    int platform;
    unsigned major;
    unsigned minor;
};

// The accepted-version mask of the program entry: 98, Me and NT 5, 6 and 10.
inline constexpr unsigned system_version_mask_program = 230;

// The mask's bit for the given system, or 0 (a pure function, for tests).
unsigned system_version_bit(const system_version& version);
int system_version_code_of(const system_version& version);
// The same for the running system.
system_version system_version_read();
unsigned system_version_accepted(unsigned mask);
int system_version_code();

// What a module's version block says of it: the file version's third number
// and the strings of its first translation (English, Unicode when it has none).
struct module_version {
    int build = 0;
    std::wstring description;    // FileDescription
    std::wstring internal_name;  // InternalName
    std::wstring copyright;      // LegalCopyright
};
// module: the HMODULE, or null for the program; 0 when it has no version block.
int module_version_read(void* module, module_version& version);

// One reading of the processor counters, in 100-nanosecond units.
struct system_cpu_reading {
    std::int64_t time;
    std::int64_t idle;  // summed over all processors
    int processors;
};

// The load bookkeeping between calls; process-wide for system_cpu_usage.
struct system_cpu_state {
    bool primed = false;
    system_cpu_reading last{};
    int last_load = 0;
};

// Feeds one reading into state; the rule of system_cpu_usage (for tests).
int system_cpu_usage_step(system_cpu_state& state, const system_cpu_reading& now, int* percent);
// Processor load in percent over the interval since the previous call; the
// first call only primes the measurement and leaves percent alone.
int system_cpu_usage(int* percent);
int system_memory_usage(double* used_megabytes, double* total_megabytes);
int system_exit_windows(unsigned flags, unsigned reason);
