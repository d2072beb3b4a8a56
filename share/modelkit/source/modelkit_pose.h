// The runtime pose of a model: per-bone animation input, morph weights and IK
// switches go in; global bone matrices come out after append (grant)
// transforms and IK have been applied in the model's deform order.
#pragma once

#include <cstdint>
#include <vector>

#include "modelkit_model_data.h"

namespace modelkit {

// Link updates the IK solver may spend in one pass over the bones: about
// twenty IK chains of ten links at the full 256 iterations (most chains stop
// far earlier, at their goal).
inline constexpr std::int64_t ik_work_per_pass = std::int64_t{1} << 19;

struct bone_input {
    vec3 translation;
    quat rotation;
};

class model_pose {
public:
    explicit model_pose(const model_data& data);

    // Inputs, set each frame by the animation (and the bone morphs).
    std::vector<bone_input> input;     // per bone
    std::vector<float> morph_weights;  // per morph, as animated
    std::vector<char> ik_enabled;      // per bone; read for IK bones only

    // Back to the rest pose: no translation or rotation, morphs 0, IK on.
    void clear_input();
    // Expands group morphs, adds bone morphs to the input, then evaluates every
    // bone in deform order with append transforms and IK.  Equivalent to
    // evaluate_before_physics() followed by evaluate_after_physics().
    void evaluate();
    // The two halves of a frame, with the rigid-body simulation between them:
    // every bone not marked "after physics" (with IK), then the rest.
    void evaluate_before_physics();
    void evaluate_after_physics();
    // Physics writes a simulated bone's global transform back; its
    // descendants that physics does not drive follow it.
    void set_global(int bone, const mat4& global);
    void update_descendants(int bone, const std::vector<char>& driven);

    const model_data& data() const { return data_; }
    const mat4& global(int bone) const { return global_[static_cast<std::size_t>(bone)]; }
    // Bone global * inverse bind pose: what skinning multiplies rest positions by.
    mat4 skin_matrix(int bone) const;
    // Morph weights after group morphs were expanded (vertex, UV, material kinds read these).
    const std::vector<float>& effective_morph_weights() const { return effective_; }
    const std::vector<int>& deform_order() const { return order_; }

private:
    void expand_morphs();
    void apply_bone_morphs();
    void update_local(int bone);
    void update_global(int bone);
    void update_subtree(int bone);
    void update_ik_link(int bone);
    void refresh_subtree(int bone);
    void evaluate_stage(bool after_physics);
    void solve_ik(int bone);
    void solve_ik_link(const bone& ik, std::size_t link_index, vec3 goal, vec3& tip, bool hinge_phase);
    quat animated_rotation(std::size_t bone) const;
    vec3 animated_offset(std::size_t bone) const;

    const model_data& data_;
    std::vector<int> order_;
    std::vector<std::vector<int>> children_;
    std::vector<vec3> morph_translation_;
    std::vector<quat> morph_rotation_;
    // IK: the rotation the solver adds in front of a link's animated rotation,
    // and the link's animated local rotation and offset it was solved from.
    std::vector<quat> ik_rotation_;
    // What the solver may still spend in this pass, in link updates: a chain
    // of n links costs about n * n of them per iteration.  Real chains are a
    // few links long; a broken model's hundreds of long chains must not hold
    // a frame for seconds.
    std::int64_t ik_work_left_ = 0;
    std::vector<quat> ik_base_rotation_;
    std::vector<vec3> ik_base_offset_;
    // Append transforms: what this bone passes on to a bone that appends it.
    std::vector<quat> append_rotation_;
    std::vector<vec3> append_translation_;
    std::vector<vec3> rest_offset_;  // position relative to the parent at rest
    std::vector<mat4> local_, global_;
    std::vector<float> effective_;
};

// Euler angles of a rotation in the convention of quat_from_euler (Ry*Rx*Rz).
vec3 euler_of(quat q);

}  // namespace modelkit
