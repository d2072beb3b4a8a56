/*
 * Builds the pose reference's inputs in memory: three PMX models (two from figure styles, one
 * assembled here) and five VMD motions, each serialized to bytes, plus a 64-bit FNV-1a hash of any
 * byte vector. long_legs_model grows its skeleton through bone_at and add, and add hands back the
 * index that later bones use as parent, IK target, IK link or append parent. The motion functions
 * key bones by name through motion_builder, so those names must be the ones the models carry.
 * pose_motions pairs each motion with the frames the reference records. The reference test
 * rebuilds these same bytes and compares fingerprints, so any change here means the reference must
 * be remade.
 */
#include "pose_fixtures.h"

#include <cstdio>

#include "figure_builder.h"
#include "modelkit_writer.h"
#include "motion_builder.h"

namespace reference {

using namespace modelkit;

namespace {

// Multiplying a count of degrees by this gives radians; for example, 180 * degrees is pi.
constexpr float degrees = pi / 180.0f;

// Every bone starts with the same four flags, and callers OR in IK or append flags afterwards.
bone bone_at(const std::string& name, vec3 p, int parent) {
    bone b;
    b.name = name;
    b.position = p;
    b.parent = parent;
    b.flags = bone_rotatable | bone_movable | bone_visible | bone_operable;
    return b;
}

// Returns the new bone's index, so a bone must be added before anything refers to it.
int add(model_data& m, bone b) {
    m.bones.push_back(std::move(b));
    return static_cast<int>(m.bones.size()) - 1;
}

// Long legs (thigh 4.7, shin 4.55) with the usual knee limit, toe IK, a bone
// that takes half of the thigh's rotation, one that chains it on, and a free
// three-link arm chain without limits.
model_data long_legs_model() {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "長い脚";
    m.name_en = "long legs";
    // A parent of -1 makes this the top of the tree; every later bone hangs below it through some
    // chain of parents.
    int root = add(m, bone_at("全ての親", {0, 0, 0}, -1));
    int center = add(m, bone_at("センター", {0, 9.6f, 0}, root));
    int lower = add(m, bone_at("下半身", {0, 10.2f, 0}, center));
    int upper = add(m, bone_at("上半身", {0, 10.4f, 0}, center));
    // Side 0 builds the left leg at x 0.9 and side 1 the right leg at x -0.9, each with hip, knee,
    // ankle, toe and two IK bones.
    for (int side = 0; side < 2; ++side) {
        std::string s = side == 0 ? "左" : "右";
        float x = side == 0 ? 0.9f : -0.9f;
        int hip = add(m, bone_at(s + "足", {x, 9.4f, 0}, lower));
        int knee = add(m, bone_at(s + "ひざ", {x, 4.7f, -0.1f}, hip));
        int ankle = add(m, bone_at(s + "足首", {x, 0.15f, 0.0f}, knee));
        int toe = add(m, bone_at(s + "つま先", {x, 0.0f, -1.2f}, ankle));
        bone ik = bone_at(s + "足ＩＫ", {x, 0.15f, 0}, root);
        ik.flags |= bone_ik;
        ik.ik_target = ankle;
        ik.ik_loops = 40;
        ik.ik_limit_angle = 2.0f;
        ik_link knee_link;
        knee_link.bone = knee;
        knee_link.limited = true;
        // The knee link may turn about X only, from -180° up to -0.5°, with Y and Z pinned at
        // zero; the range stops half a degree short of straight.
        knee_link.lower = {-180 * degrees, 0, 0};
        knee_link.upper = {-0.5f * degrees, 0, 0};
        ik_link hip_link;
        hip_link.bone = hip;
        // Links are listed from the bone nearest the target outward: knee first, then hip.
        ik.ik_links = {knee_link, hip_link};
        int leg_ik = add(m, ik);
        // Parented to the leg IK bone, so moving the leg IK carries the toe IK's goal along with
        // it.
        bone toe_ik = bone_at(s + "つま先ＩＫ", {x, 0.0f, -1.2f}, leg_ik);
        toe_ik.flags |= bone_ik;
        toe_ik.ik_target = toe;
        toe_ik.ik_loops = 3;
        toe_ik.ik_limit_angle = 4.0f;
        ik_link ankle_link;
        ankle_link.bone = ankle;
        toe_ik.ik_links = {ankle_link};
        add(m, toe_ik);
        // Only the left side gets the two append bones, which brings the model to 23 bones in all.
        if (side == 0) {
            bone half = bone_at("付与", {2.5f, 9.0f, 0}, lower);
            half.flags |= bone_append_rotate | bone_append_translate;
            half.append_parent = hip;
            half.append_ratio = 0.5f;
            half.layer = 1;
            int granted = add(m, half);
            bone chained = bone_at("付与先", {3.0f, 8.0f, 0}, lower);
            chained.flags |= bone_append_rotate;
            chained.append_parent = granted;
            // chained takes -0.8 from granted, which itself takes 0.5 from hip, making a two-step
            // append chain on layer 1.
            chained.append_ratio = -0.8f;
            chained.layer = 1;
            add(m, chained);
        }
    }
    int arm = add(m, bone_at("左腕", {1.2f, 14.0f, 0}, upper));
    int elbow = add(m, bone_at("左ひじ", {3.5f, 13.9f, 0}, arm));
    int wrist = add(m, bone_at("左手首", {5.6f, 13.8f, 0}, elbow));
    int hand = add(m, bone_at("左手先", {6.4f, 13.8f, 0}, wrist));
    bone arm_ik = bone_at("左腕ＩＫ", {6.4f, 13.8f, 0}, root);
    arm_ik.flags |= bone_ik;
    arm_ik.ik_target = hand;
    arm_ik.ik_loops = 15;
    arm_ik.ik_limit_angle = 0.5f;
    // Links run wrist, elbow, arm, nearest to the hand first, and none of them gets limits.
    for (int link : {wrist, elbow, arm}) {
        ik_link l;
        l.bone = link;
        arm_ik.ik_links.push_back(l);
    }
    add(m, arm_ik);

    // A vertex on every bone and a few triangles: loaders want a mesh.
    for (std::size_t b = 0; b < m.bones.size(); ++b) {
        vertex v;
        v.position = m.bones[b].position;
        v.normal = {0, 0, -1};
        v.bones[0] = static_cast<std::int32_t>(b);
        m.vertices.push_back(v);
    }
    // Vertices are taken three at a time: with 23 vertices, i runs 0, 3, …, 18, giving seven
    // triangles and 21 indices, and the last two vertices belong to no triangle.
    for (std::uint32_t i = 0; i + 2 < m.vertices.size(); i += 3) m.indices.insert(m.indices.end(), {i, i + 1, i + 2});
    material skin;
    skin.name = "肌";
    skin.name_en = "skin";
    // One material covers every index, so the whole mesh draws with it.
    skin.index_count = static_cast<std::int32_t>(m.indices.size());
    m.materials.push_back(skin);
    return m;
}

using figure::motion_builder;

// Both feet stay; the centre sinks until the knees fold deep.
motion_builder squat() {
    motion_builder b;
    b.move("センター", 0, 0, 0, 0)
        .move("センター", 30, 0, -3.6f, 0.3f)
        .move("センター", 45, 0, -4.6f, 0.6f)
        .move("センター", 70, 0, 0, 0);
    b.turn("上半身", 0, 0).turn("上半身", 30, 25).turn("上半身", 70, 0);
    b.move("左足ＩＫ", 0, 0, 0, 0).move("左足ＩＫ", 45, 0.3f, 0, 0).move("左足ＩＫ", 70, 0, 0, 0);
    return b;
}

// Down on one knee: the right foot goes back and up onto its toes.
motion_builder kneel() {
    motion_builder b;
    b.move("センター", 0, 0, 0, 0).move("センター", 30, 0, -4.2f, 0.9f).move("センター", 60, 0, 0, 0);
    b.move("右足ＩＫ", 0, 0, 0, 0).move("右足ＩＫ", 30, 0, 1.1f, 2.8f).move("右足ＩＫ", 60, 0, 0, 0);
    b.turn("右足ＩＫ", 0, 0).turn("右足ＩＫ", 30, 55).turn("右足ＩＫ", 60, 0);
    b.move("左足ＩＫ", 0, 0, 0, 0).move("左足ＩＫ", 30, 0, 0, -1.2f).move("左足ＩＫ", 60, 0, 0, 0);
    b.turn("センター", 0, 0).turn("センター", 30, 0, 15).turn("センター", 60, 0);
    return b;
}

// One foot lifted high in front, almost to the hip; the arm reaches with it.
motion_builder high_step() {
    motion_builder b;
    b.move("左足ＩＫ", 0, 0, 0, 0)
        .move("左足ＩＫ", 20, 0, 3.5f, -2.5f)
        .move("左足ＩＫ", 40, 0.2f, 5.2f, -1.6f)
        .move("左足ＩＫ", 60, 0, 0, 0);
    b.move("センター", 0, 0, 0, 0).move("センター", 40, 0, -0.6f, 0).move("センター", 60, 0, 0, 0);
    b.move("左腕ＩＫ", 0, 0, 0, 0)
        .move("左腕ＩＫ", 20, -1.5f, -2.0f, -1.0f)
        .move("左腕ＩＫ", 40, -3.0f, -4.5f, -2.0f)
        .move("左腕ＩＫ", 60, 0, 0, 0);
    b.turn("下半身", 0, 0).turn("下半身", 40, -10, 5, 0).turn("下半身", 60, 0);
    return b;
}

// Legs near and past full stretch: the centre rises by tenths of a unit and
// one foot slides out and forward.
motion_builder stretch() {
    motion_builder b;
    b.move("センター", 0, 0, 0, 0)
        .move("センター", 10, 0, 0.1f, 0)
        .move("センター", 20, 0, 0.3f, 0)
        .move("センター", 30, 0, 0.7f, 0)
        .move("センター", 40, 0, -0.2f, 0)
        .move("センター", 50, 0, -0.6f, 0)
        .move("センター", 60, 0, 0, 0);
    b.move("左足ＩＫ", 0, 0, 0, 0)
        .move("左足ＩＫ", 20, 0.5f, 0, -0.8f)
        .move("左足ＩＫ", 40, 1.0f, 0.2f, -1.5f)
        .move("左足ＩＫ", 60, 0, 0, 0);
    b.turn("センター", 0, 0).turn("センター", 30, 5, -10, 3).turn("センター", 60, 0);
    return b;
}

// A quick half turn on the spot with the feet planted: hair and skirt swing
// out (the documentation pictures use it).
motion_builder spin() {
    motion_builder b;
    b.turn("センター", 0, 0).turn("センター", 12, 0, 150).turn("センター", 40, 0, 150);
    b.turn("上半身", 0, 0).turn("上半身", 12, 0, 20).turn("上半身", 40, 0);
    b.move("センター", 0, 0, 0, 0).move("センター", 12, 0, -0.8f, 0).move("センター", 40, 0, 0, 0);
    return b;
}

}  // namespace

// Each name is also the file name and the key that the reference and its test look the model up
// by.
std::vector<model_file> pose_models() {
    return {{"corvelle", write_pmx(figure::build(figure::corvelle_style()))},
            {"maple", write_pmx(figure::build(figure::maple_style()))},
            {"long_legs", write_pmx(long_legs_model())}};
}

std::vector<motion_file> pose_motions() {
    std::vector<int> every_five;
    // This gives thirteen frames, 0 through 60 in steps of five.
    for (int f = 0; f <= 60; f += 5) every_five.push_back(f);
    // Each done() argument equals the last keyed frame of its builder (70 for squat, 40 for spin),
    // and each frame list is what the reference records for that motion.
    return {{"squat", write_vmd(squat().done(70)), {0, 10, 20, 30, 38, 45, 52, 60}},
            {"kneel", write_vmd(kneel().done(60)), {5, 15, 22, 30, 40, 50}},
            {"high_step", write_vmd(high_step().done(60)), {10, 20, 30, 35, 40, 50}},
            {"stretch", write_vmd(stretch().done(60)), every_five},
            {"spin", write_vmd(spin().done(40)), {6, 12, 20}}};
}

std::string fingerprint(const std::vector<std::uint8_t>& bytes) {
    // This is the 64-bit FNV-1a offset basis; each byte is XORed in and then multiplied by the FNV
    // prime, with the product wrapping modulo 2^64.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    // The buffer holds 16 hex digits plus the terminating NUL; %016llx zero-pads, so every
    // fingerprint is exactly 16 characters long.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace reference
