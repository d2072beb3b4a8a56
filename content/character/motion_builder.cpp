/*
 * Collects bone and morph keyframes into one motion_data through chained calls. turn and move go
 * through key(), which finds or makes the single keyframe for a bone and frame, so a rotation and
 * a move at the same frame share one key. face appends morph keys without merging them. done runs
 * last: it adds each track's size to the key counts, so it is called once.
 */
#include "motion_builder.h"

#include <algorithm>

namespace figure {

using namespace modelkit;

namespace {
// Every new bone key gets this curve on all three move axes and on rotation.
const bezier ease{40, 0, 87, 127};
// Multiplying degrees by this gives radians, so 90 becomes pi/2.
constexpr float degrees = pi / 180.0f;
}  // namespace

// A linear search by name adds the track on first use. The returned reference is used right away,
// because a later push_back can move the vector.
bone_track& motion_builder::track(const std::string& bone) {
    for (auto& t : data.bones)
        if (t.name == bone) return t;
    data.bones.push_back({bone, false, {}});
    return data.bones.back();
}

// Reusing the key already at this frame is what lets turn and move on the same bone and frame fill
// in one keyframe.
bone_keyframe& motion_builder::key(const std::string& bone, std::uint32_t frame) {
    bone_track& t = track(bone);
    for (auto& k : t.keys)
        if (k.frame == frame) return k;
    bone_keyframe k;
    k.frame = frame;
    k.curve_x = k.curve_y = k.curve_z = k.curve_rotation = ease;
    t.keys.push_back(k);
    return t.keys.back();
}

motion_builder& motion_builder::turn(const std::string& bone, std::uint32_t frame, float x, float y, float z) {
    key(bone, frame).rotation = quat_from_euler(vec3{x, y, z} * degrees);
    return *this;
}

motion_builder& motion_builder::move(const std::string& bone, std::uint32_t frame, float x, float y, float z) {
    key(bone, frame).translation = {x, y, z};
    return *this;
}

// The loop does not stop at the first match, so the last track with this name is used. A key is
// appended even if one already sits at this frame.
motion_builder& motion_builder::face(const std::string& morph, std::uint32_t frame, float weight) {
    morph_track* t = nullptr;
    for (auto& m : data.morphs)
        if (m.name == morph) t = &m;
    if (!t) {
        data.morphs.push_back({morph, false, {}});
        t = &data.morphs.back();
    }
    t->keys.push_back({frame, weight});
    return *this;
}

motion_builder& motion_builder::blink(std::uint32_t frame) {
    // The eyes close fully 3 frames in and open again at 8. For example, blink(40) writes 40→0,
    // 43→1, 48→0.
    return face("まばたき", frame, 0).face("まばたき", frame + 3, 1).face("まばたき", frame + 8, 0);
}

motion_builder& motion_builder::speak(std::uint32_t from, std::uint32_t to) {
    static const char* const shapes[] = {"あ", "い", "う", "え", "お", "あ", "え"};
    int i = 0;
    // Every 6 frames the next of seven vowel shapes rises to its peak at +3 and falls back at +6;
    // each third syllable opens only to 0.5. With speak(0, 84), f runs 0 to 78, giving 14
    // syllables that end exactly at 84.
    for (std::uint32_t f = from; f + 6 <= to; f += 6, ++i) {
        const char* shape = shapes[i % 7];
        face(shape, f, 0).face(shape, f + 3, i % 3 == 2 ? 0.5f : 0.9f).face(shape, f + 6, 0);
    }
    return *this;
}

motion_data motion_builder::done(std::uint32_t length) {
    // A key at the last frame marks the motion's length even when nothing moves then.
    bool marked = false;
    // Only bone keys are checked. A morph key at the last frame does not count, so a center
    // rotation key is added then.
    for (auto& t : data.bones)
        for (auto& k : t.keys) marked = marked || k.frame == length;
    if (!marked) turn("センター", length, 0);
    data.last_frame = length;
    for (auto& t : data.bones) {
        // The builders add keys in any frame order, so each track is sorted by frame here.
        std::sort(t.keys.begin(), t.keys.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
        data.bone_keyframe_count += t.keys.size();
    }
    for (auto& t : data.morphs) {
        std::sort(t.keys.begin(), t.keys.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
        data.morph_keyframe_count += t.keys.size();
    }
    return data;
}

}  // namespace figure
