// The host's clock: the one time source that everything paced by time reads
// (motion time, cross-fades, the talk's ticks, the frame-rate cap).  It lives
// in the state record, so a test sets its own source and moves time by hand.
//
// Threads: read on the user-interface thread only.
#pragma once

#include <cstdint>

// Microseconds on a steady count that never goes back.
using clock_micros = std::int64_t;

inline constexpr clock_micros clock_per_second = 1000000;

struct mascot_clock {
    // Where the time comes from; none means the system's steady counter.
    clock_micros (*source)(void* context);
    void* context;
};

clock_micros clock_now(const mascot_clock& clock);
// The system's steady counter (the performance counter) in microseconds.
clock_micros clock_system_now();
