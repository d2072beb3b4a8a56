#include "mascot_gaze.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mascot_system.h"

namespace {

// Natural limits of the turn, in radians, for the eyes and the head.
const float eye_yaw_limit = 0.35f, eye_pitch_limit = 0.22f;
const float head_yaw_limit = 0.45f, head_pitch_limit = 0.25f;

void set_bone(int handle, int bone, float yaw, float pitch) {
    if (bone < 0) return;
    modelkit::quat turn = modelkit::quat_from_euler({pitch, yaw, 0});
    model_kit().bone_set_extra_rotation(handle, bone, turn);
}

}  // namespace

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
    // Ease: close a share of the remaining distance each frame (about 90% in 300 ms).
    float share = 1.0f - std::exp(-std::max(milliseconds, 0.0f) / 130.0f);
    gaze.yaw += (goal.yaw - gaze.yaw) * share;
    gaze.pitch += (goal.pitch - gaze.pitch) * share;
    // The model faces the viewer: turning toward the viewer's right is a turn about -y.
    float head_yaw = -std::clamp(gaze.yaw * 0.5f, -head_yaw_limit, head_yaw_limit);
    float head_pitch = std::clamp(gaze.pitch * 0.5f, -head_pitch_limit, head_pitch_limit);
    gaze.eye_yaw = -std::clamp(gaze.yaw, -eye_yaw_limit, eye_yaw_limit);
    gaze.eye_pitch = std::clamp(gaze.pitch, -eye_pitch_limit, eye_pitch_limit);
    set_bone(handle, gaze.head, head_yaw * 0.7f, head_pitch * 0.7f);
    set_bone(handle, gaze.neck, head_yaw * 0.3f, head_pitch * 0.3f);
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
