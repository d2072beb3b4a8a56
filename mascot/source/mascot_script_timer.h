// The talk's pace.  The reveal, hold and fade steps of the playing talk fall
// on three fixed timelines, each at the period of its speed setting (DMTIME,
// SMTIME, EMTIME), counted from the moment the talk started.  Whenever one of
// the script timers or a frame comes round, every step that has fallen due by
// then is applied, in the order the steps fell due.  A timer message that
// arrives late (the window busy drawing, a slow plug-in, a loaded machine)
// therefore never stretches a talk: the line is revealed, held and faded in
// the time its settings give, whatever the timers' punctuality.
//
// Threads: the user-interface thread only, like the state record.
#pragma once

#include <cstdint>

#include "mascot_clock.h"

struct mascot_system;

// One kind of step: its period and how many of its steps have been applied
// since the anchor.
struct talk_timeline {
    clock_micros anchor;
    clock_micros period;
    std::int64_t applied;
};

struct talk_pacing {
    talk_timeline reveal, hold, fade;
    int waiting_start;  // begun, timelines not yet started
};

// Starts the three timelines at now with the periods of the speed settings.
void talk_pacing_start(talk_pacing* pacing, clock_micros now, int dm_time, int sm_time, int em_time);
// The kind (tick_reveal, tick_hold, tick_fade) of the earliest step due by
// now that has not been applied, marked applied; 0 when none is due.  Steps
// due at the same moment come in the order reveal, hold, fade.
int talk_pacing_next(talk_pacing* pacing, clock_micros now);

// A new talk's pace: its timelines start at the first catch-up after this,
// when the window's message loop can show its steps (a talk asked for during
// start-up or inside a long call would otherwise be half revealed before its
// first character could be seen).
void talk_pace_begin(mascot_system* s);
// The script timers set again (new speed settings): the steps already due
// under the old periods are applied, then the timelines start afresh at now.
void talk_pace_restart(mascot_system* s);
// Applies to the playing talk every step due by the clock's now.  The talk is
// looked up again after each step, since a step's notification may end it or
// let another talk cut in.  Returns how many steps were applied.
int talk_pace_catch_up(mascot_system* s);
