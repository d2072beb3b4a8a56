// The character's model on the host side: model.txt (view settings and
// motion lists), the click areas of each motion, starting a motion list by
// name, hit-testing clicks, and the view line the settings offer for pasting.
#pragma once

#include <cstddef>
#include <string>

#include <windows.h>

#include "mascot_clock.h"
#include "modelkit_facade.h"

inline constexpr int model_list_limit = 16;
inline constexpr int model_click_motions = 128;
inline constexpr int model_click_areas = 16;

struct click_area {
    int left, top, right, bottom;
    char label[256];
};

struct model_view {
    float model[6];     // position x, y, z, rotation x, y, z
    float camera[6];    // position x, y, z, target x, y, z
    float near_far[2];
    int background[3];  // red, green, blue
};

// The mouth as lip sync drives it (mascot_lipsync): the model's あ, い, う, え,
// お morphs and their current weights.
struct lipsync_mouth {
    int morph[5];         // morph indices, -1 when the model lacks one
    int usable;           // 1 when the model has all five
    float weight[5];      // the weights set for the next draw
    int driving;          // 1 while lip sync holds the morphs (else the motions do)
    unsigned long long last_step;  // GetTickCount64 of the last step, 0 before the first
};

// The eyes and head as cursor following drives them (mascot_gaze).
struct gaze_state {
    int eyes, left_eye, right_eye, head, neck;  // bone indices, -1 when missing
    int usable;                                 // 1 when it has eyes or a head
    float yaw, pitch;                           // eased angles toward the cursor
    float eye_yaw, eye_pitch;                   // what the eye bones were last turned by
    unsigned long long last_step;               // the host's clock (ms) at the last step, 0 before the first
};

struct mascot_model {
    int handle;
    char path[260];
    char list_name[256];
    int list_count;
    int list[model_list_limit];
    int list_position;
    int list_loops;
    int fading;
    float fade_weight;
    int fade_attachment;
    float fade_time;
    int attachment;
    float length;
    float time;  // in the motion format's frames, 30 a second of the clock
    // The motions' clock: time and fade weight are brought forward by the
    // clock's time between frames.  Stopped when a list starts from outside a
    // frame, so that the next frame shows the new motion's first pose and
    // counts from there.
    int clock_running;
    clock_micros clock_at;  // when time and weight were last brought forward
    model_view view;
    int motion_count;
    int area_count[model_click_motions];
    click_area areas[model_click_motions][model_click_areas];
    lipsync_mouth mouth;
    gaze_state gaze;
};

// The kit every model of the host lives in (created by renderer_start).
modelkit::kit& model_kit();

mascot_model* model_load(const char* path);
void model_release(mascot_model* model);
int model_play_list(mascot_model* model, const char* name);
// Makes the current motion the outgoing one of a cross-fade (held at its
// time, weight 1.0), detaching an older outgoing motion first.
void model_fade_out_current(mascot_model* model);
int model_hit_test(const mascot_model* model, POINT point, SIZE client, char* label, std::size_t size);

// model.txt reading, shared with the character's view reading (Part of the
// character module): defaults, then the "@" lines of the file's text.
void model_view_defaults(model_view* view);
// Returns 0 when a line held a value no view can use (NaN, infinity, beyond a
// million): that line gets its defaults and, when refused_line is given, the
// first such line is copied there.
int model_view_parse(const char* text, model_view* view, std::string* refused_line = nullptr);
// The motion list of that name from model.txt's text: entries (at most 16),
// loop flag; false when there is no such list or it yields no motion.  A
// motion counts when exists(number) is true.
bool model_list_parse(const char* text, const char* name, int* entries, int* count, int* loops,
                      bool (*exists)(void* context, int motion), void* context);
// One click-area file's text into areas; returns how many (at most 16).
int model_areas_parse(const char* text, click_area* areas);
// The view line of the settings dialog.
std::string model_view_line(const float model[6], const float camera[6], const float near_far[2]);
