#include "mascot_gaze.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mascot_system.h"

namespace {

// The eyes' range.  A model's eye bones turn the iris inside the white of the
// eye; PMD and PMX files say nothing of how far, and models are made for a
// small turn (a tenth of a radian or so: the iris of a stylised eye is most of
// its white).  Measured on the shipped characters facing the viewer, nine
// tenths of each iris stays in sight at this range, four fifths at 0.2.
const gaze_angles eye_range{0.14f, 0.09f};
// The head and neck together (the head turns 70% of it, the neck 30%).
const gaze_angles head_range{0.6f, 0.3f};
// How quickly the gaze settles: a critically damped spring of this angular
// frequency (per second) is 90% there after about 0.45 s.
constexpr float ease_frequency = 8.5f;

void set_bone(int handle, int bone, float yaw, float pitch) {
    if (bone < 0) return;
    modelkit::quat turn = modelkit::quat_from_euler({pitch, yaw, 0});
    model_kit().bone_set_extra_rotation(handle, bone, turn);
}

// One angle of a critically damped spring moved on by t seconds, exactly
// (so a long frame neither overshoots nor swings).
void spring(float& angle, float& speed, float goal, float t) {
    const float w = ease_frequency;
    float c1 = angle - goal, c2 = speed + w * c1;
    float decay = std::exp(-w * t);
    angle = goal + (c1 + c2 * t) * decay;
    speed = (c2 - w * (c1 + c2 * t)) * decay;
}

}  // namespace

gaze_angles gaze_eye_range() { return eye_range; }

gaze_turns gaze_share(gaze_angles gaze) {
    gaze_turns t;
    t.eyes = {std::clamp(gaze.yaw, -eye_range.yaw, eye_range.yaw),
              std::clamp(gaze.pitch, -eye_range.pitch, eye_range.pitch)};
    t.head = {std::clamp(gaze.yaw - t.eyes.yaw, -head_range.yaw, head_range.yaw),
              std::clamp(gaze.pitch - t.eyes.pitch, -head_range.pitch, head_range.pitch)};
    return t;
}

void gaze_ease(gaze_state& gaze, gaze_angles goal, float milliseconds) {
    float t = std::clamp(milliseconds, 0.0f, 1000.0f) / 1000.0f;
    spring(gaze.yaw, gaze.yaw_speed, goal.yaw, t);
    spring(gaze.pitch, gaze.pitch_speed, goal.pitch, t);
}

gaze_angles gaze_goal(POINT cursor, RECT window, int strength) {
    float height = static_cast<float>(std::max<LONG>(window.bottom - window.top, 1));
    float head_x = (window.left + window.right) / 2.0f;
    float head_y = window.top + height / 5.0f;
    // The cursor seen from about one window height in front of the screen.
    float scale = std::clamp(strength, 0, 100) / 100.0f;
    float yaw = std::atan2(cursor.x - head_x, height) * scale;
    float pitch = std::atan2(cursor.y - head_y, height) * scale;
    return {yaw, pitch};
}

void gaze_bind(gaze_state& gaze, int handle) {
    gaze = gaze_state{};
    modelkit::kit& kit = model_kit();
    gaze.eyes = kit.bone_find(handle, "両目");
    gaze.left_eye = gaze.eyes < 0 ? kit.bone_find(handle, "左目") : -1;
    gaze.right_eye = gaze.eyes < 0 ? kit.bone_find(handle, "右目") : -1;
    gaze.head = kit.bone_find(handle, "頭");
    gaze.neck = kit.bone_find(handle, "首");
    gaze.usable = gaze.eyes >= 0 || gaze.left_eye >= 0 || gaze.right_eye >= 0 || gaze.head >= 0;
}

void gaze_step(gaze_state& gaze, int handle, gaze_angles goal, bool following, float milliseconds) {
    if (!gaze.usable) return;
    if (!following) goal = {0, 0};
    gaze_ease(gaze, goal, milliseconds);
    gaze_turns turn = gaze_share({gaze.yaw, gaze.pitch});
    // The model faces the viewer: turning toward the viewer's right is a turn about -y.
    gaze.eye_yaw = -turn.eyes.yaw;
    gaze.eye_pitch = turn.eyes.pitch;
    set_bone(handle, gaze.head, -turn.head.yaw * 0.7f, turn.head.pitch * 0.7f);
    set_bone(handle, gaze.neck, -turn.head.yaw * 0.3f, turn.head.pitch * 0.3f);
    for (int eye : {gaze.eyes, gaze.left_eye, gaze.right_eye}) set_bone(handle, eye, gaze.eye_yaw, gaze.eye_pitch);
}

void gaze_frame(mascot_system* s) {
    if (!s || !s->model || !s->mascot_window) return;
    gaze_state& gaze = s->model->gaze;
    unsigned long long now = static_cast<unsigned long long>(clock_now(s->clock) / 1000);  // the host's clock, in ms
    float elapsed = gaze.last_step ? static_cast<float>(now - gaze.last_step) : 16.0f;
    gaze.last_step = now;
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(s->mascot_window, &window);
    // Only the resting list leaves the head free; talk motions and reactions keep it.
    bool resting = std::strcmp(s->model->list_name, "everyday") == 0 || s->model->list_name[0] == 0;
    bool following = s->gaze && resting;
    gaze_step(gaze, s->model->handle, gaze_goal(cursor, window, s->gaze_strength), following, elapsed);
    if (s->trace.gaze && gaze.usable) s->trace.gaze(s->trace.file, gaze, following);
}
