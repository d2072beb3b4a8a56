// The character's model on the host side: model.txt (view settings and
// motion lists), the click areas of each motion, starting a motion list by
// name, hit-testing clicks, and the view line the settings offer for pasting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <windows.h>

#include "mascot_clock.h"
#include "mascot_model_text.h"
#include "modelkit_facade.h"

// The mouth as lip sync drives it (mascot_lipsync): the model's あ, い, う, え,
// お morphs and their current weights.
struct lipsync_mouth {
    int morph[5];                  // morph indices, -1 when the model lacks one
    int usable;                    // 1 when the model has all five
    float weight[5];               // the weights set for the next draw
    int driving;                   // 1 while lip sync holds the morphs (else the motions do)
    unsigned long long last_step;  // GetTickCount64 of the last step, 0 before the first
};

// The eyes and head as cursor following drives them (mascot_gaze).
struct gaze_state {
    int eyes, left_eye, right_eye, head, neck;  // bone indices, -1 when missing
    int usable;                                 // 1 when it has eyes or a head
    float yaw, pitch;                           // eased angles toward the cursor (eyes and head together)
    float yaw_speed, pitch_speed;               // how fast they change (radians a second), for easing in and out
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
// Files of the model that were found but could not be read (its numbered
// motions and its textures), as paths in the system's code page; the model
// goes on without them.
struct model_unreadable_file {
    std::string path;
    bool motion;  // else a texture
};
std::vector<model_unreadable_file> model_unreadable_files(const mascot_model* model);
int model_play_list(mascot_model* model, const char* name);
// Makes the current motion the outgoing one of a cross-fade (held at its
// time, weight 1.0), detaching an older outgoing motion first.
void model_fade_out_current(mascot_model* model);
int model_hit_test(const mascot_model* model, POINT point, SIZE client, char* label, std::size_t size);
