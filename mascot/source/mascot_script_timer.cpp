/*
 * Paces the playing talk's reveal, hold and fade steps against three fixed timelines, so the steps
 * that have come due are applied even when the timers run late. talk_pace_begin only raises
 * waiting_start. The next catch-up then anchors all three timelines at the clock's now and applies
 * nothing. Each later catch-up takes the earliest due step from talk_pacing_next and ticks the
 * script, until nothing is due, the talk stops or ends, or the per-call limit is reached.
 */
#include "mascot_script_timer.h"

#include "mascot_script.h"
#include "mascot_system.h"

namespace {

constexpr clock_micros micros_per_ms = 1000;

// Steps applied in one catch-up at most: after a long suspension the rest
// follows on the next timer, so the window never freezes working them off.
constexpr int catch_up_limit = 10000;

// Due time of the next unapplied step: anchor 0, period 50000 and applied 2 give 150000.
clock_micros due_at(const talk_timeline& line) { return line.anchor + (line.applied + 1) * line.period; }

talk_timeline line_from(clock_micros now, int period_ms) {
    // A zero or negative period becomes 1 ms, so each applied step moves due_at forward and the
    // catch-up loop ends. For example, period_ms 40 gives a period of 40000.
    return {now, static_cast<clock_micros>(period_ms > 0 ? period_ms : 1) * micros_per_ms, 0};
}

mascot_talk_script* playing(const mascot_system* s) {
    return s->script_playing ? static_cast<mascot_talk_script*>(s->script) : nullptr;
}

}  // namespace

void talk_pacing_start(talk_pacing* pacing, clock_micros now, int dm_time, int sm_time, int em_time) {
    pacing->waiting_start = 0;
    pacing->reveal = line_from(now, talk_reveal_period(dm_time));
    pacing->hold = line_from(now, talk_hold_period(sm_time));
    pacing->fade = line_from(now, talk_fade_period(em_time));
}

int talk_pacing_next(talk_pacing* pacing, clock_micros now) {
    struct candidate {
        talk_timeline* line;
        int kind;
    } lines[3] = {{&pacing->reveal, tick_reveal}, {&pacing->hold, tick_hold}, {&pacing->fade, tick_fade}};
    candidate* earliest = nullptr;
    for (candidate& c : lines)
        if (due_at(*c.line) <= now && (!earliest || due_at(*c.line) < due_at(*earliest->line))) earliest = &c;
    if (!earliest) return 0;
    ++earliest->line->applied;
    return earliest->kind;
}

int talk_pace_catch_up(mascot_system* s) {
    clock_micros now = clock_now(s->clock);
    if (s->talk_pace.waiting_start) {
        // talk_pacing_start clears waiting_start, so only the first catch-up after talk_pace_begin
        // anchors the timelines here.
        talk_pacing_start(&s->talk_pace, now, s->dm_time, s->sm_time, s->em_time);
        return 0;
    }
    int applied = 0;
    while (applied < catch_up_limit) {
        mascot_talk_script* script = playing(s);
        // A finished talk waits for its end command; later steps would do nothing.
        if (!script || script->state == talk_finished) break;
        int kind = talk_pacing_next(&s->talk_pace, now);
        if (!kind) break;
        talk_script_tick(kind, script);
        ++applied;
    }
    return applied;
}

void talk_pace_begin(mascot_system* s) { s->talk_pace.waiting_start = 1; }

void talk_pace_restart(mascot_system* s) {
    talk_pace_catch_up(s);
    talk_pacing_start(&s->talk_pace, clock_now(s->clock), s->dm_time, s->sm_time, s->em_time);
}
