#include "mascot_clock.h"

#include <windows.h>

clock_micros clock_system_now() {
    // The counter's frequency is fixed at boot; asking once is enough.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    // Split so that the multiplication cannot overflow after long uptimes.
    std::int64_t seconds = count.QuadPart / frequency, rest = count.QuadPart % frequency;
    return seconds * clock_per_second + rest * clock_per_second / frequency;
}

clock_micros clock_now(const mascot_clock& clock) {
    return clock.source ? clock.source(clock.context) : clock_system_now();
}
