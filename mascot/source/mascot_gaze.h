// Eyes that follow the mouse cursor: the eye bones (両目, or 左目 and 右目)
// turn toward the cursor within the small range a model's eyes are made for
// (further, the iris slips out of the white: a crescent, or an eye all
// white), and the head (頭) and neck (首) take the rest of the turn within
// natural limits.  The turn eases in and out.  It eases back to the motion's
// own pose while a motion list other than the resting "everyday" plays (a
// talk motion, a click reaction).  A model without the bones is left alone.
//
// Threads: user-interface thread only (called while a frame is drawn).
#pragma once

#include <windows.h>

#include "mascot_model.h"

// Where the cursor is, seen from the character's head: the gaze turns by
// yaw (about the vertical axis) and pitch (nodding), in radians, before the
// limits; eyes, head and neck share it out (gaze_share).
struct gaze_angles {
    float yaw, pitch;
};

// The angles toward the cursor for a mascot window: the head stands at the
// window's horizontal centre, a fifth of its height from the top; strength 0
// to 100 scales them.  Positive yaw turns toward the viewer's right.
gaze_angles gaze_goal(POINT cursor, RECT window, int strength);

// A gaze shared out: the eyes take it up to their range, the head and neck
// together the rest up to theirs.  Signs as in gaze_angles.
struct gaze_turns {
    gaze_angles eyes, head;
};
gaze_turns gaze_share(gaze_angles gaze);
// The eyes' range (radians either way): no turn of the eyes goes beyond it.
gaze_angles gaze_eye_range();

// Eases the gaze toward the goal over the elapsed milliseconds: it sets off
// slowly, speeds up and settles without overshooting (a critically damped
// spring), whatever the frame rate.
void gaze_ease(gaze_state& gaze, gaze_angles goal, float milliseconds);

// Finds the bones of a freshly loaded model.
void gaze_bind(gaze_state& gaze, int handle);
// Eases toward the goal (or back to 0 when not following) over the elapsed
// milliseconds and sets the bones' extra rotations for the next draw.
void gaze_step(gaze_state& gaze, int handle, gaze_angles goal, bool following, float milliseconds);

struct mascot_system;
// One step before a frame is drawn, from the cursor, the window, the playing
// list and the GAZE and GAZESTRENGTH settings.
void gaze_frame(mascot_system* system);
