// When the mascot window draws a frame.  The repaint timer comes round every
// 16 ms; on each round a frame is drawn only when the frame-rate cap
// (FRAMERATE: 60, 30 or 15 frames a second) allows one and someone could see
// it: not while the window is hidden, in standby, fully covered by other
// windows or off every screen, on a locked session, or while the screen saver
// runs.  The cap changes only how often frames are drawn: motions, cross-fades
// and talks follow the clock, not the frames.
//
// Threads: the user-interface thread only, like the state record.
#pragma once

#include <windows.h>

#include "mascot_clock.h"

struct mascot_system;

inline constexpr int frame_rate_default = 60;
// The repaint timer's period in milliseconds.
inline constexpr UINT frame_repaint_period = 16;

// What the frames' decisions remember between rounds (in mascot_system).
struct frame_pacing {
    unsigned long drawn;              // frames drawn since start
    clock_micros next_due;            // when the cap allows the next one
    int covered;                      // the covering check's last answer
    clock_micros covered_checked_at;  // and when it was asked (0: never)
    int session_locked;               // the session is locked or its console taken away
    int screen_saver_running;         // as the screen-saver watch last saw it
    int asked;                        // the repaint timer asked for the paint to come
};

// Why no frame may be drawn now; drawing_none when one may.  Every condition
// that pauses the frames is combined here.
enum drawing_pause {
    drawing_none = 0,
    drawing_no_window,
    drawing_hidden,
    drawing_standby,
    drawing_locked,
    drawing_screen_saver,
    drawing_covered,
};
int drawing_paused(mascot_system* s, clock_micros now);

// Frames a second for a FRAMERATE value: 60, 30 or 15; any other value gives 60.
int frame_rate_of(int setting);
// Whether a frame is due at now: nothing pauses drawing and the cap allows it.
bool frame_due(mascot_system* s, clock_micros now);
// The repaint timer: asks for a frame (invalidates the window) when one is due.
void frame_tick(HWND window, mascot_system* s);
// WM_PAINT of the mascot window: draws and presents one frame.
void frame_paint(HWND window, mascot_system* s);
// WM_WTSSESSION_CHANGE: notes whether the session can be seen.
void frame_session_change(mascot_system* s, WPARAM event);

// True when no part of the window can be seen: it lies off every monitor, or
// opaque visible windows above it cover all of it.  Layered and transparent
// windows above it do not count (they may let it show through).
bool window_fully_covered(HWND window);
