// Rigid bodies and joints through the kit's pose and Bullet: a hanging chain
// that swings and settles, a body that follows its bone exactly, collision
// groups that let bodies pass, the simulated bones written back before
// skinning, and modelinfo's simulated pose.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "modelkit_animation.h"
#include "modelkit_facade.h"
#include "modelkit_physics.h"
#include "modelkit_writer.h"

using namespace modelkit;

namespace {

constexpr float step = 1.0f / 60.0f;

bone bone_at(const std::string& name, vec3 p, int parent) {
    bone b;
    b.name = name;
    b.position = p;
    b.parent = parent;
    b.flags = bone_rotatable | bone_movable | bone_visible | bone_operable;
    return b;
}

rigid_body body_on(int bone_index, vec3 position, int mode, std::uint8_t shape, vec3 size) {
    rigid_body b;
    b.name = "body" + std::to_string(bone_index);
    b.bone = bone_index;
    b.position = position;
    b.mode = static_cast<std::uint8_t>(mode);
    b.shape = shape;
    b.size = size;
    b.mass = 1;
    // Heavily damped, as authors set up hair and ribbons.
    b.linear_damping = 0.99f;
    b.angular_damping = 0.99f;
    b.friction = 0.5f;
    b.group = 0;
    b.mask = 0xFFFF;  // collides with nothing: the chain's links overlap at their ends
    return b;
}

// A turntable bone at the origin with an arm bone 2 units out; from the arm's
// end hangs a chain of four capsules (bones link0..link3, 1 unit apart),
// joined by joints that let each link swing up to 60 degrees.
model_data hanging_chain() {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "chain";
    m.bones.push_back(bone_at("turntable", {0, 10, 0}, -1));
    m.bones.push_back(bone_at("anchor", {2, 10, 0}, 0));
    for (int i = 0; i < 4; ++i)
        m.bones.push_back(bone_at("link" + std::to_string(i), {2, 10.0f - static_cast<float>(i), 0}, i + 1));
    m.rigid_bodies.push_back(body_on(1, {2, 10, 0}, 0, 0, {0.2f, 0, 0}));
    for (int i = 0; i < 4; ++i)
        m.rigid_bodies.push_back(body_on(i + 2, {2, 9.5f - static_cast<float>(i), 0}, 1, 2, {0.15f, 0.7f, 0}));
    for (int i = 0; i < 4; ++i) {
        joint j;
        j.name = "joint" + std::to_string(i);
        j.body_a = i;
        j.body_b = i + 1;
        j.position = {2, 10.0f - static_cast<float>(i), 0};
        j.angular_lower = vec3{-1, -1, -1} * (pi / 3);
        j.angular_upper = vec3{1, 1, 1} * (pi / 3);
        j.spring_angular = {5, 5, 5};
        m.joints.push_back(j);
    }
    return m;
}

vec3 position_of(const model_pose& pose, int bone) { return translation_of(pose.global(bone)); }

// Where the chain's tip hangs relative to the anchor when at rest.
vec3 tip_below_anchor(const model_pose& pose) { return position_of(pose, 5) - position_of(pose, 1); }

}  // namespace

// The chain hangs still; a quarter turn of the turntable swings it; within
// 3 s after the turn it hangs still below the anchor again.
TEST(Physics, HangingChainSwingsWhenItsBoneTurnsAndSettlesWithinThreeSeconds) {
    model_data model = hanging_chain();
    model_pose pose(model);
    model_physics physics(model);
    ASSERT_TRUE(physics.active());
    pose.evaluate_before_physics();
    physics.reset(pose, 2.0f);
    pose.evaluate_after_physics();
    vec3 rest = tip_below_anchor(pose);
    EXPECT_LT(std::fabs(rest.x) + std::fabs(rest.z), 0.05f) << "hangs straight down";
    EXPECT_NEAR(rest.y, -3.0f, 0.2f);

    float widest_swing = 0;
    const int turn_steps = 15;  // a quarter turn in a quarter second
    for (int i = 1; i <= turn_steps + 60; ++i) {
        float share = std::min(1.0f, static_cast<float>(i) / turn_steps);
        pose.input[0].rotation = quat_from_axis_angle({0, 1, 0}, share * pi / 2);
        evaluate_with_physics(pose, &physics, step);
        widest_swing = std::max(widest_swing, length(tip_below_anchor(pose) - rest));
    }
    EXPECT_GT(widest_swing, 0.5f) << "the chain swings out when the anchor moves";
    EXPECT_NEAR(position_of(pose, 1).z, -2.0f, 1e-3f) << "the anchor went round with the turntable";

    // Still within 3 s of the end of the turn (60 steps of those already passed).
    vec3 last = position_of(pose, 5);
    float last_move = 1;
    for (int i = 0; i < 120; ++i) {
        evaluate_with_physics(pose, &physics, step);
        last_move = length(position_of(pose, 5) - last);
        last = position_of(pose, 5);
    }
    EXPECT_LT(last_move, 0.001f) << "the tip still moves after 3 s";
    EXPECT_LT(length(tip_below_anchor(pose) - rest), 0.05f) << "the chain hangs below the anchor again";
}

// A body of the "follows the bone" kind is where its bone puts it at every
// step, however the bone moves, and the bone is never moved by physics.
TEST(Physics, BodyFollowingItsBoneStaysOnItExactly) {
    model_data model = hanging_chain();
    model_pose pose(model);
    model_physics physics(model);
    pose.evaluate_before_physics();
    physics.reset(pose);
    pose.evaluate_after_physics();
    mat4 offset = mat4_translation(-model.bones[1].position) * mat4_translation(model.rigid_bodies[0].position);
    for (int i = 0; i < 90; ++i) {
        float t = static_cast<float>(i) * step;
        pose.input[0].rotation = quat_from_euler({std::sin(t * 3), t * 2, 0.3f * std::cos(t * 5)});
        pose.input[0].translation = {std::sin(t) * 3, std::cos(t * 2), 0};
        pose.input[1].rotation = quat_from_axis_angle({0, 0, 1}, t);
        evaluate_with_physics(pose, &physics, step);
        mat4 expected = pose.global(1) * offset;
        mat4 body = physics.body_transform(0);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) ASSERT_NEAR(body.m[c][r], expected.m[c][r], 1e-4f) << "step " << i;
    }
    EXPECT_FALSE(physics.driven_bones()[1]);
    EXPECT_TRUE(physics.driven_bones()[2]);
}

// A ball dropped onto a box rests on it when their groups collide, and falls
// through when the box's group is in the ball's no-collision mask (or the
// ball's in the box's).
TEST(Physics, NonCollidingGroupsPassThroughEachOther) {
    struct case_row {
        const char* name;
        std::uint16_t ball_mask, box_mask;
        bool rests;
    };
    const case_row rows[] = {
        {"groups collide", 0, 0, true},
        {"ball ignores the box's group", 1 << 3, 0, false},
        {"box ignores the ball's group", 0, 1 << 1, false},
        {"other groups ignored", 1 << 5, 1 << 6, true},
    };
    for (const case_row& row : rows) {
        model_data m;
        m.format = "PMX";
        m.bones.push_back(bone_at("floor", {0, 0, 0}, -1));
        m.bones.push_back(bone_at("ball", {0, 3, 0}, -1));
        rigid_body box = body_on(0, {0, 0, 0}, 0, 1, {3, 0.5f, 3});
        box.group = 3;
        box.mask = row.box_mask;
        rigid_body ball = body_on(1, {0, 3, 0}, 1, 0, {0.5f, 0, 0});
        ball.group = 1;
        ball.mask = row.ball_mask;
        m.rigid_bodies = {box, ball};
        model_pose pose(m);
        model_physics physics(m);
        pose.evaluate_before_physics();
        physics.reset(pose, 0);
        pose.evaluate_after_physics();
        for (int i = 0; i < 120; ++i) evaluate_with_physics(pose, &physics, step);
        float y = position_of(pose, 1).y;
        if (row.rests) EXPECT_NEAR(y, 1.0f, 0.1f) << row.name;
        else EXPECT_LT(y, -5.0f) << row.name;
    }
}

// The same total time in different slices gives the same simulation: steps
// are fixed, and a remainder waits for the next call.
TEST(Physics, FixedStepsWhateverTheFrameTimes) {
    model_data model = hanging_chain();
    model_pose a(model), b(model);
    model_physics pa(model), pb(model);
    for (auto* p : {&a, &b}) p->input[0].rotation = quat_from_axis_angle({0, 1, 0}, 1.0f);
    a.evaluate_before_physics();
    pa.reset(a, 0);
    a.evaluate_after_physics();
    b.evaluate_before_physics();
    pb.reset(b, 0);
    b.evaluate_after_physics();
    for (int i = 0; i < 60; ++i) evaluate_with_physics(a, &pa, 1.0f / 60.0f);
    for (int i = 0; i < 24; ++i) evaluate_with_physics(b, &pb, 1.0f / 24.0f);
    // 60/60 = 24/24 = 1 s, but float remainders may leave one step apart.
    EXPECT_LT(length(position_of(a, 5) - position_of(b, 5)), 0.05f);
}

TEST(Physics, ModelinfoShowsTheSimulatedPose) {
    std::string dir = fixture::temp_dir();
    fixture::write_bytes(dir + "/chain.pmx", write_pmx(hanging_chain()));
    motion_data turn = fixture::motion_of({{"turntable", 0, {}, {}}, {"turntable", 10, {}, {0, 90, 0}}});
    fixture::write_bytes(dir + "/turn.vmd", write_vmd(turn));
    auto run = [&](const std::string& extra) {
        std::string command = std::string(MODELINFO_PATH) + " " + dir + "/chain.pmx --motion " + dir +
                              "/turn.vmd --frame 12 " + extra + " 2>&1";
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buffer[4096];
        while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
        if (p) pclose(p);
        return out;
    };
    std::string still = run(""), simulated = run("--physics");
    // Without physics the chain stays where its parents put it (a straight
    // line below the turned anchor); with it, link3 trails behind.
    auto link3 = [](const std::string& json) {
        auto at = json.find("\"link3\",\"position\":[");
        return at == std::string::npos ? std::string() : json.substr(at, 60);
    };
    ASSERT_FALSE(link3(still).empty()) << still;
    ASSERT_FALSE(link3(simulated).empty()) << simulated;
    EXPECT_NE(link3(still), link3(simulated));
}

// Through the facade as the host drives it: the chain hangs from the first
// update (warm start on load), trails behind while the motion turns the
// turntable frame by frame, and hangs again once the motion holds.
TEST(Physics, FacadeSimulatesBetweenAnimationAndSkinning) {
    std::string dir = fixture::temp_dir();
    fixture::write_bytes(dir + "/chain.pmx", write_pmx(hanging_chain()));
    motion_data turn = fixture::motion_of(
        {{"turntable", 0, {}, {}}, {"turntable", 10, {}, {0, 90, 0}}, {"turntable", 300, {}, {0, 90, 0}}});
    fixture::write_bytes(dir + "/turn.vmd", write_vmd(turn));
    kit k;
    int model = k.model_load(dir + "/chain.pmx");
    ASSERT_GE(model, 0);
    int motion = k.motion_add(model, dir + "/turn.vmd");
    int attachment = k.motion_attach(model, motion);
    ASSERT_GE(attachment, 0);
    ASSERT_TRUE(k.model_update(model));
    const model_pose* pose = k.pose(model);
    ASSERT_TRUE(pose);
    vec3 rest = tip_below_anchor(*pose);
    EXPECT_LT(std::fabs(rest.x) + std::fabs(rest.z), 0.05f) << "hangs from the first update";
    float widest = 0;
    for (float t = 0.5f; t <= 10; t += 0.5f) {
        k.attachment_set_time(model, attachment, t);
        k.model_update(model);
        widest = std::max(widest, length(tip_below_anchor(*pose) - rest));
    }
    EXPECT_GT(widest, 0.3f) << "trails behind the turn";
    for (float t = 10.5f; t <= 150; t += 0.5f) {
        k.attachment_set_time(model, attachment, t);
        k.model_update(model);
    }
    EXPECT_LT(length(tip_below_anchor(*pose) - rest), 0.05f) << "hangs again";
}

// A motion that jumps to the end of the turn and is held there: with the
// clock's time handed over, the chain swings out and hangs again; counted by
// the motion's time alone (which stands still), it would stay frozen where
// the jump left it.  Handing over the time the motion moved gives the same
// pose as not handing it over.
TEST(Physics, FacadeStepsByTheClockTimeGiven) {
    std::string dir = fixture::temp_dir();
    fixture::write_bytes(dir + "/chain.pmx", write_pmx(hanging_chain()));
    motion_data turn = fixture::motion_of(
        {{"turntable", 0, {}, {}}, {"turntable", 10, {}, {0, 90, 0}}, {"turntable", 300, {}, {0, 90, 0}}});
    fixture::write_bytes(dir + "/turn.vmd", write_vmd(turn));
    struct run {
        kit k;
        int model = -1, attachment = -1;
        explicit run(const std::string& dir) {
            model = k.model_load(dir + "/chain.pmx");
            attachment = k.motion_attach(model, k.motion_add(model, dir + "/turn.vmd"));
            k.model_update(model);  // warm start, hanging
        }
        vec3 tip(float time, float elapsed) {
            k.attachment_set_time(model, attachment, time);
            if (elapsed >= 0) {
                EXPECT_TRUE(k.model_set_elapsed(model, elapsed));
            }
            k.model_update(model);
            return tip_below_anchor(*k.pose(model));
        }
    };
    run clocked(dir), unclocked(dir);
    ASSERT_GE(clocked.attachment, 0);
    vec3 rest = tip_below_anchor(*clocked.k.pose(clocked.model));
    vec3 jumped = clocked.tip(20, 1.0f / 60);
    EXPECT_EQ(length(unclocked.tip(20, -1) - jumped), 0.0f) << "a jump counts as one display frame either way";
    float widest = 0;
    vec3 held_clocked = jumped, held_unclocked = jumped;
    for (int frame = 0; frame < 300; ++frame) {  // 5 s at 60 frames a second
        held_clocked = clocked.tip(20, 1.0f / 60);
        held_unclocked = unclocked.tip(20, -1);
        widest = std::max(widest, length(held_clocked - jumped));
    }
    EXPECT_GT(widest, 0.3f) << "swings out behind the turn while the motion is held";
    EXPECT_LT(length(held_clocked - rest), 0.05f) << "and hangs again";
    EXPECT_EQ(length(held_unclocked - jumped), 0.0f)
        << "without the clock the held motion gives the simulation no time";
    // The time the motion moved, handed over, is what the kit counts itself.
    run a(dir), b(dir);
    for (float t = 0.5f; t <= 10; t += 0.5f) EXPECT_EQ(length(a.tip(t, 0.5f / 30) - b.tip(t, -1)), 0.0f);
    EXPECT_FALSE(a.k.model_set_elapsed(a.model, -1)) << "a negative time is refused";
    EXPECT_FALSE(a.k.model_set_elapsed(a.model + 1, 0)) << "as is an unknown model";
}
