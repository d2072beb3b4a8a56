// The engine's platform on Windows (sorvik_platform.h): the character folder's
// files and the clock.  The generator's worker is in sorvik_external.
#include <atomic>
#include <string>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "sorvik_main.h"
#include "sorvik_platform.h"

namespace {

// A fixed clock for tests, in seconds since 1970; any negative value, the initial -1 included,
// selects the real clock. It is atomic, so a load never sees a half-written store.
std::atomic<long long> clock_override{-1};

}  // namespace

bool sorvik_read_file(const char* name, std::string& text) {
    std::string relative = name;
    // Names use '/' as in "scripts/script000.xml"; each becomes '\' so the path can be joined
    // under the character folder.
    for (char& c : relative)
        if (c == '/') c = '\\';
    char path[260];
    // False when the folder, separator and name together do not fit the 260-byte path.
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik_dll.folder, relative.c_str())) return false;
    char* loaded = file_load_text(path, 0);
    if (!loaded) return false;
    // The loaded text is copied into the string before its buffer is freed.
    text = loaded;
    NIVO_FREE(SORVIK_UNIT, loaded);
    return true;
}

bool sorvik_read_settings(profile_document& settings) {
    char path[260];
    if (!sorvik_config_path(path, sizeof path)) return false;
    profile_load(&settings, path);
    // True once the path fits, whatever profile_load made of the file.
    return true;
}

std::time_t sorvik_now() {
    long long fixed = clock_override.load();
    // With a fixed clock of 0, every time rule sees the first second of 1970.
    return fixed >= 0 ? static_cast<std::time_t>(fixed) : std::time(nullptr);
}

std::tm sorvik_local_time() {
    std::time_t now = sorvik_now();
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

#ifdef SORVIK_TESTING
extern "C" void sorvik_clock_override(long long seconds) { clock_override.store(seconds); }
#endif
