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
    for (std::size_t i = 0; i < n; ++i)
        if (data.bones[i].parent >= 0) children_[static_cast<std::size_t>(data.bones[i].parent)].push_back(static_cast<int>(i));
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

void model_pose::update_local(int index) {
    auto b = static_cast<std::size_t>(index);
    const bone& bone_data = data_.bones[b];
    vec3 translation = input[b].translation + morph_translation_[b];
    quat rotation = input[b].rotation * morph_rotation_[b];
    append_rotation_[b] = rotation;
    append_translation_[b] = translation;

    if (bone_data.append_parent >= 0) {
        auto p = static_cast<std::size_t>(bone_data.append_parent);
        bool local = bone_data.flags & bone_append_local;
        if (bone_data.flags & bone_append_rotate) {
            // A parent that itself appends passes on its appended rotation.
            quat source = local || data_.bones[p].append_parent < 0 ? input[p].rotation * morph_rotation_[p]
                                                                    : append_rotation_[p];
            source = ik_rotation_[p] * source;
            quat granted = slerp(quat{}, source, bone_data.append_ratio);
            rotation = rotation * granted;
            append_rotation_[b] = granted * (input[b].rotation * morph_rotation_[b]);
        }
        if (bone_data.flags & bone_append_translate) {
            vec3 source = local || data_.bones[p].append_parent < 0 ? input[p].translation + morph_translation_[p]
                                                                    : append_translation_[p];
            translation += source * bone_data.append_ratio;
            append_translation_[b] = translation;
        }
    }
    rotation = ik_rotation_[b] * rotation;
    vec3 offset = bone_data.position;
    if (bone_data.parent >= 0) offset = offset - data_.bones[static_cast<std::size_t>(bone_data.parent)].position;
    local_[b] = mat4_rigid(offset + translation, rotation);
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

mat4 model_pose::skin_matrix(int bone) const {
    return global(bone) * mat4_translation(-data_.bones[static_cast<std::size_t>(bone)].position);
}

void model_pose::evaluate() {
    expand_morphs();
    apply_bone_morphs();
    std::fill(ik_rotation_.begin(), ik_rotation_.end(), quat{});
    // A first pass without IK gives every bone this frame's local transform, so
    // an IK chain whose target comes later in deform order starts from it too.
    for (int b : order_) {
        update_local(b);
        update_global(b);
    }
    for (int b : order_) {
        update_local(b);
        update_global(b);
        const bone& bone_data = data_.bones[static_cast<std::size_t>(b)];
        if ((bone_data.flags & bone_ik) && ik_enabled[static_cast<std::size_t>(b)]) solve_ik(b);
    }
}

vec3 euler_of(quat q) {
    mat4 r = mat4_rotation(q);
    float sx = std::clamp(-r.m[2][1], -1.0f, 1.0f);
    return {std::asin(sx), std::atan2(r.m[2][0], r.m[2][2]), std::atan2(r.m[0][1], r.m[1][1])};
}

}  // namespace modelkit
