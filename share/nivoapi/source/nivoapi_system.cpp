/*
 * Classifies the running Windows version, measures processor and physical memory load, shuts the
 * system down and reads a module's version strings. Version reads prefer RtlGetVersion from ntdll
 * and fall back to GetVersionExA. The mask and code tests and the usage calls each read the
 * version afresh. Processor load is the difference between successive readings kept in one
 * file-scope state, so system_cpu_usage must be called repeatedly. Functions from ntdll, kernel32
 * and advapi32 are looked up at run time, so a missing export gives a failure result instead of a
 * load error.
 */
#include "nivoapi_system.h"

#include <windows.h>

#include <cstdio>
#include <vector>

// Each known system gets one bit: 9x 4.0, 4.10 and 4.90 take 0x01 to 0x04, and NT majors 4, 5, 6
// and 10 take 0x10 to 0x80. The program mask 230 is 0x02|0x04|0x20|0x40|0x80, so 9x 4.0 and NT 4
// fall outside it.
unsigned system_version_bit(const system_version& v) {
    if (v.platform == system_platform_9x && v.major == 4) {
        if (v.minor == 0) return 0x01;
        if (v.minor == 10) return 0x02;
        if (v.minor == 90) return 0x04;
        return 0;
    }
    if (v.platform == system_platform_nt) {
        switch (v.major) {
        case 4: return 0x10;
        case 5: return 0x20;
        case 6: return 0x40;
        case 10: return 0x80;
        default: return 0;
        }
    }
    return 0;
}

// Maps a version to one of 0, 1, 2, 4, 8 or 4096: 9x 4.10 gives 2, NT 5.1 gives 8, NT 3.51 gives
// 4096, and an unknown platform gives 0.
int system_version_code_of(const system_version& v) {
    if (v.platform == system_platform_9x) {
        if (v.major != 4) return 4096;
        if (v.minor == 0) return 1;
        if (v.minor == 10 || v.minor == 90) return 2;
        return v.minor <= 9 ? 0 : 2;
    }
    if (v.platform == system_platform_nt) {
        if (v.major < 4) return 4096;
        return v.major == 4 ? 4 : 8;
    }
    return 0;
}

system_version system_version_read() {
    // RtlGetVersion tells the truth; GetVersionEx reports 6.2 to programs that
    // are not manifested for newer systems.
    using rtl_get_version = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll
                   ? reinterpret_cast<rtl_get_version>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
    if (!get || get(&info) != 0) {
        OSVERSIONINFOA narrow{};
        narrow.dwOSVersionInfoSize = sizeof narrow;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        // When both reads fail, platform is 0, which system_memory_usage treats as failure.
        if (!GetVersionExA(&narrow)) return {0, 0, 0};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        return {static_cast<int>(narrow.dwPlatformId), narrow.dwMajorVersion, narrow.dwMinorVersion};
    }
    return {static_cast<int>(info.dwPlatformId), info.dwMajorVersion, info.dwMinorVersion};
}

unsigned system_version_accepted(unsigned mask) { return mask & system_version_bit(system_version_read()); }

int system_version_code() { return system_version_code_of(system_version_read()); }

int system_cpu_usage_step(system_cpu_state& state, const system_cpu_reading& now, int* percent) {
    if (!state.primed) {
        state.primed = true;
        state.last = now;
        return 1;
    }
    // Once primed, a null percent returns 0 and leaves state.last as it was, so the next interval
    // still starts at the previous reading.
    if (!percent) return 0;
    std::int64_t idle = now.idle - state.last.idle;
    std::int64_t time = now.time - state.last.time;
    if (idle > 0 && time > 0 && now.processors > 0) {
        // Idle time is summed over all processors, so it is divided by their count. An idle delta
        // of 300 over a time delta of 100 on 4 processors is 75 percent idle, and 100 - 75 + 0.5
        // truncates to a load of 25.
        double load = 100.0 - static_cast<double>(idle) / static_cast<double>(time) * 100.0 / now.processors + 0.5;
        int whole = static_cast<int>(load);
        // A result outside 0..100 keeps the previous load. When the counters did not advance,
        // percent gets the previous load only if it is nonzero; otherwise percent is left alone.
        if (whole >= 0 && whole <= 100) state.last_load = whole;
        *percent = state.last_load;
    } else if (state.last_load != 0) {
        *percent = state.last_load;
    }
    state.last = now;
    return 1;
}

namespace {

std::int64_t filetime_value(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

system_cpu_state cpu_state;

}  // namespace

int system_cpu_usage(int* percent) {
    int code = system_version_code();
    // Codes 1 and 2 come only from the 9x platform. They report 0 here without touching the state.
    if (code == 1 || code == 2) return 0;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    FILETIME now{}, idle{}, kernel{}, user{};
    GetSystemTimeAsFileTime(&now);
    if (!GetSystemTimes(&idle, &kernel, &user)) return 0;
    // Both the wall time and the idle counter are 100-nanosecond counts, each joined from its two
    // 32-bit halves.
    system_cpu_reading reading{filetime_value(now), filetime_value(idle), static_cast<int>(info.dwNumberOfProcessors)};
    return system_cpu_usage_step(cpu_state, reading, percent);
}

int system_memory_usage(double* used_megabytes, double* total_megabytes) {
    system_version version = system_version_read();
    if (version.platform == 0) return 0;
    double total = 0, available = 0;
    if (version.platform == system_platform_nt && version.major >= 5) {
        using global_memory_status_ex = BOOL(WINAPI*)(MEMORYSTATUSEX*);
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        auto get = kernel ? reinterpret_cast<global_memory_status_ex>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "GlobalMemoryStatusEx")))
                          : nullptr;
        // Returns 1 with the outputs untouched when GlobalMemoryStatusEx is missing or fails.
        if (!get) return 1;
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!get(&status)) return 1;
        total = static_cast<double>(status.ullTotalPhys);
        available = static_cast<double>(status.ullAvailPhys);
    } else {
        MEMORYSTATUS status{};
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        total = static_cast<double>(status.dwTotalPhys);
        available = static_cast<double>(status.dwAvailPhys);
    }
    // Byte counts become megabytes by dividing by 1048576, so 8589934592 total bytes give 8192.
    if (used_megabytes) *used_megabytes = (total - available) / 1048576.0;
    if (total_megabytes) *total_megabytes = total / 1048576.0;
    return 1;
}

int system_exit_windows(unsigned flags, unsigned reason) {
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    if (!advapi) return 0;
    using lookup_fn = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
    using adjust_fn = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD);
    using open_fn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    auto lookup = reinterpret_cast<lookup_fn>(reinterpret_cast<void*>(GetProcAddress(advapi, "LookupPrivilegeValueA")));
    auto adjust = reinterpret_cast<adjust_fn>(reinterpret_cast<void*>(GetProcAddress(advapi, "AdjustTokenPrivileges")));
    auto open = reinterpret_cast<open_fn>(reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
    int result = 0;
    HANDLE token = nullptr;
    if (lookup && adjust && open && open(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (lookup(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
            adjust(token, FALSE, &privileges, 0, nullptr, nullptr);
            // AdjustTokenPrivileges can succeed without granting the privilege and then reports
            // ERROR_NOT_ALL_ASSIGNED through GetLastError, so the last error is tested instead of
            // its return value. The privilege is switched off again only when ExitWindowsEx
            // succeeds.
            if (GetLastError() == ERROR_SUCCESS && ExitWindowsEx(flags, reason)) {
                privileges.Privileges[0].Attributes = 0;
                adjust(token, FALSE, &privileges, 0, nullptr, nullptr);
                result = 1;
            }
        }
        CloseHandle(token);
    }
    FreeLibrary(advapi);
    return result;
}

namespace {

std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
    struct translation {
        WORD language, code_page;
    }* translations = nullptr;
    UINT size = 0;
    wchar_t query[128];
    // Each translation entry is two WORDs, so a size of at least 4 means one entry exists; without
    // one, the 040904b0 block is used. Language 0x0409 with code page 0x04b0 builds the query
    // \StringFileInfo\040904b0\FileDescription.
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size) &&
        size >= 4)
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                      translations[0].code_page, name);
    else std::swprintf(query, 128, L"\\StringFileInfo\\040904b0\\%ls", name);
    wchar_t* value = nullptr;
    // A missing string gives an empty text, not a failure.
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &size) || !value) return L"";
    return value;
}

}  // namespace

int module_version_read(void* module, module_version& version) {
    // version is reset first, so any failure leaves build 0 and empty strings.
    version = {};
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH)) return 0;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (!size) return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        version.build = HIWORD(fixed->dwFileVersionLS);
    version.description = version_string(block, L"FileDescription");
    version.internal_name = version_string(block, L"InternalName");
    version.copyright = version_string(block, L"LegalCopyright");
    return 1;
}
