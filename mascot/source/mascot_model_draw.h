// Drawing the character into the mascot window: the renderer's start and end,
// one frame with camera, placement, motion playback and cross-fades, and the
// frame presented into the window (its background colour is the window's
// colour key, so everything the model does not cover shows the desktop).
#pragma once

#include <windows.h>

#include "mascot_model.h"
#include "mascot_system.h"

// renderer_setting: 0 automatic, 1 the GPU (Direct3D 11), 2 software (RENDERER
// of config.ini); automatic draws in software where the Direct3D device is a
// software one.  Any other value counts as automatic.
int renderer_start(renderer_part& state, HWND window, int width, int height, int quality, int size_setting,
                   int renderer_setting = 0);
int renderer_end(renderer_part& state);
// Draws and presents one frame into dc; model may be none.  The model's
// motions are first brought forward to now (the clock's time): motion time
// runs at the motion format's 30 frames a second and a cross-fade lasts about
// 0.57 s, however often frames are drawn.
int model_draw_frame(renderer_part& state, HDC dc, mascot_model* model, const view_override& view, clock_micros now);
// The samples a size setting gives (1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8, 5 -> 16, else 4).
int renderer_samples(int size_setting);
// How many frames have been presented (for tests and the status of the program).
unsigned long renderer_frame_count(const renderer_part& state);
// The next frame is copied into the window whole, not only where it changed.
void renderer_present_whole(renderer_part& state);
// Whether the frames are drawn by Direct3D 11 (else by the software renderer).
bool renderer_uses_gpu(const renderer_part& state);
// Makes the mascot window see-through: where the colour key is not matched
// (RGB(1, 1, 1) unless the character's view sets BACKGROUND) and with the
// whole window's alpha translate (TRANSLATE, 0 to 255).  Where the system
// composes the window's own alpha the frames carry both and the edges are
// soft; else the window gets the colour key and the constant alpha.
void renderer_see_through(renderer_part& state, HWND window, COLORREF key, int translate);
// Whether the window shows its own alpha (else the colour key).
bool renderer_uses_pixel_alpha(const renderer_part& state);
