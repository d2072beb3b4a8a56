/*
 * Turns keyframed motions into pose inputs. bind_motion maps each model bone and morph to a motion
 * track index once, the sample functions interpolate one track at a given frame, and apply_motions
 * mixes every usable layer into the pose. The blend first sums the weights of the layers that
 * count, then fills bone inputs and morph weights element by element, and finally takes the IK
 * switches from the heaviest layer. Bindings hold only indices into the motion's track lists,
 * never pointers.
 */
#include "modelkit_animation.h"

#include <algorithm>

namespace modelkit {

namespace {

// An exact name match always wins over a prefix match, because the second pass only runs when the
// first finds nothing. It then takes the first track flagged name_cut whose non-empty name begins
// the model's name, and returns -1 when neither pass matches.
template <class Track>
int find_track(const std::vector<Track>& tracks, const std::string& name) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].name == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].name_cut && !tracks[i].name.empty() &&
            name.compare(0, tracks[i].name.size(), tracks[i].name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Index of the last key at or before frame (keys sorted); -1 when frame is before all.
template <class Keys>
int key_before(const Keys& keys, float frame) {
    // upper_bound finds the first key after frame, so the index one before it is the last key at
    // or before frame. With keys at 0, 10 and 20 and frame 10, it lands on the key at 20 and the
    // function returns 1.
    auto it = std::upper_bound(keys.begin(), keys.end(), frame,
                               [](float f, const auto& key) { return f < static_cast<float>(key.frame); });
    return static_cast<int>(it - keys.begin()) - 1;
}

}  // namespace

motion_binding bind_motion(const model_data& model, const motion_data& motion) {
    motion_binding binding;
    binding.bone_track.reserve(model.bones.size());
    for (const auto& b : model.bones) binding.bone_track.push_back(find_track(motion.bones, b.name));
    binding.morph_track.reserve(model.morphs.size());
    for (const auto& m : model.morphs) binding.morph_track.push_back(find_track(motion.morphs, m.name));
    return binding;
}

bone_input sample_bone(const bone_track& track, float frame) {
    const auto& keys = track.keys;
    if (keys.empty()) return {};
    int k = key_before(keys, frame);
    // Before the first key and after the last, the track holds that key's value instead of
    // extrapolating.
    if (k < 0) return {keys.front().translation, keys.front().rotation};
    if (static_cast<std::size_t>(k) + 1 >= keys.size()) return {keys.back().translation, keys.back().rotation};
    const bone_keyframe& a = keys[static_cast<std::size_t>(k)];
    const bone_keyframe& b = keys[static_cast<std::size_t>(k) + 1];
    float span = static_cast<float>(b.frame - a.frame);
    // Two keys on the same frame give a zero span; t is then 1, so the later key is used and
    // nothing is divided by zero. Example: keys at 10 and 20 with frame 15 give t = 0.5, which the
    // curves then reshape.
    float t = span > 0 ? (frame - static_cast<float>(a.frame)) / span : 1.0f;
    // The curves that lead into a keyframe are stored with that keyframe.
    vec3 p{a.translation.x + (b.translation.x - a.translation.x) * b.curve_x.evaluate(t),
           a.translation.y + (b.translation.y - a.translation.y) * b.curve_y.evaluate(t),
           a.translation.z + (b.translation.z - a.translation.z) * b.curve_z.evaluate(t)};
    return {p, slerp(a.rotation, b.rotation, b.curve_rotation.evaluate(t))};
}

float sample_morph(const morph_track& track, float frame) {
    const auto& keys = track.keys;
    if (keys.empty()) return 0;
    int k = key_before(keys, frame);
    if (k < 0) return keys.front().weight;
    if (static_cast<std::size_t>(k) + 1 >= keys.size()) return keys.back().weight;
    const morph_keyframe& a = keys[static_cast<std::size_t>(k)];
    const morph_keyframe& b = keys[static_cast<std::size_t>(k) + 1];
    float span = static_cast<float>(b.frame - a.frame);
    float t = span > 0 ? (frame - static_cast<float>(a.frame)) / span : 1.0f;
    // Morph weights are interpolated linearly; no curve is applied.
    return a.weight + (b.weight - a.weight) * t;
}

namespace {

// A layer without weight, motion or binding takes no part in the blend.
bool layer_left_out(const motion_layer& layer) { return layer.weight <= 0 || !layer.motion || !layer.binding; }

void blend_bones(model_pose& pose, const std::vector<motion_layer>& layers, float total) {
    const model_data& model = pose.data();
    for (std::size_t b = 0; b < model.bones.size(); ++b) {
        vec3 translation;
        quat rotation;
        float accumulated = 0;
        for (const auto& layer : layers) {
            if (layer_left_out(layer)) continue;
            // A binding shorter than the model's bone list, or a bone with no track, samples as a
            // default bone_input, so the layer pulls that bone toward rest with its full weight.
            int track = b < layer.binding->bone_track.size() ? layer.binding->bone_track[b] : -1;
            bone_input sample = track >= 0
                                    ? sample_bone(layer.motion->bones[static_cast<std::size_t>(track)], layer.frame)
                                    : bone_input{};
            accumulated += layer.weight;
            // Each layer's share is divided by total as it is added, so the sum is already the
            // normalised weighted mean.
            translation += sample.translation * (layer.weight / total);
            // Running weighted slerp: after n layers the rotation is their weighted mean.
            rotation = slerp(rotation, sample.rotation, layer.weight / accumulated);
        }
        pose.input[b] = {translation, rotation};
    }
}

void blend_morphs(model_pose& pose, const std::vector<motion_layer>& layers, float total) {
    const model_data& model = pose.data();
    for (std::size_t m = 0; m < model.morphs.size(); ++m) {
        float weight = 0;
        for (const auto& layer : layers) {
            if (layer_left_out(layer)) continue;
            int track = m < layer.binding->morph_track.size() ? layer.binding->morph_track[m] : -1;
            // Unlike bones, a morph with no track in a layer adds nothing, yet that layer's weight
            // is still in total. A morph keyed in only one of two equally weighted layers
            // therefore reaches half its keyed weight.
            if (track >= 0)
                weight += sample_morph(layer.motion->morphs[static_cast<std::size_t>(track)], layer.frame) *
                          (layer.weight / total);
        }
        pose.morph_weights[m] = weight;
    }
}

// IK switches: the last IK keyframe at or before the heaviest layer's time.
void switch_ik(model_pose& pose, const motion_layer& heaviest) {
    const motion_data& motion = *heaviest.motion;
    int k = key_before(motion.ik, heaviest.frame);
    // A time before the first IK key changes no IK flag.
    if (k < 0) return;
    for (const auto& [name, on] : motion.ik[static_cast<std::size_t>(k)].switches) {
        int bone = pose.data().find_bone(name);
        // Switch names the model has no bone for are skipped.
        if (bone >= 0) pose.ik_enabled[static_cast<std::size_t>(bone)] = on ? 1 : 0;
    }
}

}  // namespace

void apply_motions(model_pose& pose, const std::vector<motion_layer>& layers) {
    pose.clear_input();
    float total = 0;
    const motion_layer* heaviest = nullptr;
    for (const auto& layer : layers) {
        if (layer_left_out(layer)) continue;
        total += layer.weight;
        // On a tie the earlier layer stays the heaviest, since only a strictly greater weight
        // replaces it.
        if (!heaviest || layer.weight > heaviest->weight) heaviest = &layer;
    }
    // With no usable layer the inputs stay as cleared, and heaviest is still null, so returning
    // here also keeps switch_ik from dereferencing it.
    if (total <= 0) return;
    blend_bones(pose, layers, total);
    blend_morphs(pose, layers, total);
    switch_ik(pose, *heaviest);
}

}  // namespace modelkit
