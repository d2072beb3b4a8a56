// Lip sync from the talk text: while a line is revealed, the character's mouth
// takes the shape of the last revealed character's vowel (あ, い, う, え, お or
// closed), blended over a few frames, on the model's five standard mouth
// morphs.  Punctuation, line breaks, waits and the end of the reveal close the
// mouth; when the mouth has closed the morphs go back to the model's motion.
// A model without the five morphs is left alone.
//
// Threads: user-interface thread only (called while a frame is drawn).
#pragma once

#include <string>

#include "mascot_model.h"

enum mouth_shape { mouth_closed = -1, mouth_a = 0, mouth_i = 1, mouth_u = 2, mouth_e = 3, mouth_o = 4 };

// The shape one character asks for: kana by their vowel; Latin vowels as
// themselves, m, b, p closed, other letters and digits a little open (あ);
// kanji alternate between あ and お by their code; everything else closed.
int mouth_shape_of(char32_t c);

struct mascot_talk_script;
// The shape the playing talk asks for now: the last revealed character's while
// revealing (and not waiting), closed otherwise or when no talk plays.
int lipsync_target(const mascot_talk_script* script);

// Finds the mouth morphs of a freshly loaded model.
void lipsync_bind(lipsync_mouth& mouth, int handle);
// Moves the mouth toward the target over the elapsed milliseconds (a full
// change takes about 80 ms) and sets the morphs for the next draw.
void lipsync_step(lipsync_mouth& mouth, int handle, int target, float milliseconds);

struct mascot_system;
// One step before a frame is drawn: the playing talk's shape (closed when the
// LIPSYNC setting is off) over the time since the last frame.
void lipsync_frame(mascot_system* system);
