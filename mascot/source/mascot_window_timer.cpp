// The mascot window's timers.  The repaint timer comes round every 16 ms and
// asks for a frame when the frame-rate cap allows one and nothing pauses
// drawing (module mascot_window_frame); WM_PAINT then draws it.  The three
// script timers bring the playing talk forward by every step that has fallen
// due (module mascot_script_timer), and so does the repaint timer, so a late
// timer message never stretches a talk.  The screen-saver watch and the
// second timer raise the notices of the user's habits.
#include "mascot_window_timer.h"

#include <cstdio>
#include <string>

#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "nivoapi_random.h"
#include "nivoapi_system.h"
#include "mascot_script.h"
#include "mascot_script_timer.h"
#include "mascot_system.h"
#include "mascot_window_fullscreen.h"

// Tracks the screen saver across polls: the first poll that sees it running records the time and
// returns -1, and the first poll after it stops returns whole minutes away (150000 ms gives 2);
// every other poll returns -1.
int screen_saver_step(timer_part& t, bool running, DWORD now) {
    if (running && !t.screen_saver_seen) {
        t.screen_saver_seen = true;
        t.screen_saver_since = now;
        return -1;
    }
    if (!running && t.screen_saver_seen) {
        t.screen_saver_seen = false;
        DWORD away = now - t.screen_saver_since - (t.screen_saver_since >= now ? 1 : 0);
        return static_cast<int>(away / 60000);
    }
    return -1;
}

// Counts down once per call; at zero it reports due and draws a new countdown. A negative
// countdown is redrawn without being due, and out-of-range frequency or difference leaves the
// countdown unchanged.
bool tweet_due(mascot_system* s) {
    static const int bases[4] = {300, 600, 1200, 1800};
    static const int spreads[4][3] = {{60, 120, 240}, {60, 240, 480}, {120, 540, 1080}, {120, 840, 1680}};
    if (s->tweet_countdown > 0) {
        --s->tweet_countdown;
        return false;
    }
    bool due = s->tweet_countdown == 0;
    if (s->talk_frequency >= 0 && s->talk_frequency < 4 && s->talk_difference >= 0 && s->talk_difference < 3) {
        // r can be negative, so the remainder can be too: with frequency 1 and difference 2 (base
        // 600, spread 480) the new countdown falls anywhere from 121 to 1079.
        int r = static_cast<std::int32_t>(random_next());
        s->tweet_countdown = bases[s->talk_frequency] - r % spreads[s->talk_frequency][s->talk_difference];
    }
    return due;
}

// At most one notice per tick, checked in this order. An earlier notice returns at once, so the
// tweet countdown and the CPU count skip that tick.
second_tick_notice second_tick(mascot_system* s, const second_tick_readings& r) {
    if (s->healthcare) {
        // Seconds since Windows started, not since the program started. With frequency 1 (7200 s)
        // the notice fires at 7200 s with "<hour>2</hour>".
        DWORD seconds = r.clock_ms / 1000;
        static const DWORD intervals[4] = {3600, 7200, 10800, 30000};
        if (s->healthcare_frequency >= 0 && s->healthcare_frequency < 4 && seconds != 0 &&
            seconds % intervals[s->healthcare_frequency] == 0) {
            char data[40];
            std::snprintf(data, sizeof data, "<hour>%lu</hour>", static_cast<unsigned long>(seconds / 3600));
            return {"HEALTHCARE", data};
        }
    }
    if (s->talk && tweet_due(s)) return {"TWEET", ""};
    if (s->cpu && r.cpu_known) {
        if (r.cpu_percent > 90) {
            // Counts consecutive ticks above 90%, capped at the int maximum so it cannot overflow.
            // Any tick at 90% or below resets it.
            if (s->high_load_seconds < 2147483647) ++s->high_load_seconds;
        } else {
            s->high_load_seconds = 0;
        }
        static const int due_at[3] = {30, 10, 5};
        if (s->cpu_quality < 0 || s->cpu_quality > 2) {
            MASCOT_REPORT("%s", "");
        } else {
            int count = s->high_load_seconds;
            // First notice after due_at ticks of high load (quality 2: after 5), then one every
            // 300 ticks while it lasts (300, 600, ...).
            if (count == due_at[s->cpu_quality] || (count > 0 && count % 300 == 0))
                return {"RESOURCE", "<device>CPU</device>"};
        }
    }
    if (s->memory && r.memory_known && r.memory_total > 0) {
        static const double thresholds[3] = {90, 80, 70};
        if (s->memory_quality < 0 || s->memory_quality > 2) {
            MASCOT_REPORT("%s", "");
            return {};
        }
        // Percent of memory in use. A notice is raised once on crossing the threshold and again
        // only after usage falls back to the threshold or below.
        double x = r.memory_used / r.memory_total * 100;
        if (x > thresholds[s->memory_quality]) {
            if (!s->timers.memory_noted) {
                s->timers.memory_noted = true;
                return {"RESOURCE", "<device>MEMORY</device>"};
            }
        } else {
            s->timers.memory_noted = false;
        }
    }
    return {};
}

namespace {

// Periods come from the DMTIME, SMTIME and EMTIME settings through the talk period functions.
void script_timers_set(HWND window, const mascot_system* s) {
    SetTimer(window, mascot_timer_reveal, static_cast<UINT>(talk_reveal_period(s->dm_time)), nullptr);
    SetTimer(window, mascot_timer_hold, static_cast<UINT>(talk_hold_period(s->sm_time)), nullptr);
    SetTimer(window, mascot_timer_fade, static_cast<UINT>(talk_fade_period(s->em_time)), nullptr);
}

}  // namespace

// Returns 1 for the three known kinds and 0 otherwise.
int timer_control(int kind, HWND window, mascot_system* s) {
    switch (kind) {
    case timers_start_all:
        // The screen saver is polled every 100 ms, and the user-habit notices are checked once per
        // second.
        SetTimer(window, mascot_timer_screen_saver, 100, nullptr);
        SetTimer(window, mascot_timer_second, 1000, nullptr);
        SetTimer(window, mascot_timer_repaint, frame_repaint_period, nullptr);
        script_timers_set(window, s);
        return 1;
    case timer_script_restart:
        // Setting an existing timer replaces its period; the playing talk
        // keeps the steps it has earned and goes on at the new pace.
        script_timers_set(window, s);
        talk_pace_restart(s);
        return 1;
    case timers_stop_all:
        for (UINT_PTR id : {mascot_timer_repaint, mascot_timer_reveal, mascot_timer_hold, mascot_timer_fade,
                            mascot_timer_screen_saver, mascot_timer_second})
            KillTimer(window, id);
        return 1;
    default: MASCOT_REPORT("timer_control: unknown kind %d", kind); return 0;
    }
}

// Returns false for timer ids not owned here, so the caller can pass them on.
bool timer_tick(HWND window, mascot_system* s, UINT_PTR id) {
    switch (id) {
    case mascot_timer_repaint:
        if (!s) return true;
        // Catching up before drawing lets the frame show every talk step that is already due.
        talk_pace_catch_up(s);
        frame_tick(window, s);
        return true;
    case mascot_timer_reveal:
    case mascot_timer_hold:
    case mascot_timer_fade:
        if (s) talk_pace_catch_up(s);
        return true;
    case mascot_timer_screen_saver: {
        BOOL running = FALSE;
        // If the query fails, the frame's screen-saver flag keeps its last value.
        if (!s || !SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0)) return true;
        // Set even when the back greeting is off, because frame drawing depends on it.
        s->frame.screen_saver_running = running ? 1 : 0;  // no frames while it runs
        if (!s->back_greeting) return true;
        int minutes = screen_saver_step(s->timers, running != FALSE, GetTickCount());
        if (minutes >= 0) notice_send(s, "BACKSEAT", ("<minute>" + std::to_string(minutes) + "</minute>").c_str());
        return true;
    }
    case mascot_timer_second: {
        if (!s) return true;
        second_tick_readings r;
        r.clock_ms = GetTickCount();
        int percent = 0;
        // The CPU and memory readings are only taken when their notices are switched on. An
        // unknown CPU reading leaves the percent at 0.
        r.cpu_known = s->cpu && system_cpu_usage(&percent);
        r.cpu_percent = percent;
        r.memory_known = s->memory && system_memory_usage(&r.memory_used, &r.memory_total);
        second_tick_notice notice = second_tick(s, r);
        if (notice.parameter) notice_send(s, notice.parameter, notice.data.c_str());
        // Runs every second whether or not a notice was sent.
        fullscreen_follow(s);
        return true;
    }
    default: return false;
    }
}
