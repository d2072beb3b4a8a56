// VMD reader and the Bezier curves of its keyframes.
#include <algorithm>
#include <cstring>
#include <map>

#include "modelkit_motion_data.h"
#include "modelkit_reader.h"
#include "modelkit_text.h"

namespace modelkit {

float bezier::evaluate(float x) const {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Linear when both control points lie on the diagonal.
    if (x1 == y1 && x2 == y2) return x;
    const float px1 = x1 / 127.0f, py1 = y1 / 127.0f, px2 = x2 / 127.0f, py2 = y2 / 127.0f;
    auto curve = [](float p1, float p2, float t) {
        float s = 1 - t;
        return 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t;
    };
    // x(t) is monotonic for control points in 0..1: bisection finds t for x.
    float low = 0, high = 1, t = x;
    for (int i = 0; i < 32; ++i) {
        t = (low + high) * 0.5f;
        float at = curve(px1, px2, t);
        if (std::fabs(at - x) < 1e-6f) break;
        (at < x ? low : high) = t;
    }
    return curve(py1, py2, t);
}

namespace {

// The 64-byte interpolation block of a bone keyframe: the first 16 bytes hold
// x1, y1, x2, y2 of each curve interleaved as X Y Z R, X Y Z R, ...
void read_curves(const unsigned char* b, bone_keyframe& key) {
    auto curve = [&](int c) {
        auto clamp = [](unsigned char v) { return static_cast<std::uint8_t>(v > 127 ? 127 : v); };
        return bezier{clamp(b[c]), clamp(b[4 + c]), clamp(b[8 + c]), clamp(b[12 + c])};
    };
    key.curve_x = curve(0);
    key.curve_y = curve(1);
    key.curve_z = curve(2);
    key.curve_rotation = curve(3);
}

std::string name_field(const char* p, std::size_t n, bool* cut) {
    *cut = std::memchr(p, 0, n) == nullptr;
    return sjis_to_utf8(p, n);
}

bool refuse(std::string& error, const char* why) {
    error = why;
    return false;
}

// Version 1 files ("... file") have a 10-byte model name, version 2 ("... 0002") 20.
bool read_header(byte_reader& in, motion_data& motion, std::string& error) {
    const char* header = in.view(30);
    if (!header || std::strncmp(header, "Vocaloid Motion Data", 20) != 0) return refuse(error, "not a VMD file");
    std::size_t name_size = std::strncmp(header, "Vocaloid Motion Data 0002", 25) == 0 ? 20 : 10;
    const char* model_name = in.view(name_size);
    if (!model_name) return refuse(error, "truncated VMD header");
    motion.model_name = sjis_to_utf8(model_name, name_size);
    return true;
}

// A keyframe goes to the track of its name; tracks keep the order in which
// their names first appear.
template <class Track, class Key>
void add_key(std::vector<Track>& tracks, std::map<std::string, std::size_t>& slot, const char* name, const Key& key,
             motion_data& motion) {
    bool cut = false;
    std::string utf8 = name_field(name, 15, &cut);
    auto [it, fresh] = slot.try_emplace(utf8, tracks.size());
    if (fresh) tracks.push_back({utf8, cut, {}});
    tracks[it->second].keys.push_back(key);
    motion.last_frame = std::max(motion.last_frame, key.frame);
}

bool read_bone_keys(byte_reader& in, motion_data& motion, std::string& error) {
    std::map<std::string, std::size_t> slot;
    std::uint32_t bone_keys = in.u32();
    if (!in.count_fits(bone_keys, 111)) return refuse(error, "truncated VMD bone keyframes");
    for (std::uint32_t i = 0; i < bone_keys; ++i) {
        const char* name = in.view(15);
        bone_keyframe key;
        key.frame = in.u32();
        key.translation = in.v3();
        vec4 q = in.v4();
        key.rotation = normalize(quat{q.x, q.y, q.z, q.w});
        const char* curves = in.view(64);
        if (!name || !curves) break;
        read_curves(reinterpret_cast<const unsigned char*>(curves), key);
        add_key(motion.bones, slot, name, key, motion);
    }
    motion.bone_keyframe_count = bone_keys;
    return true;
}

bool read_morph_keys(byte_reader& in, motion_data& motion, std::string& error) {
    std::map<std::string, std::size_t> slot;
    std::uint32_t morph_keys = in.u32();
    if (!in.count_fits(morph_keys, 23)) return refuse(error, "truncated VMD morph keyframes");
    for (std::uint32_t i = 0; i < morph_keys; ++i) {
        const char* name = in.view(15);
        morph_keyframe key;
        key.frame = in.u32();
        key.weight = in.f32();
        if (!name) break;
        add_key(motion.morphs, slot, name, key, motion);
    }
    motion.morph_keyframe_count = morph_keys;
    return true;
}

// A track of fixed-size records that the motion does not use, read past.
bool skip_track(byte_reader& in, std::size_t record) {
    if (in.failed() || in.remaining() < 4) return false;
    std::uint32_t n = in.u32();
    if (!in.count_fits(n, record)) return false;
    in.skip(n * record);
    return true;
}

// IK switch keyframes: a frame, whether the model is shown, and each IK's on/off.
void read_ik_keys(byte_reader& in, motion_data& motion) {
    std::uint32_t ik_keys = in.u32();
    if (!in.count_fits(ik_keys, 9)) return;
    for (std::uint32_t i = 0; i < ik_keys && !in.failed(); ++i) {
        ik_keyframe key;
        key.frame = in.u32();
        in.u8();  // model shown
        std::uint32_t n = in.u32();
        if (!in.count_fits(n, 21)) break;
        for (std::uint32_t k = 0; k < n; ++k) {
            const char* name = in.view(20);
            bool on = in.u8() != 0;
            if (name) key.switches.emplace_back(sjis_to_utf8(name, 20), on);
        }
        if (!in.failed()) motion.ik.push_back(std::move(key));
    }
}

void sort_by_frame(motion_data& motion) {
    auto by_frame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    for (auto& t : motion.bones) std::stable_sort(t.keys.begin(), t.keys.end(), by_frame);
    for (auto& t : motion.morphs) std::stable_sort(t.keys.begin(), t.keys.end(), by_frame);
    std::stable_sort(motion.ik.begin(), motion.ik.end(), by_frame);
}

}  // namespace

bool read_vmd(const void* data, std::size_t size, motion_data& motion, std::string& error) {
    motion = {};
    byte_reader in(data, size);
    if (!read_header(in, motion, error) || !read_bone_keys(in, motion, error)) return false;
    // Everything after the bone keyframes is optional: old files simply end.
    if (!in.failed() && in.remaining() >= 4 && !read_morph_keys(in, motion, error)) return false;
    // Camera (61 bytes), light (28), self shadow (9): read past.
    if (skip_track(in, 61) && skip_track(in, 28) && skip_track(in, 9) && in.remaining() >= 4) read_ik_keys(in, motion);
    if (motion.bone_keyframe_count && in.failed() && motion.bones.empty()) return refuse(error, "truncated VMD file");
    sort_by_frame(motion);
    return true;
}

}  // namespace modelkit
