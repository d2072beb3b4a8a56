// Animation of the leg fixture: keyframes, blending, append transforms, IK,
// morphs and skinning, checked through bone positions and skinned vertices.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixtures.h"
#include "modelkit_animation.h"
#include "modelkit_skin.h"

using namespace modelkit;

namespace {

vec3 position_of(const model_pose& pose, int bone) { return translation_of(pose.global(bone)); }

bone fixture_bone(const std::string& name, vec3 position, int parent) {
    bone b;
    b.name = name;
    b.position = position;
    b.parent = parent;
    b.flags = bone_rotatable | bone_movable;
    return b;
}

void pose_at(model_pose& pose, const motion_data& motion, float frame) {
    motion_binding binding = bind_motion(pose.data(), motion);
    apply_motions(pose, {{&motion, &binding, frame, 1.0f}});
    pose.evaluate();
}

}  // namespace

TEST(Animation, SamplesBetweenKeyframesAndHoldsTheEnds) {
    model_data model = fixture::leg_model();
    model.bones[fixture::leg_ik].flags &= static_cast<std::uint16_t>(~bone_ik);  // plain bones here
    model_pose pose(model);
    motion_data motion = fixture::motion_of({{"センター", 10, {0, 0, 0}, {}}, {"センター", 20, {0, 4, 0}, {}}});
    struct {
        float frame, y;
    } cases[] = {{0, 10}, {10, 10}, {15, 12}, {20, 14}, {500, 14}};
    for (auto c : cases) {
        pose_at(pose, motion, c.frame);
        EXPECT_NEAR(position_of(pose, fixture::center).y, c.y, 1e-4) << "frame " << c.frame;
        EXPECT_NEAR(position_of(pose, fixture::ankle).y, c.y - 10, 1e-4) << "children follow";
    }
}

TEST(Animation, BlendsTwoAttachedMotionsByWeight) {
    model_data model = fixture::leg_model();
    model_pose pose(model);
    motion_data up = fixture::motion_of({{"センター", 0, {0, 4, 0}, {}}, {"左足", 0, {}, {0, 0, 90}}});
    motion_data still = fixture::motion_of({{"センター", 0, {0, 0, 0}, {}}});
    motion_binding bu = bind_motion(model, up), bs = bind_motion(model, still);
    apply_motions(pose, {{&up, &bu, 0, 0.25f}, {&still, &bs, 0, 0.75f}});
    EXPECT_NEAR(pose.input[fixture::center].translation.y, 1.0f, 1e-5);
    // Rotation halfway in weight terms: a quarter of 90 degrees about z.
    vec3 e = euler_of(pose.input[fixture::hip].rotation);
    EXPECT_NEAR(e.z, 22.5f * pi / 180, 1e-3);
    // Full weight on one side gives that motion alone.
    apply_motions(pose, {{&up, &bu, 0, 1.0f}, {&still, &bs, 0, 0.0f}});
    EXPECT_NEAR(pose.input[fixture::center].translation.y, 4.0f, 1e-5);
}

TEST(Animation, AppendTakesItsShareOfTheParentsRotation) {
    model_data model = fixture::leg_model();
    // Without IK (which would turn the hip back to put the ankle on its target).
    model.bones[fixture::leg_ik].flags &= static_cast<std::uint16_t>(~bone_ik);
    model_pose pose(model);
    pose_at(pose, fixture::motion_of({{"左足", 0, {}, {0, 0, 60}}}), 0);
    quat granted = rotation_of(pose.global(fixture::granted));
    EXPECT_NEAR(euler_of(granted).z, 30 * pi / 180, 1e-3);
}

TEST(Ik, KneeBendsForwardAndTheAnkleReachesTheTarget) {
    model_data model = fixture::leg_model();
    model_pose pose(model);
    // Lift the foot by 3 units and bring it 1 unit forward: the straight leg
    // (10 long) must bend at the knee.
    pose_at(pose, fixture::motion_of({{"左足ＩＫ", 0, {0, 3, -1}, {}}}), 0);
    vec3 ankle = position_of(pose, fixture::ankle);
    vec3 target = position_of(pose, fixture::leg_ik);
    EXPECT_LT(length(ankle - target), 0.01f) << "ankle " << ankle.x << "," << ankle.y << "," << ankle.z;
    vec3 knee = position_of(pose, fixture::knee);
    EXPECT_LT(knee.z, -0.5f) << "the knee goes forward (-z), never backward";
    vec3 knee_angles =
        euler_of(rotation_of(pose.global(fixture::knee)) * conjugate(rotation_of(pose.global(fixture::hip))));
    EXPECT_LT(knee_angles.x, 0.0f);
    // Both segments keep their length.
    EXPECT_NEAR(length(knee - position_of(pose, fixture::hip)), 5.0f, 1e-3);
    EXPECT_NEAR(length(ankle - knee), 5.0f, 1e-3);

    // Switched off by an IK keyframe: the leg hangs straight again.
    motion_data off = fixture::motion_of({{"左足ＩＫ", 0, {0, 3, -1}, {}}});
    off.ik.push_back({0, {{"左足ＩＫ", false}}});
    pose_at(pose, off, 0);
    EXPECT_NEAR(position_of(pose, fixture::ankle).y, 0.0f, 1e-4);
    EXPECT_NEAR(position_of(pose, fixture::knee).z, 0.0f, 1e-4);
}

// A chain of 2-4 links hanging from the centre with an IK bone on its tip;
// links limited at random like knees, like twisting joints or on all axes.
struct random_chain {
    model_data model;
    int ik = 0;
};

random_chain make_random_chain(std::mt19937& random) {
    constexpr float degrees = pi / 180;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto r = [&] { return unit(random); };
    random_chain c;
    model_data& m = c.model;
    m.format = "PMX";
    m.bones.push_back(fixture_bone("センター", {0, 10, 0}, -1));
    int links = 2 + static_cast<int>(r() * 3);
    vec3 p{0, 10, 0};
    for (int i = 0; i <= links; ++i) {
        m.bones.push_back(fixture_bone("link" + std::to_string(i), p, static_cast<int>(m.bones.size()) - 1));
        p = p + vec3{(r() - 0.5f) * 2, -2 - r() * 3, (r() - 0.5f) * 2};
    }
    bone ik = fixture_bone("左足ＩＫ", m.bones.back().position, 0);
    ik.flags |= bone_ik;
    ik.ik_target = static_cast<int>(m.bones.size()) - 1;
    ik.ik_loops = 2 * (1 + static_cast<int>(r() * 8));
    ik.ik_limit_angle = 0.05f + r() * 2;
    ik.layer = 1;
    for (int i = links; i >= 1; --i) {
        ik_link l;
        l.bone = i;
        l.limited = r() < 0.6f;
        float kind = r();
        if (kind < 0.33f) {
            l.lower = {-180 * degrees, 0, 0};
            l.upper = {-0.5f * degrees, 0, 0};
        } else if (kind < 0.66f) {
            l.lower = {0, -r() * 90 * degrees, 0};
            l.upper = {0, r() * 90 * degrees, 0};
        } else {
            l.lower = {-r() * 90 * degrees, -r() * 90 * degrees, -r() * 90 * degrees};
            l.upper = {r() * 90 * degrees, r() * 90 * degrees, r() * 90 * degrees};
        }
        ik.ik_links.push_back(l);
    }
    m.bones.push_back(ik);
    c.ik = static_cast<int>(m.bones.size()) - 1;
    return c;
}

// Every solve starts from the animated pose, as in the format's runtime:
// nothing of one frame's solution carries over into the next, so a limited
// chain that steps about near an unreachable goal lands on the same pose
// whenever the same goal comes back, whatever was solved in between.
TEST(Ik, EverySolveStartsFromTheAnimatedPose) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    int differing = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        random_chain chain = make_random_chain(random);
        model_pose pose(chain.model);
        auto goal = [&] {
            return fixture::motion_of({{"左足ＩＫ", 0, vec3{spread(random), spread(random), spread(random)}, {}}});
        };
        motion_data first = goal(), second = goal();
        auto positions = [&] {
            std::vector<vec3> at;
            for (std::size_t b = 0; b < chain.model.bones.size(); ++b)
                at.push_back(position_of(pose, static_cast<int>(b)));
            return at;
        };
        pose_at(pose, first, 0);
        std::vector<vec3> before = positions();
        pose_at(pose, second, 0);
        pose_at(pose, first, 0);
        std::vector<vec3> after = positions();
        for (std::size_t b = 0; b < before.size(); ++b)
            if (length(after[b] - before[b]) > 1e-5f && ++differing <= 5)
                ADD_FAILURE() << "chain " << trial << " bone " << b << " moved by " << length(after[b] - before[b]);
    }
    EXPECT_EQ(differing, 0);
}

TEST(Morphs, EveryKindAppliesAndGroupsExpand) {
    model_data model = fixture::leg_model();
    model_pose pose(model);
    skinned_mesh mesh;
    auto weights = [&](std::vector<float> w) {
        pose.clear_input();
        pose.morph_weights = w;
        pose.evaluate();
        skin_model(pose, mesh);
    };
    weights({1, 0, 0, 0, 0, 0});
    EXPECT_NEAR(mesh.positions[0].y, 11.0f, 1e-5) << "vertex morph";
    weights({0, 1, 0, 0, 0, 0});
    EXPECT_NEAR(mesh.uvs[1].x, 0.5f, 1e-5) << "UV morph";
    weights({0, 0, 0.5f, 0, 0, 0});
    EXPECT_NEAR(position_of(pose, fixture::center).y, 11.0f, 1e-5) << "bone morph";
    weights({0, 0, 0, 1, 0, 0});
    EXPECT_NEAR(mesh.materials[0].diffuse.x, 0.8f, 1e-5) << "material multiply keeps red";
    EXPECT_NEAR(mesh.materials[0].diffuse.y, 0.0f, 1e-5) << "and removes green";
    weights({0, 0, 0, 0, 1, 0});
    EXPECT_NEAR(mesh.positions[0].y, 10.5f + 2.0f, 1e-5) << "group: half the vertex morph, all the bone morph";
    weights({0, 0, 0, 0, 0, 1});  // a group that names itself
    EXPECT_NEAR(mesh.positions[0].y, 10.0f, 1e-5);
}

TEST(Morphs, AdditionalUvMorphsMoveOnlyTheirOwnChannel) {
    model_data model = fixture::leg_model();
    model.extra_uv_count = 2;
    morph extra;
    extra.name = "追加UV2";
    extra.kind = morph_kind::extra_uv2;
    extra.uvs = {{3, {1, 2, 3, 4}}};
    model.morphs.push_back(extra);
    morph absent = extra;  // the model has no fourth additional UV
    absent.kind = morph_kind::extra_uv4;
    model.morphs.push_back(absent);
    model_pose pose(model);
    pose.morph_weights[6] = 0.5f;
    pose.morph_weights[7] = 1.0f;
    pose.evaluate();
    skinned_mesh mesh;
    skin_model(pose, mesh);
    ASSERT_EQ(mesh.extra_uvs[1].size(), model.vertices.size());
    EXPECT_NEAR(mesh.extra_uvs[1][3].w, 2.0f, 1e-6);
    EXPECT_NEAR(mesh.extra_uvs[0][3].w, 0.0f, 1e-6);
    EXPECT_TRUE(mesh.extra_uvs[3].empty());
}

TEST(Skinning, Bdef2AndSdefFollowTheirBones) {
    model_data model = fixture::leg_model();
    model.bones[fixture::leg_ik].flags &= static_cast<std::uint16_t>(~bone_ik);
    vertex sdef = model.vertices[4];
    sdef.weighting = weight_type::sdef;
    sdef.position = {1.5f, 5, 0};
    sdef.sdef_c = {1, 5, 0};
    sdef.sdef_r0 = {1, 5.5f, 0};
    sdef.sdef_r1 = {1, 4.5f, 0};
    model.vertices.push_back(sdef);
    model_pose pose(model);
    skinned_mesh mesh;

    // Rest pose: every vertex where it was.
    pose.evaluate();
    skin_model(pose, mesh);
    for (std::size_t i = 0; i < model.vertices.size(); ++i)
        EXPECT_LT(length(mesh.positions[i] - model.vertices[i].position), 1e-5f) << i;

    // Moving the whole leg moves BDEF1, BDEF2 and SDEF vertices rigidly.
    pose_at(pose, fixture::motion_of({{"センター", 0, {2, 0, 0}, {}}}), 0);
    skin_model(pose, mesh);
    EXPECT_NEAR(mesh.positions[4].x, 3.0f, 1e-5);
    EXPECT_NEAR(mesh.positions[5].x, 3.5f, 1e-5);

    // Bending the knee 90 degrees: the BDEF2 vertex lies between its bones'
    // transforms; the SDEF vertex keeps its distance from the joint centre.
    pose_at(pose, fixture::motion_of({{"左ひざ", 0, {}, {-90, 0, 0}}}), 0);
    skin_model(pose, mesh);
    vec3 centre = position_of(pose, fixture::knee);
    EXPECT_NEAR(length(mesh.positions[5] - centre), 0.5f, 0.05f) << "volume kept around the joint";
    // BDEF2 at (1, 7.5, 0), half on the still hip and half on the knee, which
    // turns it to (1, 5, -2.5): the mean of both.
    EXPECT_NEAR(mesh.positions[4].y, 6.25f, 1e-4);
    EXPECT_NEAR(mesh.positions[4].z, -1.25f, 1e-4);
}
