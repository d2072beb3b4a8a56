// Writing motions as lists of keys: bone rotations in degrees, bone moves,
// morph weights.  Every key eases in and out.
#pragma once

#include <string>
#include <vector>

#include "modelkit_motion_data.h"

namespace figure {

struct motion_builder {
    modelkit::motion_data data;
    motion_builder& turn(const std::string& bone, std::uint32_t frame, float x, float y = 0, float z = 0);
    motion_builder& move(const std::string& bone, std::uint32_t frame, float x, float y, float z);
    motion_builder& face(const std::string& morph, std::uint32_t frame, float weight);
    // A blink between frame and frame + 8.
    motion_builder& blink(std::uint32_t frame);
    // Mouth shapes, one every few frames, for talking.
    motion_builder& speak(std::uint32_t from, std::uint32_t to);
    modelkit::motion_data done(std::uint32_t length);

private:
    modelkit::bone_track& track(const std::string& bone);
    modelkit::bone_keyframe& key(const std::string& bone, std::uint32_t frame);
};

}  // namespace figure
