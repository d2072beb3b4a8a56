// The mascot window's timers.  The repaint timer paces the frames: every 16 ms
// the whole window is invalidated without erasing and WM_PAINT draws one
// frame.  The three script timers step the playing talk script.
#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "mascot_system.h"
#include "mascot_window.h"

void timers_start(HWND window) {
    SetTimer(window, mascot_timer_repaint, 16, nullptr);
    if (!mascot) return;
    SetTimer(window, mascot_timer_reveal, static_cast<UINT>(talk_reveal_period(mascot->dm_time)), nullptr);
    SetTimer(window, mascot_timer_hold, static_cast<UINT>(talk_hold_period(mascot->sm_time)), nullptr);
    SetTimer(window, mascot_timer_fade, static_cast<UINT>(talk_fade_period(mascot->em_time)), nullptr);
}

void timers_stop(HWND window) {
    for (UINT_PTR id : {mascot_timer_repaint, mascot_timer_reveal, mascot_timer_hold, mascot_timer_fade}) KillTimer(window, id);
}

bool timer_tick(HWND window, UINT_PTR id) {
    switch (id) {
    case mascot_timer_repaint: InvalidateRect(window, nullptr, FALSE); return true;
    case mascot_timer_reveal:
    case mascot_timer_hold:
    case mascot_timer_fade:
        if (mascot && mascot->script_playing && mascot->script)
            talk_script_tick(id == mascot_timer_reveal ? tick_reveal : id == mascot_timer_hold ? tick_hold : tick_fade,
                             static_cast<mascot_talk_script*>(mascot->script));
        return true;
    default: return false;
    }
}
