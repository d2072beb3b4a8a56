#include "mascot_window_frame.h"

#include <dwmapi.h>
#include <wtsapi32.h>

#include "mascot_gaze.h"
#include "mascot_lipsync.h"
#include "mascot_model_draw.h"
#include "mascot_system.h"

namespace {

// Walking the windows above ours costs a call per window (a server round trip
// under Wine), too much for every round of the repaint timer; a covered
// character starts moving again at most this long after it is uncovered.
constexpr clock_micros covered_check_interval = clock_per_second / 4;

// Frames fall due on a steady beat of the cap's interval.  A round of the
// repaint timer draws the frame that falls due within half a round from now,
// so 16 ms rounds give exactly 60, 30 or 15 frames a second on average
// instead of slipping to the next whole round.
constexpr clock_micros round_leeway = frame_repaint_period * 1000 / 2;

clock_micros frame_interval(const mascot_system* s) { return clock_per_second / frame_rate_of(s->frame_rate); }

bool hides_what_is_below(HWND window) {
    if (!IsWindowVisible(window) || IsIconic(window)) return false;
    if (GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) return false;
    BOOL cloaked = FALSE;  // a window of another virtual desktop, or one the shell keeps out of sight
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked) return false;
    return true;
}

// The part of the screen a window paints: without the invisible resize
// borders that the window rectangle includes on newer systems.
bool painted_rect(HWND window, RECT* r) {
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, r, sizeof *r))) return true;
    return GetWindowRect(window, r) != FALSE;
}

}  // namespace

bool window_fully_covered(HWND window) {
    RECT own;
    if (!GetWindowRect(window, &own) || IsRectEmpty(&own)) return false;
    if (!MonitorFromRect(&own, MONITOR_DEFAULTTONULL)) return true;
    HRGN uncovered = CreateRectRgnIndirect(&own);
    if (!uncovered) return false;
    bool covered = false;
    for (HWND above = GetWindow(window, GW_HWNDPREV); above && !covered; above = GetWindow(above, GW_HWNDPREV)) {
        RECT r;
        if (!hides_what_is_below(above) || !painted_rect(above, &r)) continue;
        HRGN piece = CreateRectRgnIndirect(&r);
        if (!piece) continue;
        covered = CombineRgn(uncovered, uncovered, piece, RGN_DIFF) == NULLREGION;
        DeleteObject(piece);
    }
    DeleteObject(uncovered);
    return covered;
}

int drawing_paused(mascot_system* s, clock_micros now) {
    if (!s->mascot_window) return drawing_no_window;
    if (!IsWindowVisible(s->mascot_window) || IsIconic(s->mascot_window)) return drawing_hidden;
    if (s->standby) return drawing_standby;
    if (s->frame.session_locked) return drawing_locked;
    if (s->frame.screen_saver_running) return drawing_screen_saver;
    if (s->frame.covered_checked_at == 0 || now - s->frame.covered_checked_at >= covered_check_interval ||
        now < s->frame.covered_checked_at) {
        s->frame.covered = window_fully_covered(s->mascot_window) ? 1 : 0;
        s->frame.covered_checked_at = now;
    }
    if (s->frame.covered) return drawing_covered;
    return drawing_none;
}

int frame_rate_of(int setting) { return setting == 30 || setting == 15 ? setting : frame_rate_default; }

bool frame_due(mascot_system* s, clock_micros now) {
    if (drawing_paused(s, now) != drawing_none) return false;
    return s->frame.drawn == 0 || now + round_leeway >= s->frame.next_due;
}

void frame_tick(HWND window, mascot_system* s) {
    if (!frame_due(s, clock_now(s->clock))) return;
    s->frame.asked = 1;
    InvalidateRect(window, nullptr, FALSE);
}

void frame_paint(HWND window, mascot_system* s) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    clock_micros now = clock_now(s->clock);
    // A paint the timer asked for changes only what the new frame changed; one
    // Windows asks for (the window shown again, uncovered) gets all of it.
    if (!s->frame.asked) renderer_present_whole(s->render);
    s->frame.asked = 0;
    lipsync_frame(s);
    gaze_frame(s);
    model_draw_frame(s->render, dc, s->model, s->view, now);
    // On the beat; after a pause or a frame slower than the beat, a new beat
    // starts from now (frames missed are not made up in a burst).
    clock_micros interval = frame_interval(s);
    bool on_beat = s->frame.drawn > 0 && now - s->frame.next_due < interval;
    s->frame.next_due = on_beat ? s->frame.next_due + interval : now + interval;
    ++s->frame.drawn;
    EndPaint(window, &paint);
}

void frame_session_change(mascot_system* s, WPARAM event) {
    switch (event) {
    case WTS_SESSION_LOCK:
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT: s->frame.session_locked = 1; break;
    case WTS_SESSION_UNLOCK:
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT: s->frame.session_locked = 0; break;
    default: break;
    }
}
