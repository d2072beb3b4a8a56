// The benchmark's realistic model: a shipped character's figure made finer
// (about 20k vertices, 30k faces) and dressed in textures, a sphere map and
// toon ramps, written with its motions into a model folder the way users'
// downloaded models arrive.
#pragma once

#include <string>

#include "modelkit_model_data.h"

namespace bench_model {

// The figure with its larger materials subdivided until about target_faces.
modelkit::model_data textured_character(int target_faces = 30000);

// model.pmx, its textures and the character's motions (model000.vmd, ...)
// in folder.  false when a file cannot be written.
bool write_textured_character(const std::string& folder);

// The view in which the shipped characters stand in their window.
inline constexpr float camera[6] = {0, 8.3f, -15.5f, 0, 8.3f, 0};
inline constexpr float near_far[2] = {0.5f, 200};

}  // namespace bench_model
