// VRM spring bones against the format's reference runtime: three-vrm 3.5.5
// run under node at test time (tools/vrm_reference/run_reference.sh; the
// runtime is installed outside the clone by scripts/setup.sh) on the shared
// spring-bone samples and on our own avatar in 1.0 and 0.x.  Both sides sway
// the same driver nodes for 120 steps of 1/60 s; every joint's local
// rotation must stay within 0.01 rad of three-vrm's.  Skipped, saying why,
// without node or the runtime.  Also: the fixed step, and the way between a spring-driven node pose
// and the kit's pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "modelkit_load.h"
#include "modelkit_pose.h"
#include "modelkit_spring.h"

using namespace modelkit;

namespace {

constexpr int reference_steps = 120;

// The angle of the turn from a to b (atan2 keeps small angles exact, where
// acos of a float near 1 cannot tell anything below 7e-4 rad from zero).
float angle_between(quat a, quat b) {
    quat d = conjugate(a) * b;
    return 2 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w));
}

// The reference's sway of a driver node before step k.
void sway(const vrm_data& vrm, const std::vector<int>& drivers, int step, vrm_node_pose& pose) {
    float wave = std::sin(2 * pi * static_cast<float>(step) / 60.0f);
    for (int d : drivers) {
        const vrm_node& node = vrm.nodes[static_cast<std::size_t>(d)];
        pose.rotation[static_cast<std::size_t>(d)] = node.rotation * quat_from_axis_angle({0, 0, 1}, 0.5f * wave);
        pose.translation[static_cast<std::size_t>(d)] = node.translation + vec3{0.5f * wave, 0, 0};
    }
}

struct reference_run {
    bool ran = false;
    std::string why_not;
    nlohmann::json result;
};

reference_run run_reference(const std::vector<std::string>& files) {
    reference_run run;
    std::string out = fixture::temp_dir() + "/springs.json";
    std::string at;
    for (int s = 10; s <= reference_steps; s += 10) at += (at.empty() ? "" : ",") + std::to_string(s);
    std::string command = std::string(VRM_REFERENCE_DIR) + "/run_reference.sh springs.mjs " +
                          std::to_string(reference_steps) + " 1," + at + " '" + out + "'";
    for (const std::string& f : files) command += " '" + f + "'";
    int status = std::system(command.c_str());
    if (status != 0) {
        run.why_not = WIFEXITED(status) && WEXITSTATUS(status) == 77
                          ? "node or the reference VRM runtime is not available (scripts/setup.sh installs it; see run_reference.sh's message above)"
                          : "the reference run failed: " + command;
        return run;
    }
    std::ifstream in(out);
    run.result = nlohmann::json::parse(in, nullptr, false);
    run.ran = run.result.is_object();
    if (!run.ran) run.why_not = "the reference wrote no JSON";
    return run;
}

}  // namespace

TEST(VrmSpringBones, JointRotationsFollowThreeVrmWithinAHundredthOfARadian) {
    std::filesystem::path samples = std::filesystem::path(SHARED_ASSETS_DIR) / "vrm/three-vrm/three-vrm-springbone";
    std::string folder = fixture::temp_dir();
    std::vector<std::string> files;
    for (const char* name : {"sphere-collider.gltf", "plane-collider.gltf", "inside-collider.gltf"})
        if (std::filesystem::exists(samples / name)) files.push_back((samples / name).string());
    for (bool legacy : {false, true}) {
        fixture::vrm_options o;
        o.legacy = legacy;
        std::string path = folder + (legacy ? "/avatar0.vrm" : "/avatar1.vrm");
        fixture::write_bytes(path, fixture::vrm_file(o));
        files.push_back(path);
    }
    reference_run reference = run_reference(files);
    if (!reference.ran) GTEST_SKIP() << reference.why_not;
    if (files.size() < 5) std::printf("the shared spring-bone samples are missing; only our own avatars compared\n");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const nlohmann::json& expected = reference.result["files"][file];
        ASSERT_TRUE(expected.is_object());
        loaded_model model;
        std::string error;
        load_options options;
        options.restricted_licence = true;
        ASSERT_TRUE(load_model_file(file, model, error, options)) << error;
        const vrm_data& vrm = model.data.vrm;
        vrm_spring_bones springs(vrm);
        ASSERT_TRUE(springs.active());
        std::vector<int> drivers = expected["drivers"].get<std::vector<int>>();
        ASSERT_FALSE(drivers.empty());
        vrm_node_pose pose = vrm_node_pose::rest(vrm);
        springs.reset(pose);
        auto frame = expected["frames"].begin();
        float worst = 0;
        bool moved = false;
        for (int step = 1; step <= reference_steps; ++step) {
            sway(vrm, drivers, step, pose);
            springs.update(pose, 1.0f / 60.0f);
            if (frame == expected["frames"].end() || (*frame)["step"].get<int>() != step) continue;
            for (auto it = (*frame)["rotations"].begin(); it != (*frame)["rotations"].end(); ++it) {
                std::size_t node = static_cast<std::size_t>(std::stoi(it.key()));
                std::vector<float> q = it.value().get<std::vector<float>>();
                quat theirs{q[0], q[1], q[2], q[3]};
                float angle = angle_between(pose.rotation[node], theirs);
                worst = std::max(worst, angle);
                moved = moved || angle_between(theirs, vrm.nodes[node].rotation) > 0.05f;
                EXPECT_LT(angle, 0.01f) << "node " << node << " at step " << step;
            }
            ++frame;
        }
        EXPECT_TRUE(moved) << "the sway never moved a joint: the comparison would prove nothing";
        std::printf("%s: largest difference %.2e rad\n", file.c_str(), worst);
    }
    std::filesystem::remove_all(folder);
}

TEST(VrmSpringBones, FixedStepsMakeTheResultIndependentOfFrameTimes) {
    model_data m;
    std::string error;
    auto bytes = fixture::vrm_file();
    ASSERT_TRUE(read_model(bytes.data(), bytes.size(), m, error)) << error;
    struct pacing {
        const char* what;
        std::vector<float> frames;
    } pacings[] = {
        {"60 frames of 1/60 s", std::vector<float>(60, 1.0f / 60.0f)},
        {"24 frames of 1/24 s", std::vector<float>(24, 1.0f / 24.0f)},
        {"7 uneven frames", {0.1f, 0.05f, 0.3f, 0.12f, 0.08f, 0.2f, 0.15f}},
    };
    std::vector<quat> first;
    for (const pacing& p : pacings) {
        SCOPED_TRACE(p.what);
        vrm_spring_bones springs(m.vrm);
        vrm_node_pose pose = vrm_node_pose::rest(m.vrm);
        springs.reset(pose);
        pose.rotation[2] = quat_from_axis_angle({0, 0, 1}, 0.4f);  // the head tilts: the hair must follow
        for (float seconds : p.frames) springs.step(pose, seconds);
        std::vector<quat> hair{pose.rotation[16], pose.rotation[17]};
        EXPECT_GT(angle_between(hair[0], m.vrm.nodes[16].rotation), 0.01f);
        if (first.empty()) first = hair;
        for (std::size_t i = 0; i < hair.size(); ++i) EXPECT_LT(angle_between(hair[i], first[i]), 1e-4f);
    }
    // A long stall runs at most the catch-up bound of steps.
    vrm_spring_bones springs(m.vrm);
    vrm_node_pose stalled = vrm_node_pose::rest(m.vrm), bounded = stalled;
    springs.reset(stalled);
    stalled.rotation[2] = bounded.rotation[2] = quat_from_axis_angle({0, 0, 1}, 0.4f);
    springs.step(stalled, 10.0f);
    vrm_spring_bones reference(m.vrm);
    reference.reset(vrm_node_pose::rest(m.vrm));
    for (int i = 0; i < vrm_spring_bones::catch_up_limit; ++i) reference.update(bounded, vrm_spring_bones::fixed_step);
    EXPECT_LT(angle_between(stalled.rotation[16], bounded.rotation[16]), 1e-5f);
}

TEST(VrmSpringBones, NodePoseAndKitPoseCarryTheSameTurn) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "0.x" : "1.0");
        fixture::vrm_options o;
        o.legacy = legacy;
        model_data m;
        std::string error;
        auto bytes = fixture::vrm_file(o);
        ASSERT_TRUE(read_model(bytes.data(), bytes.size(), m, error)) << error;
        model_pose pose(m);
        vrm_node_pose nodes;
        vrm_pose_from_kit(m, pose, nodes);
        for (std::size_t i = 0; i < m.vrm.nodes.size(); ++i)
            EXPECT_LT(angle_between(nodes.rotation[i], m.vrm.nodes[i].rotation), 1e-4f) << "node " << i;
        // Turn the first hair joint in glTF space, carry it into the kit and back.
        quat turn = quat_from_axis_angle(normalize(vec3{1, 0, 1}), 0.7f);
        nodes.rotation[16] = turn;
        std::vector<char> which(m.vrm.nodes.size(), 0);
        which[16] = 1;
        vrm_pose_to_kit(m, nodes, which, pose);
        vrm_node_pose back;
        vrm_pose_from_kit(m, pose, back);
        EXPECT_LT(angle_between(back.rotation[16], turn), 1e-4f);
        // The joint below follows in the kit: its position turned about the first joint.
        vec3 hinge = translation_of(pose.global(m.vrm.nodes[16].bone));
        vec3 below = translation_of(pose.global(m.vrm.nodes[17].bone));
        EXPECT_NEAR(length(below - hinge), 0.1f * vrm_to_kit_scale, 1e-3f);
        EXPECT_GT(length(below - m.bones[static_cast<std::size_t>(m.vrm.nodes[17].bone)].position), 0.3f);
    }
}
