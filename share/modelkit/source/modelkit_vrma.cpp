/*
 * Reads a VRMA motion from glTF or GLB bytes into vrm_animation tracks, and samples those tracks
 * at a given time. read_vrma parses the bytes with cgltf and requires the VRMC_vrm_animation
 * extension. It accepts buffer data only from the GLB chunk or from data URIs, then passes the
 * parsed data and the extension's JSON to read_animation. read_animation ties nodes to humanoid
 * bones, expressions and the look-at target, reads the first animation's channels, and rewrites
 * hips translations and bone rotations against the rest pose's world matrices. The sample_*
 * functions check a track's width and call sample, which interpolates by step, linearly
 * (slerp_flat for rotations) or by cubic spline.
 */
#include "modelkit_vrma.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "modelkit_files.h"
#include "modelkit_model_data.h"

#include <cgltf.h>
#include <nlohmann/json.hpp>

namespace modelkit {

namespace {

using json = nlohmann::ordered_json;  // file order, as the reference runtime keeps it

// Keys a motion of a desktop character may have, many times over.
constexpr std::size_t key_limit = std::size_t{1} << 22;

// Each row pairs a humanoid bone with its parent bone. vrm_humanoid_parent searches the rows
// linearly, and read_animation walks them upward to find the nearest ancestor the file has.
const char* const humanoid_parents[][2] = {
    {"hips", ""}, {"spine", "hips"}, {"chest", "spine"}, {"upperChest", "chest"}, {"neck", "upperChest"},
    {"head", "neck"}, {"leftEye", "head"}, {"rightEye", "head"}, {"jaw", "head"}, {"leftUpperLeg", "hips"},
    {"leftLowerLeg", "leftUpperLeg"}, {"leftFoot", "leftLowerLeg"}, {"leftToes", "leftFoot"},
    {"rightUpperLeg", "hips"}, {"rightLowerLeg", "rightUpperLeg"}, {"rightFoot", "rightLowerLeg"},
    {"rightToes", "rightFoot"}, {"leftShoulder", "upperChest"}, {"leftUpperArm", "leftShoulder"},
    {"leftLowerArm", "leftUpperArm"}, {"leftHand", "leftLowerArm"}, {"rightShoulder", "upperChest"},
    {"rightUpperArm", "rightShoulder"}, {"rightLowerArm", "rightUpperArm"}, {"rightHand", "rightLowerArm"},
    {"leftThumbMetacarpal", "leftHand"}, {"leftThumbProximal", "leftThumbMetacarpal"},
    {"leftThumbDistal", "leftThumbProximal"}, {"leftIndexProximal", "leftHand"},
    {"leftIndexIntermediate", "leftIndexProximal"}, {"leftIndexDistal", "leftIndexIntermediate"},
    {"leftMiddleProximal", "leftHand"}, {"leftMiddleIntermediate", "leftMiddleProximal"},
    {"leftMiddleDistal", "leftMiddleIntermediate"}, {"leftRingProximal", "leftHand"},
    {"leftRingIntermediate", "leftRingProximal"}, {"leftRingDistal", "leftRingIntermediate"},
    {"leftLittleProximal", "leftHand"}, {"leftLittleIntermediate", "leftLittleProximal"},
    {"leftLittleDistal", "leftLittleIntermediate"}, {"rightThumbMetacarpal", "rightHand"},
    {"rightThumbProximal", "rightThumbMetacarpal"}, {"rightThumbDistal", "rightThumbProximal"},
    {"rightIndexProximal", "rightHand"}, {"rightIndexIntermediate", "rightIndexProximal"},
    {"rightIndexDistal", "rightIndexIntermediate"}, {"rightMiddleProximal", "rightHand"},
    {"rightMiddleIntermediate", "rightMiddleProximal"}, {"rightMiddleDistal", "rightMiddleIntermediate"},
    {"rightRingProximal", "rightHand"}, {"rightRingIntermediate", "rightRingProximal"},
    {"rightRingDistal", "rightRingIntermediate"}, {"rightLittleProximal", "rightHand"},
    {"rightLittleIntermediate", "rightLittleProximal"}, {"rightLittleDistal", "rightLittleIntermediate"},
};

// The names preset_expression accepts; matching is exact and case-sensitive.
const char* const expression_presets[] = {
    "happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou", "ee", "oh", "blink", "blinkLeft",
    "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight", "neutral",
};

// Copies cgltf's sixteen column-major floats so that out.m[c][r] is column c, row r; m must point
// at 16 floats.
mat4 matrix_of(const float* m) {
    mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.m[c][r] = m[c * 4 + r];
    return out;
}

// The rotation of a world matrix with its scale divided out (three.js's decompose).
quat world_rotation(const mat4& m) {
    mat4 r = m;
    // Each of the first three columns is divided by its own length, so a bone scaled by 2 along X
    // gives the same rotation as an unscaled one. A column shorter than 1e-12 becomes zero instead
    // of being divided by almost nothing.
    for (int c = 0; c < 3; ++c) {
        float s = length(vec3{m.m[c][0], m.m[c][1], m.m[c][2]});
        for (int row = 0; row < 3; ++row) r.m[c][row] = s > 1e-12f ? m.m[c][row] / s : 0;
    }
    return rotation_of(r);
}

// Fills out with count × width floats and returns false for a missing accessor, a component count
// other than width, more than key_limit elements, or a short unpack. An accessor with neither a
// buffer view nor sparse data keeps the zeros that resize wrote into the fresh vector.
bool read_floats(const cgltf_accessor* a, std::size_t width, std::vector<float>& out) {
    if (!a || cgltf_num_components(a->type) != width || a->count > key_limit) return false;
    out.resize(a->count * width);
    if (!a->buffer_view && !a->is_sparse) return true;
    return cgltf_accessor_unpack_floats(a, out.data(), out.size()) == out.size();
}

// Turns a cgltf failure into the tail of a user-facing message; results not listed share the
// generic text.
std::string reason_of(cgltf_result r) {
    switch (r) {
    case cgltf_result_data_too_short: return "the file ends too early or a range points outside its data";
    case cgltf_result_unknown_format: return "not a glTF file";
    case cgltf_result_invalid_json: return "its JSON is broken";
    case cgltf_result_invalid_gltf: return "its glTF structure is broken";
    default: return "it cannot be read";
    }
}

// three.js's Quaternion.slerpFlat.
quat slerp_flat(quat a, quat b, float t) {
    // The exact ends return the endpoints untouched, and equal inputs skip the arithmetic below.
    if (t == 0) return a;
    if (t == 1) return b;
    if (a.w != b.w || a.x != b.x || a.y != b.y || a.z != b.z) {
        float s = 1 - t;
        float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // A negative dot product flips b's contribution, so the blend takes the shorter arc
        // between b and -b.
        float dir = cosine >= 0 ? 1.0f : -1.0f;
        float sqr_sin = 1 - cosine * cosine;
        // If sin² is at or below float epsilon, the inputs are nearly parallel or opposite, and s
        // and t keep the linear weights 1 - t and t; the check below then normalizes. Example: a =
        // (0,0,0,1), b = (0,0,0,-1), t = 0.5 gives cosine -1, dir -1 and w = 0.5 + 0.5 = 1.
        if (sqr_sin > 1.1920929e-7f) {
            float sine = std::sqrt(sqr_sin), len = std::atan2(sine, cosine * dir);
            s = std::sin(s * len) / sine;
            t = std::sin(t * len) / sine;
        }
        float t_dir = t * dir;
        a = {a.x * s + b.x * t_dir, a.y * s + b.y * t_dir, a.z * s + b.z * t_dir, a.w * s + b.w * t_dir};
        if (s == 1 - t) a = normalize(a);
    }
    return a;
}

// Samples width floats at t into out, as three.js's interpolants do.
void sample(const vrma_track& track, float t, float* out, bool quaternion) {
    std::size_t w = static_cast<std::size_t>(track.width);
    std::size_t n = track.times.size();
    bool cubic = track.interpolation == vrma_interpolation::cubic;
    // Each key of a cubic track holds an in-tangent, a value and an out-tangent. Key 2 of a
    // width-4 track therefore has its value at 2·12 + 4 = 28. Other tracks hold one value per key.
    auto value = [&](std::size_t key) { return &track.values[cubic ? key * w * 3 + w : key * w]; };
    if (n == 0) {
        // An empty track yields zeros, or the identity (0,0,0,1) when it is sampled as a
        // quaternion.
        for (std::size_t i = 0; i < w; ++i) out[i] = quaternion && i == 3 ? 1.0f : 0.0f;
        return;
    }
    // The negated comparison also sends a NaN t to the first key.
    if (!(t >= track.times[0]) || n == 1) {
        std::copy(value(0), value(0) + w, out);
        return;
    }
    if (t >= track.times[n - 1]) {
        std::copy(value(n - 1), value(n - 1) + w, out);
        return;
    }
    // The key after t: times[k - 1] <= t < times[k].
    std::size_t k = static_cast<std::size_t>(std::upper_bound(track.times.begin(), track.times.end(), t) - track.times.begin());
    // Since t lies in [times[0], times[n-1]), k is between 1 and n - 1. upper_bound steps past
    // equal times, so t1 > t0 and no division below sees zero.
    float t0 = track.times[k - 1], t1 = track.times[k];
    if (track.interpolation == vrma_interpolation::step) {
        std::copy(value(k - 1), value(k - 1) + w, out);
        return;
    }
    if (!cubic) {
        // Example: keys at 1 s and 3 s with t = 1.5 give alpha = 0.25.
        float alpha = (t - t0) / (t1 - t0);
        if (quaternion) {
            const float* a = value(k - 1);
            const float* b = value(k);
            quat q = slerp_flat({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, alpha);
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        } else {
            for (std::size_t i = 0; i < w; ++i) out[i] = value(k - 1)[i] * (1 - alpha) + value(k)[i] * alpha;
        }
        return;
    }
    // glTF's cubic spline (three.js's GLTFCubicSplineInterpolant).
    float td = t1 - t0, p = (t - t0) / td, pp = p * p, ppp = pp * p;
    // Hermite basis: s0 = 2p³ - 3p² + 1, s1 = p³ - 2p² + p, s2 = -2p³ + 3p², s3 = p³ - p². At p =
    // 0.5 these are 0.5, 0.125, 0.5 and -0.125.
    float s2 = -2 * ppp + 3 * pp, s3 = ppp - pp, s0 = 1 - s2, s1 = s3 - pp + p;
    const float* k0 = &track.values[(k - 1) * w * 3];
    const float* k1 = &track.values[k * w * 3];
    for (std::size_t i = 0; i < w; ++i) {
        // Uses the previous key's value and out-tangent and the next key's value and in-tangent.
        // The tangents are scaled by the key gap td.
        float p0 = k0[i + w], m0 = k0[i + 2 * w] * td, p1 = k1[i + w], m1 = k1[i] * td;
        out[i] = s0 * p0 + s1 * m0 + s2 * p1 + s3 * m1;
    }
    // The spline does not keep unit length, so a rotation is renormalized.
    if (quaternion) {
        quat q = normalize(quat{out[0], out[1], out[2], out[3]});
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    }
}

// Returns an entry's integer "node" only if it indexes one of count nodes. A missing, non-integer,
// negative or too large value gives -1, which callers skip.
int node_of(const json* entry, std::size_t count) {
    if (!entry || !entry->is_object()) return -1;
    auto it = entry->find("node");
    if (it == entry->end() || !it->is_number_integer()) return -1;
    long long v = it->get<long long>();
    return v >= 0 && static_cast<std::size_t>(v) < count ? static_cast<int>(v) : -1;
}

// Fills out from the first glTF animation. It returns false with error for a channel that cannot
// be read, whose value count does not match its keys, or whose times go backwards. Each rotation
// or translation channel is routed by its node: humanoid bone first, then expression, then
// look-at, so a node with several roles takes the first. Other nodes and other paths are dropped.
bool read_animation(const cgltf_data* gltf, const json& ext, vrm_animation& out, std::string& error) {
    std::size_t nodes = gltf->nodes_count;
    std::map<int, std::string> humanoid, expressions;
    std::map<std::string, mat4> world;  // humanoid bone -> rest world matrix
    // Stays default-constructed when the hips have no parent node or no hips bone is mapped.
    mat4 hips_parent;
    if (auto h = ext.find("humanoid"); h != ext.end() && h->is_object()) {
        if (auto bones = h->find("humanBones"); bones != h->end() && bones->is_object()) {
            // Keys come in file order. If two bones name the same node, the later one takes the
            // node's entry in humanoid, while both keep their rest matrices in world.
            for (auto it = bones->begin(); it != bones->end(); ++it) {
                int node = node_of(&it.value(), nodes);
                if (node < 0) continue;
                humanoid[node] = it.key();
                float m[16];
                cgltf_node_transform_world(&gltf->nodes[node], m);
                world[it.key()] = matrix_of(m);
                if (it.key() == "hips") {
                    if (gltf->nodes[node].parent) {
                        cgltf_node_transform_world(gltf->nodes[node].parent, m);
                        hips_parent = matrix_of(m);
                    }
                    out.rest_hips = translation_of(world[it.key()]);
                }
            }
        }
    }
    if (auto e = ext.find("expressions"); e != ext.end() && e->is_object()) {
        // Custom entries are read after presets, so a node listed in both ends up under its custom
        // name.
        for (const char* group : {"preset", "custom"}) {
            auto list = e->find(group);
            if (list == e->end() || !list->is_object()) continue;
            for (auto it = list->begin(); it != list->end(); ++it) {
                int node = node_of(&it.value(), nodes);
                if (node >= 0) expressions[node] = it.key();
            }
        }
    }
    int look_at = -1;
    // lookAt is read as an object with its own "node"; anything else leaves look_at at -1.
    if (auto l = ext.find("lookAt"); l != ext.end()) look_at = node_of(&*l, nodes);
    if (gltf->animations_count == 0) {
        error = "the VRMA file holds no animation";
        return false;
    }
    const cgltf_animation& animation = gltf->animations[0];
    for (cgltf_size c = 0; c < animation.channels_count; ++c) {
        const cgltf_animation_channel& channel = animation.channels[c];
        if (!channel.target_node || !channel.sampler) continue;
        // The target's index, found by pointer difference from cgltf's node array.
        int node = static_cast<int>(channel.target_node - gltf->nodes);
        const cgltf_animation_sampler& sampler = *channel.sampler;
        vrma_track track;
        track.interpolation = sampler.interpolation == cgltf_interpolation_type_step           ? vrma_interpolation::step
                              : sampler.interpolation == cgltf_interpolation_type_cubic_spline ? vrma_interpolation::cubic
                                                                                               : vrma_interpolation::linear;
        // Rotations are read as four floats and everything else as three; paths other than
        // rotation and translation are skipped by the next check.
        std::size_t width = channel.target_path == cgltf_animation_path_type_rotation ? 4 : 3;
        if (channel.target_path != cgltf_animation_path_type_rotation &&
            channel.target_path != cgltf_animation_path_type_translation)
            continue;
        if (!read_floats(sampler.input, 1, track.times) || !read_floats(sampler.output, width, track.values)) {
            error = "animation channel " + std::to_string(c) + " cannot be read";
            return false;
        }
        // Example: a cubic rotation track of 10 keys must hold 10 × 4 × 3 = 120 floats.
        std::size_t per_key = width * (track.interpolation == vrma_interpolation::cubic ? 3 : 1);
        if (track.values.size() != track.times.size() * per_key) {
            error = "animation channel " + std::to_string(c) + " has a wrong number of values";
            return false;
        }
        for (std::size_t i = 1; i < track.times.size(); ++i)
            if (!(track.times[i] >= track.times[i - 1])) {
                error = "animation channel " + std::to_string(c) + " has times out of order";
                return false;
            }
        track.width = static_cast<int>(width);
        // The duration covers every channel that reaches this point, including those dropped below
        // for having no role.
        if (!track.times.empty()) out.duration = std::max(out.duration, track.times.back());
        bool rotation = width == 4;
        if (auto h = humanoid.find(node); h != humanoid.end()) {
            const std::string& bone = h->second;
            if (!rotation) {
                if (bone != "hips") continue;  // only the hips may move
                // Each key's three floats are transformed as a point by the hips parent's rest
                // world matrix.
                for (std::size_t i = 0; i + 3 <= track.values.size(); i += 3) {
                    vec3 v = transform_point(hips_parent, {track.values[i], track.values[i + 1], track.values[i + 2]});
                    track.values[i] = v.x, track.values[i + 1] = v.y, track.values[i + 2] = v.z;
                }
                out.hips_translation = std::move(track);
                continue;
            }
            // Normalized: parent's rest world rotation * q * own rest world rotation^-1,
            // the parent being the nearest humanoid ancestor the file has.
            std::string parent = vrm_humanoid_parent(bone);
            while (!parent.empty() && !world.count(parent)) parent = vrm_humanoid_parent(parent);
            // Example: with identity rest rotations both factors are identity, and each key passes
            // unchanged.
            quat own = conjugate(world_rotation(world[bone]));
            quat before = world_rotation(parent.empty() ? hips_parent : world[parent]);
            for (std::size_t i = 0; i + 4 <= track.values.size(); i += 4) {
                quat q{track.values[i], track.values[i + 1], track.values[i + 2], track.values[i + 3]};
                q = before * q * own;
                track.values[i] = q.x, track.values[i + 1] = q.y, track.values[i + 2] = q.z, track.values[i + 3] = q.w;
            }
            out.rotations[bone] = std::move(track);
        } else if (auto e = expressions.find(node); e != expressions.end()) {
            if (rotation) continue;
            // The weight is the node's X translation.
            vrma_track weights;
            weights.times = track.times;
            weights.width = 1;
            weights.interpolation = track.interpolation;
            // Stepping by three keeps only X. In a cubic track this takes the X of the in-tangent,
            // value and out-tangent, so the weights keep the cubic layout at width 1.
            for (std::size_t i = 0; i < track.values.size(); i += 3) weights.values.push_back(track.values[i]);
            out.expressions[e->second] = std::move(weights);
        } else if (node == look_at && rotation) {
            out.look_at = std::move(track);
        }
    }
    return true;
}

}  // namespace

// Searches only the fixed preset list; the animation's own tracks are not consulted.
bool vrm_animation::preset_expression(const std::string& name) const {
    for (const char* p : expression_presets)
        if (name == p) return true;
    return false;
}

// Unknown names return "" just as the hips do, which ends the upward walk in read_animation.
const char* vrm_humanoid_parent(const std::string& bone) {
    for (const auto& entry : humanoid_parents)
        if (bone == entry[0]) return entry[1];
    return "";
}

bool read_vrma(const void* data, std::size_t size, vrm_animation& out, std::string& error) {
    // Clearing out first means a failed read never leaves an earlier motion in it.
    out = {};
    cgltf_options options{};
    cgltf_data* gltf = nullptr;
    if (cgltf_result r = cgltf_parse(&options, data, size, &gltf); r != cgltf_result_success) {
        error = "broken VRMA: " + reason_of(r);
        return false;
    }
    // From here on, cgltf_free runs on every return and also frees the buffers marked for freeing.
    std::unique_ptr<cgltf_data, void (*)(cgltf_data*)> owner(gltf, cgltf_free);
    json ext;
    // The JSON is parsed without exceptions, so broken extension JSON yields a discarded value
    // that fails the object check. If the extension appears twice, the last one is used.
    for (cgltf_size i = 0; i < gltf->data_extensions_count; ++i)
        if (gltf->data_extensions[i].name && std::strcmp(gltf->data_extensions[i].name, "VRMC_vrm_animation") == 0)
            ext = json::parse(gltf->data_extensions[i].data, nullptr, false);
    if (!ext.is_object()) {
        error = "not a VRMA motion: the file has no VRMC_vrm_animation extension";
        return false;
    }
    // Any required extension other than these three stops the read, and so does a required entry
    // with no name, which is read as "".
    for (cgltf_size i = 0; i < gltf->extensions_required_count; ++i) {
        std::string name = gltf->extensions_required[i] ? gltf->extensions_required[i] : "";
        if (name != "VRMC_vrm_animation" && name != "KHR_mesh_quantization" && name != "KHR_texture_transform") {
            error = "the motion needs the glTF extension " + name + ", which this program cannot read";
            return false;
        }
    }
    if (cgltf_result r = cgltf_validate(gltf); r != cgltf_result_success) {
        error = "broken VRMA: " + reason_of(r);
        return false;
    }
    // Only the GLB's own chunk or data URIs: a motion is one file.
    for (cgltf_size i = 0; i < gltf->buffers_count; ++i) {
        cgltf_buffer& buffer = gltf->buffers[i];
        // A first buffer without a URI takes the GLB binary chunk if that chunk is at least as
        // long as declared. The chunk lies within the caller's bytes, so cgltf must not free it.
        if (!buffer.uri && i == 0 && gltf->bin && gltf->bin_size >= buffer.size) {
            buffer.data = const_cast<void*>(gltf->bin);
            buffer.data_free_method = cgltf_data_free_method_none;
            continue;
        }
        // Only data: URIs that contain a comma are decoded; external file URIs leave comma null
        // and fail.
        const char* comma = buffer.uri && std::strncmp(buffer.uri, "data:", 5) == 0 ? std::strchr(buffer.uri, ',') : nullptr;
        // Base64 text of L characters decodes to at most L/4·3 bytes, plus 3 bytes of slack. A
        // 12-byte buffer is refused when the text from the comma on is 11 characters, since 11/4·3
        // + 3 = 9.
        if (!comma || buffer.size > std::strlen(comma) / 4 * 3 + 3 ||
            cgltf_load_buffer_base64(&options, buffer.size, comma + 1, &buffer.data) != cgltf_result_success) {
            error = "buffer " + std::to_string(i) + " of the motion cannot be read";
            return false;
        }
        buffer.data_free_method = cgltf_data_free_method_memory_free;
    }
    // Validation is repeated now that the buffers hold data.
    if (cgltf_result r = cgltf_validate(gltf); r != cgltf_result_success) {
        error = "broken VRMA: " + reason_of(r);
        return false;
    }
    // A failed animation read clears out so that no partial tracks remain.
    if (!read_animation(gltf, ext, out, error)) {
        out = {};
        return false;
    }
    return true;
}

bool load_vrma_file(const std::string& path, vrm_animation& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // The file is read whole, with a 512 MiB (512 << 20) cap passed to read_whole_file.
    if (!read_whole_file(path, bytes, error, std::size_t{512} << 20)) return false;
    if (!read_vrma(bytes.data(), bytes.size(), out, error)) {
        // Parse errors get the path as a prefix; read errors are returned as read_whole_file wrote
        // them.
        error = path + ": " + error;
        return false;
    }
    return true;
}

quat sample_rotation(const vrma_track& track, float t) {
    // A track of another width yields a default quat without being sampled.
    if (track.width != 4) return {};
    float v[4];
    sample(track, t, v, true);
    return {v[0], v[1], v[2], v[3]};
}

vec3 sample_vector(const vrma_track& track, float t) {
    float v[3] = {};
    // A track whose width is not 3 yields zeros.
    if (track.width == 3) sample(track, t, v, false);
    return {v[0], v[1], v[2]};
}

float sample_weight(const vrma_track& track, float t) {
    float v = 0;
    // A track whose width is not 1 yields 0.
    if (track.width == 1) sample(track, t, &v, false);
    return v;
}

}  // namespace modelkit
