// Eyes that follow the mouse cursor: the eye bones (両目, or 左目 and 右目)
// and, more gently, the head (頭) and neck (首) turn toward the cursor within
// natural limits, easing in and out.  They ease back to the motion's own pose
// while a motion list other than the resting "everyday" plays (a talk motion,
// a click reaction).  A model without the bones is left alone.
//
// Threads: user-interface thread only (called while a frame is drawn).
#pragma once

#include <windows.h>

#include "mascot_model.h"

// Where the cursor is, seen from the character's head: the head turns by
// yaw (about the vertical axis) and pitch (nodding), in radians, at full
// strength before the limits; the eyes turn twice as far.
struct gaze_angles {
    float yaw, pitch;
};

// The angles toward the cursor for a mascot window: the head stands at the
// window's horizontal centre, a fifth of its height from the top; strength 0
// to 100 scales them.  Positive yaw turns toward the viewer's right.
gaze_angles gaze_goal(POINT cursor, RECT window, int strength);

// Finds the bones of a freshly loaded model.
void gaze_bind(gaze_state& gaze, int handle);
// Eases toward the goal (or back to 0 when not following) over the elapsed
// milliseconds and sets the bones' extra rotations for the next draw.
void gaze_step(gaze_state& gaze, int handle, gaze_angles goal, bool following, float milliseconds);

struct mascot_system;
// One step before a frame is drawn, from the cursor, the window, the playing
// list and the GAZE and GAZESTRENGTH settings.
void gaze_frame(mascot_system* system);
