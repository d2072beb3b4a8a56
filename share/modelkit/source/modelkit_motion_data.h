// A VMD motion as read from its file: bone and morph keyframes, IK switches.
// Camera, light and shadow tracks are read past and dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modelkit_math.h"

namespace modelkit {

// One Bezier curve of a keyframe: control points (x1, y1), (x2, y2) in 0..127.
struct bezier {
    std::uint8_t x1 = 20, y1 = 20, x2 = 107, y2 = 107;
    // y for an x in 0..1 on the curve from (0,0) to (1,1).
    float evaluate(float x) const;
};

struct bone_keyframe {
    std::uint32_t frame = 0;
    vec3 translation;
    quat rotation;
    bezier curve_x, curve_y, curve_z, curve_rotation;
};

struct morph_keyframe {
    std::uint32_t frame = 0;
    float weight = 0;
};

struct ik_keyframe {
    std::uint32_t frame = 0;
    std::vector<std::pair<std::string, bool>> switches;  // IK bone name, enabled
};

// Keyframes of one bone or morph, sorted by frame.
struct bone_track {
    std::string name;       // UTF-8
    bool name_cut = false;  // the file's 15-byte field was full: the name may be cut short
    std::vector<bone_keyframe> keys;
};

struct morph_track {
    std::string name;
    bool name_cut = false;
    std::vector<morph_keyframe> keys;
};

struct motion_data {
    std::string model_name;
    std::vector<bone_track> bones;
    std::vector<morph_track> morphs;
    std::vector<ik_keyframe> ik;
    std::size_t bone_keyframe_count = 0, morph_keyframe_count = 0;
    std::uint32_t last_frame = 0;  // the motion's total time in frames (30 per second)
};

bool read_vmd(const void* data, std::size_t size, motion_data& motion, std::string& error);

}  // namespace modelkit
