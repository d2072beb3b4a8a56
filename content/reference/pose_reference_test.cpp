// The kit's poses against the committed reference (ik_reference.json, made by
// tools/ik_reference/make_reference.sh with babylon-mmd's MMD runtime): every
// bone of every fixture model at every recorded frame, and the legs' ankles
// against their IK goals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "modelkit_animation.h"
#include "pose_fixtures.h"

using namespace modelkit;

namespace {

// Each bone's world position may differ from the reference's by at most this distance in model
// units.
constexpr float bone_tolerance = 0.05f;
constexpr float same_steps = 0.001f;  // largest error of a solver that iterates as the reference does
// This is the extra ankle-to-goal distance allowed beyond what the reference's own ankle shows.
constexpr float ankle_slack = 0.01f;
constexpr float reachable_share = 0.98f;  // hip to goal below this share of the leg's length

// With exceptions off, parse returns a discarded value for a missing or malformed file, which
// callers check with is_discarded.
nlohmann::json load_reference() {
    std::ifstream in(IK_REFERENCE_PATH);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// Reads a JSON array's first three elements as x, y and z.
vec3 at(const nlohmann::json& p) { return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()}; }

struct leg {
    std::string side;
    int hip, knee, ankle, goal;
};

// Keeps only the sides where all four bones are found by name; a negative find_bone result drops
// that side's leg.
std::vector<leg> legs_of(const model_data& m) {
    std::vector<leg> legs;
    for (const char* side : {"左", "右"}) {
        std::string s = side;
        leg l{s, m.find_bone(s + "足"), m.find_bone(s + "ひざ"), m.find_bone(s + "足首"), m.find_bone(s + "足ＩＫ")};
        if (l.hip >= 0 && l.knee >= 0 && l.ankle >= 0 && l.goal >= 0) legs.push_back(l);
    }
    return legs;
}

float leg_length(const model_data& m, const leg& l) {
    auto p = [&](int b) { return m.bones[static_cast<std::size_t>(b)].position; };
    return length(p(l.knee) - p(l.hip)) + length(p(l.ankle) - p(l.knee));
}

}  // namespace

TEST(PoseReference, FixturesAreTheOnesTheReferenceWasMadeFrom) {
    nlohmann::json reference = load_reference();
    ASSERT_FALSE(reference.is_discarded()) << "cannot read " << IK_REFERENCE_PATH;
    std::map<std::string, std::string> made_from;
    // Models and motions share one map keyed by name; a name absent from the reference gets a
    // default entry that cannot equal a 16-digit fingerprint, so the comparison fails.
    for (const auto& m : reference["models"]) made_from[m["name"]] = m["fingerprint"];
    for (const auto& m : reference["motions"]) made_from[m["name"]] = m["fingerprint"];
    for (const auto& model : reference::pose_models())
        EXPECT_EQ(made_from[model.name], reference::fingerprint(model.pmx))
            << "the model " << model.name << " changed since the IK reference was made: run "
            << "tools/ik_reference/make_reference.sh and commit content/reference/ik_reference.json";
    for (const auto& motion : reference::pose_motions())
        EXPECT_EQ(made_from[motion.name], reference::fingerprint(motion.vmd))
            << "the motion " << motion.name << " changed since the IK reference was made: run "
            << "tools/ik_reference/make_reference.sh and commit content/reference/ik_reference.json";
}

// Every bone within 0.05 of the reference runtime at every recorded frame,
// and wherever the goal is in reach (hip to goal under 98% of the leg), the
// ankle no farther from its goal than the reference's ankle plus 0.01.
TEST(PoseReference, BonesAndAnklesMatchTheReferenceRuntime) {
    nlohmann::json reference = load_reference();
    ASSERT_FALSE(reference.is_discarded()) << "cannot read " << IK_REFERENCE_PATH;
    std::map<std::string, model_data> models;
    for (const auto& file : reference::pose_models()) {
        std::string error;
        // models[file.name] default-constructs the entry that read_pmx then fills; a failed read
        // stops the test.
        ASSERT_TRUE(read_pmx(file.pmx.data(), file.pmx.size(), models[file.name], error)) << error;
    }
    std::map<std::string, motion_data> motions;
    for (const auto& file : reference::pose_motions()) {
        std::string error;
        ASSERT_TRUE(read_vmd(file.vmd.data(), file.vmd.size(), motions[file.name], error)) << error;
    }

    int poses = 0, reachable_legs = 0;
    float worst = 0, worst_knee = 0, worst_ankle_excess = -1, farthest_ankle = 0, farthest_reference_ankle = 0;
    std::string worst_where;
    for (const auto& entry : reference["poses"]) {
        const std::string model_name = entry["model"], motion_name = entry["motion"];
        ASSERT_TRUE(models.count(model_name) && motions.count(motion_name)) << model_name << " " << motion_name;
        const model_data& model = models[model_name];
        const motion_data& motion = motions[motion_name];
        // Guards the expected[b] lookups below: the reference must give exactly one position per
        // model bone, in the same order.
        ASSERT_EQ(entry["bone_names"].size(), model.bones.size()) << model_name;
        // The binding is made once per model and motion pair, and the same pose object is reused
        // for every frame of the entry.
        motion_binding binding = bind_motion(model, motion);
        model_pose pose(model);
        std::vector<leg> legs = legs_of(model);
        for (const auto& frame : entry["frames"]) {
            const float f = frame["frame"].get<float>();
            // Applies one motion at full weight at the recorded frame; evaluate must follow before
            // global() reflects it.
            apply_motions(pose, {{&motion, &binding, f, 1.0f}});
            pose.evaluate();
            ++poses;
            const auto& expected = frame["positions"];
            for (std::size_t b = 0; b < model.bones.size(); ++b) {
                vec3 ours = translation_of(pose.global(static_cast<int>(b)));
                float error = length(ours - at(expected[b]));
                std::string where = model_name + " " + motion_name + " frame " + std::to_string(int(f)) + " bone " +
                                    model.bones[b].name;
                EXPECT_LE(error, bone_tolerance) << where;
                // The comma operator keeps the error and its location together for the final
                // report.
                if (error > worst) worst = error, worst_where = where;
            }
            for (const leg& l : legs) {
                vec3 hip = translation_of(pose.global(l.hip));
                vec3 goal = translation_of(pose.global(l.goal));
                float error =
                    length(translation_of(pose.global(l.knee)) - at(expected[static_cast<std::size_t>(l.knee)]));
                worst_knee = std::max(worst_knee, error);
                // Legs whose goal lies at or beyond 98% of the leg's length are skipped, so the
                // ankle check covers only goals in reach.
                if (length(goal - hip) >= reachable_share * leg_length(model, l)) continue;
                ++reachable_legs;
                float ours = length(translation_of(pose.global(l.ankle)) - goal);
                float theirs = length(at(expected[static_cast<std::size_t>(l.ankle)]) -
                                      at(expected[static_cast<std::size_t>(l.goal)]));
                // It starts at -1 so that the first real difference, even a negative one, replaces
                // it.
                worst_ankle_excess = std::max(worst_ankle_excess, ours - theirs);
                farthest_ankle = std::max(farthest_ankle, ours);
                farthest_reference_ankle = std::max(farthest_reference_ankle, theirs);
                EXPECT_LE(ours, theirs + ankle_slack)
                    << model_name << " " << motion_name << " frame " << f << " " << l.side << " ankle to goal";
            }
        }
    }
    // Guards against an empty or truncated reference passing trivially: more than 60 poses and
    // more than 40 in-reach legs must have been checked.
    EXPECT_GT(poses, 60);
    EXPECT_GT(reachable_legs, 40);
    // The solver takes the reference's steps one for one, near full stretch
    // too, where a chain that kept some other iteration than the last ends
    // visibly elsewhere (0.02 on these figures).
    EXPECT_LE(worst, same_steps) << worst_where;
    std::printf("poses %d, legs with the goal in reach %d, largest bone error %.5f (%s), largest knee error %.5f\n",
                poses, reachable_legs, worst, worst_where.c_str(), worst_knee);
    std::printf("legs in reach: ankle to goal at most %.5f (reference %.5f), ours minus reference at most %.5f\n",
                farthest_ankle, farthest_reference_ankle, worst_ankle_excess);
}
