#include "modelkit_pose.h"

#include <algorithm>
#include <numeric>

namespace modelkit {

namespace {
// Group morphs may name group morphs; deeper nesting than this is ignored so
// a group that names itself cannot loop.
constexpr int group_depth_limit = 8;
}  // namespace

model_pose::model_pose(const model_data& data) : data_(data) {
    std::size_t n = data.bones.size();
    input.resize(n);
    ik_enabled.assign(n, 1);
    morph_weights.assign(data.morphs.size(), 0.0f);
    effective_.assign(data.morphs.size(), 0.0f);
    morph_translation_.resize(n);
    morph_rotation_.resize(n);
    ik_rotation_.resize(n);
    ik_base_rotation_.resize(n);
    ik_base_offset_.resize(n);
    rest_offset_.resize(n);
    append_rotation_.resize(n);
    append_translation_.resize(n);
    local_.resize(n);
    global_.resize(n);
    children_.resize(n);
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0);
    // Deform order: bones after physics last, then by layer, then by index.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const bone &x = data.bones[static_cast<std::size_t>(a)], &y = data.bones[static_cast<std::size_t>(b)];
        bool xa = x.flags & bone_after_physics, ya = y.flags & bone_after_physics;
        if (xa != ya) return ya;
        return x.layer < y.layer;
    });
    for (std::size_t i = 0; i < n; ++i) {
        int parent = data.bones[i].parent;
        rest_offset_[i] = data.bones[i].position;
        if (parent < 0) continue;
        children_[static_cast<std::size_t>(parent)].push_back(static_cast<int>(i));
        rest_offset_[i] = data.bones[i].position - data.bones[static_cast<std::size_t>(parent)].position;
    }
    clear_input();
    evaluate();
}

void model_pose::clear_input() {
    std::fill(input.begin(), input.end(), bone_input{});
    std::fill(morph_weights.begin(), morph_weights.end(), 0.0f);
    std::fill(ik_enabled.begin(), ik_enabled.end(), 1);
}

void model_pose::expand_morphs() {
    // Group weights flow down one level at a time: the work is bounded by
    // levels x group entries however the groups name each other.
    std::fill(effective_.begin(), effective_.end(), 0.0f);
    std::vector<float> level = morph_weights, next(level.size());
    for (int depth = 0; depth <= group_depth_limit; ++depth) {
        bool any = false;
        std::fill(next.begin(), next.end(), 0.0f);
        for (std::size_t m = 0; m < level.size(); ++m) {
            float w = level[m];
            if (w == 0.0f) continue;
            const morph& mo = data_.morphs[m];
            if (mo.kind != morph_kind::group) {
                effective_[m] += w;
                continue;
            }
            if (depth == group_depth_limit) continue;
            for (const auto& g : mo.group) {
                next[static_cast<std::size_t>(g.morph)] += w * g.ratio;
                any = true;
            }
        }
        if (!any) break;
        level.swap(next);
    }
}

void model_pose::apply_bone_morphs() {
    std::fill(morph_translation_.begin(), morph_translation_.end(), vec3{});
    std::fill(morph_rotation_.begin(), morph_rotation_.end(), quat{});
    for (std::size_t m = 0; m < data_.morphs.size(); ++m) {
        float w = effective_[m];
        if (w == 0.0f || data_.morphs[m].kind != morph_kind::bone) continue;
        for (const auto& o : data_.morphs[m].bones) {
            auto b = static_cast<std::size_t>(o.bone);
            morph_translation_[b] += o.translation * w;
            morph_rotation_[b] = slerp(quat{}, o.rotation, w) * morph_rotation_[b];
        }
    }
}

// The bone's rotation from the motion and the bone morphs.  A bone with a
// fixed axis turns about that axis only: the motion's rotation is reduced to
// its angle about it.
quat model_pose::animated_rotation(std::size_t b) const {
    const bone& bone_data = data_.bones[b];
    quat rotation = input[b].rotation;
    if (bone_data.flags & bone_fixed_axis) {
        vec3 axis = normalize(bone_data.fixed_axis);
        vec3 v{rotation.x, rotation.y, rotation.z};
        float s = length(v);
        if (length(axis) == 0) {
            rotation = {};
        } else if (s >= 1e-8f) {
            float angle = 2.0f * std::atan2(s, rotation.w);
            if (dot(v, axis) < 0) angle = -angle;
            rotation = quat_from_axis_angle(axis, angle);
        } else {
            rotation = {};
        }
    }
    return morph_rotation_[b] * rotation;
}

vec3 model_pose::animated_offset(std::size_t b) const { return input[b].translation + morph_translation_[b]; }

// Local transform: the animated rotation and offset, the append (grant)
// transform taken from another bone, then the IK rotation in front.
void model_pose::update_local(int index) {
    auto b = static_cast<std::size_t>(index);
    const bone& bone_data = data_.bones[b];
    quat rotation = animated_rotation(b);
    vec3 offset = animated_offset(b);

    if (bone_data.append_parent >= 0) {
        auto p = static_cast<std::size_t>(bone_data.append_parent);
        const bone& source_bone = data_.bones[p];
        bool local = bone_data.flags & bone_append_local;
        if (bone_data.flags & bone_append_rotate) {
            quat source;
            if (local) {
                source = rotation_of(global_[p]);
            } else {
                // A source that appends itself passes on what it was granted;
                // one that IK turned passes on that turn as well.
                bool chained = source_bone.append_parent >= 0 && (source_bone.flags & bone_append_rotate);
                source = ik_rotation_[p] * (chained ? append_rotation_[p] : animated_rotation(p));
            }
            if (bone_data.append_ratio != 1.0f) source = slerp(quat{}, source, bone_data.append_ratio);
            rotation = rotation * source;
            append_rotation_[b] = rotation;
        }
        if (bone_data.flags & bone_append_translate) {
            vec3 source;
            if (local) {
                source = translation_of(global_[p]) - transform_vector(global_[p], source_bone.position);
            } else {
                bool chained = source_bone.append_parent >= 0 && (source_bone.flags & bone_append_translate);
                source = chained ? append_translation_[p] : animated_offset(p);
            }
            offset = source * bone_data.append_ratio + offset;
            append_translation_[b] = offset;
        }
    }
    ik_base_rotation_[b] = rotation;
    ik_base_offset_[b] = offset;
    local_[b] = mat4_rigid(rest_offset_[b] + offset, ik_rotation_[b] * rotation);
}

void model_pose::update_global(int index) {
    auto b = static_cast<std::size_t>(index);
    int parent = data_.bones[b].parent;
    global_[b] = parent >= 0 ? global_[static_cast<std::size_t>(parent)] * local_[b] : local_[b];
}

void model_pose::update_subtree(int index) {
    update_global(index);
    for (int child : children_[static_cast<std::size_t>(index)]) update_subtree(child);
}

// Local and global transforms of a bone and everything below it, append
// transforms included: what a turned IK link drags along.
void model_pose::refresh_subtree(int index) {
    update_local(index);
    update_global(index);
    for (int child : children_[static_cast<std::size_t>(index)]) refresh_subtree(child);
}

mat4 model_pose::skin_matrix(int bone) const {
    return global(bone) * mat4_translation(-data_.bones[static_cast<std::size_t>(bone)].position);
}

void model_pose::evaluate() {
    evaluate_before_physics();
    evaluate_after_physics();
}

void model_pose::evaluate_before_physics() {
    expand_morphs();
    apply_bone_morphs();
    std::fill(ik_rotation_.begin(), ik_rotation_.end(), quat{});
    std::fill(append_rotation_.begin(), append_rotation_.end(), quat{});
    std::fill(append_translation_.begin(), append_translation_.end(), vec3{});
    evaluate_stage(false);
}

void model_pose::evaluate_after_physics() { evaluate_stage(true); }

// One pass in deform order.  An IK bone is solved as soon as it has been
// placed, so bones later in the order see the solved chain; the chain's
// children are brought along by the solver itself.
void model_pose::evaluate_stage(bool after_physics) {
    ik_work_left_ = ik_work_per_pass;
    for (int b : order_) {
        const bone& bone_data = data_.bones[static_cast<std::size_t>(b)];
        if (((bone_data.flags & bone_after_physics) != 0) != after_physics) continue;
        update_local(b);
        update_global(b);
        if ((bone_data.flags & bone_ik) && ik_enabled[static_cast<std::size_t>(b)]) solve_ik(b);
    }
}

void model_pose::set_global(int bone, const mat4& global) { global_[static_cast<std::size_t>(bone)] = global; }

void model_pose::update_descendants(int bone, const std::vector<char>& driven) {
    for (int child : children_[static_cast<std::size_t>(bone)]) {
        if (!driven[static_cast<std::size_t>(child)]) {
            update_local(child);
            update_global(child);
        }
        update_descendants(child, driven);
    }
}

vec3 euler_of(quat q) {
    mat4 r = mat4_rotation(q);
    float sx = std::clamp(-r.m[2][1], -1.0f, 1.0f);
    return {std::asin(sx), std::atan2(r.m[2][0], r.m[2][2]), std::atan2(r.m[0][1], r.m[1][1])};
}

}  // namespace modelkit
