// The shipped characters' hair and skirt under ten minutes of random motion:
// every bone stays finite and near the character, and once the motion stops
// the simulated bones come to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "figure_builder.h"
#include "modelkit_physics.h"

using namespace modelkit;

namespace {

// One display frame at 60 frames a second.
constexpr float step = 1.0f / 60.0f;

// The vertical extent of the vertices; with no vertices it is −2e9.
float model_height(const model_data& m) {
    float low = 1e9f, high = -1e9f;
    for (const auto& v : m.vertices) low = std::min(low, v.position.y), high = std::max(high, v.position.y);
    return high - low;
}

bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Smooth random poses: every half to one and a half seconds new goals for the
// centre, the spine, the head and both feet, eased towards.
struct random_motion {
    // A fixed seed, so every run draws the same sequence of poses.
    std::mt19937 random{20261213};
    // A reference: the model must outlive the motion.
    const model_data& model;
    struct goal {
        int bone;
        vec3 move_range, turn_range;  // + and - around rest
        bone_input from, to;
    };
    std::vector<goal> goals;
    float time = 0, span = 1;

    // add skips any bone the model lacks, so the goals can number fewer than six.
    explicit random_motion(const model_data& m) : model(m) {
        auto add = [&](const char* name, vec3 move, vec3 turn) {
            int b = m.find_bone(name);
            if (b >= 0) goals.push_back({b, move, turn, {}, {}});
        };
        add(figure::bones::center, {1.5f, 1.2f, 1.5f}, {0.3f, 3.1f, 0.3f});
        add(figure::bones::upper, {}, {0.6f, 0.6f, 0.4f});
        add(figure::bones::lower, {}, {0.4f, 0.4f, 0.3f});
        add(figure::bones::head, {}, {0.6f, 0.8f, 0.4f});
        add("左足ＩＫ", {1.0f, 1.5f, 1.0f}, {0.4f, 0.4f, 0.2f});
        add("右足ＩＫ", {1.0f, 1.5f, 1.0f}, {0.4f, 0.4f, 0.2f});
        // The first pick eases from the default bone_input, because to starts out empty.
        pick();
    }
    float uniform(float range) { return std::uniform_real_distribution<float>(-range, range)(random); }
    void pick() {
        for (auto& g : goals) {
            // Each new span starts where the last goal ended, so the pose never jumps.
            g.from = g.to;
            vec3 m = g.move_range, t = g.turn_range;
            g.to = {{uniform(m.x), uniform(m.y), uniform(m.z)},
                    quat_from_euler({uniform(t.x), uniform(t.y), uniform(t.z)})};
        }
        time = 0;
        // Spans last between 0.5 and 1.5 seconds.
        span = 0.5f + std::uniform_real_distribution<float>(0, 1)(random);
    }
    void apply(model_pose& pose, float seconds) {
        time += seconds;
        // Time restarts at 0 and the overrun past span is dropped, so s always lies in [0, 1].
        if (time > span) pick();
        float s = time / span;
        // Smoothstep: zero speed at both ends, and s = 0.5 stays 0.5.
        s = s * s * (3 - 2 * s);
        for (const auto& g : goals)
            pose.input[static_cast<std::size_t>(g.bone)] = {lerp(g.from.translation, g.to.translation, s),
                                                            slerp(g.from.rotation, g.to.rotation, s)};
    }
};

}  // namespace

TEST(CharacterPhysics, TenMinutesOfRandomMotionStayBoundedAndSettle) {
    for (const figure::style& look : {figure::corvelle_style(), figure::maple_style()}) {
        SCOPED_TRACE(look.name_en);
        model_data model = figure::build(look);
        ASSERT_GT(model.rigid_bodies.size(), 10u);
        ASSERT_GT(model.joints.size(), 10u);
        const int centre = model.find_bone(figure::bones::center);
        // Any bone farther than 1.5 model heights from the centre bone counts as escaped.
        const float reach = 1.5f * model_height(model);
        model_pose pose(model);
        model_physics physics(model);
        pose.evaluate_before_physics();
        physics.reset(pose);
        // Warm start: physics is reset from the rest pose before the first step.
        pose.evaluate_after_physics();

        random_motion motion(model);
        int escaped = 0;
        // 36,000 steps, ten minutes at 60 frames a second.
        for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
            motion.apply(pose, step);
            evaluate_with_physics(pose, &physics, step);
            vec3 middle = translation_of(pose.global(centre));
            for (std::size_t b = 0; b < model.bones.size(); ++b) {
                vec3 p = translation_of(pose.global(static_cast<int>(b)));
                if (!finite(p) || length(p - middle) > reach) {
                    // Every escape is counted, but only the first four are reported.
                    if (++escaped < 5)
                        ADD_FAILURE() << model.bones[b].name << " at frame " << frame << " is " << p.x << " " << p.y
                                      << " " << p.z;
                }
            }
        }
        EXPECT_EQ(escaped, 0);

        // Back to the rest pose in a second, held for 5 s: then no simulated
        // bone moves more than 0.001 a step.
        std::vector<bone_input> last = pose.input;
        // Input is eased linearly from the last pose to rest over 60 steps.
        for (int frame = 1; frame <= 60; ++frame) {
            float s = static_cast<float>(frame) / 60;
            for (std::size_t b = 0; b < last.size(); ++b)
                pose.input[b] = {last[b].translation * (1 - s), slerp(last[b].rotation, quat{}, s)};
            evaluate_with_physics(pose, &physics, step);
        }
        for (int frame = 0; frame < 5 * 60; ++frame) evaluate_with_physics(pose, &physics, step);
        std::vector<vec3> before;
        for (std::size_t b = 0; b < model.bones.size(); ++b)
            before.push_back(translation_of(pose.global(static_cast<int>(b))));
        evaluate_with_physics(pose, &physics, step);
        float largest = 0;
        std::string moving;
        for (std::size_t b = 0; b < model.bones.size(); ++b) {
            float moved = length(translation_of(pose.global(static_cast<int>(b))) - before[b]);
            // Only bones that physics drives are compared; animated bones are not.
            if (physics.driven_bones()[b] && moved > largest) largest = moved, moving = model.bones[b].name;
        }
        EXPECT_LT(largest, 0.001f) << moving << " still moves";
    }
}

// A follow-the-bone body's bone is animated, not simulated; the hair and
// skirt bones are simulated and hang below their roots after a warm start.
TEST(CharacterPhysics, HairAndSkirtHangAfterTheWarmStart) {
    model_data model = figure::build(figure::corvelle_style());
    model_pose pose(model);
    model_physics physics(model);
    pose.evaluate_before_physics();
    physics.reset(pose);
    pose.evaluate_after_physics();
    for (const char* name : {"左髪1", "右髪2", "スカート0_1", "スカート4_1"}) {
        int b = model.find_bone(name);
        ASSERT_GE(b, 0) << name;
        EXPECT_TRUE(physics.driven_bones()[static_cast<std::size_t>(b)]) << name;
        int parent = model.bones[static_cast<std::size_t>(b)].parent;
        EXPECT_LT(translation_of(pose.global(b)).y, translation_of(pose.global(parent)).y) << name;
    }
    // The head belongs to a body that follows its bone, so it must not be driven.
    EXPECT_FALSE(physics.driven_bones()[static_cast<std::size_t>(model.find_bone(figure::bones::head))]);
}
