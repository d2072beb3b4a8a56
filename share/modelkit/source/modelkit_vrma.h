// VRMA motions (VRMC_vrm_animation): a glTF file whose animation turns
// humanoid bones, moves the hips and sets expression weights and the look-at.
// Read into plain tracks of normalized humanoid rotations: each rotation is
// the bone's turn in the rest pose's world frame (the file's rest rotations
// taken out, as the format defines it), so that any humanoid can wear it.
// Space and units are the file's (glTF, metres).  Sampling follows the
// reference runtime's (three.js's) interpolation, key for key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modelkit_math.h"

namespace modelkit {

enum class vrma_interpolation : std::uint8_t { linear, step, cubic };

struct vrma_track {
    std::vector<float> times;   // seconds, ascending
    std::vector<float> values;  // width per key; cubic: in-tangent, value, out-tangent per key
    int width = 0;
    vrma_interpolation interpolation = vrma_interpolation::linear;
    bool empty() const { return times.empty(); }
};

struct vrm_animation {
    float duration = 0;
    vec3 rest_hips;                               // the hips' rest position in the file
    std::map<std::string, vrma_track> rotations;  // humanoid bone -> normalized rotation (x, y, z, w)
    vrma_track hips_translation;                  // in the hips parent's world frame
    std::map<std::string, vrma_track> expressions;  // expression name -> weight
    bool preset_expression(const std::string& name) const;
    vrma_track look_at;  // the look-at node's rotation
};

bool read_vrma(const void* data, std::size_t size, vrm_animation& out, std::string& error);
bool load_vrma_file(const std::string& path, vrm_animation& out, std::string& error);

// A track at t seconds (before the first key: the first value; after the
// last: the last).
quat sample_rotation(const vrma_track& track, float t);
vec3 sample_vector(const vrma_track& track, float t);
float sample_weight(const vrma_track& track, float t);

// A humanoid bone's parent in the humanoid hierarchy ("" for the hips).
const char* vrm_humanoid_parent(const std::string& bone);

}  // namespace modelkit
