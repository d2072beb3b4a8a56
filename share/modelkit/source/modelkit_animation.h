// Motions applied to a model: keyframe sampling with the VMD Bezier curves,
// bones and morphs matched by name, and several attached motions blended by
// their weights (rotations as quaternions).
#pragma once

#include <vector>

#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"
#include "modelkit_pose.h"

namespace modelkit {

// Which track of a motion drives which bone and morph of one model.
struct motion_binding {
    std::vector<int> bone_track;   // per model bone: index into motion.bones, or -1
    std::vector<int> morph_track;  // per model morph
};

// Matches by name.  A VMD name field of 15 bytes may have been cut: a full
// field also matches a model name that starts with it, when no name matches
// exactly.
motion_binding bind_motion(const model_data& model, const motion_data& motion);

// One attached motion at its time (in frames) with its blend weight.
struct motion_layer {
    const motion_data* motion;
    const motion_binding* binding;
    float frame;
    float weight;
};

// Sets the pose's inputs from the layers: each bone and morph is the weighted
// mix of the layers (normalised by the total weight); a bone without keys in a
// layer counts as resting in it.  IK switches come from the heaviest layer.
void apply_motions(model_pose& pose, const std::vector<motion_layer>& layers);

bone_input sample_bone(const bone_track& track, float frame);
float sample_morph(const morph_track& track, float frame);

}  // namespace modelkit
