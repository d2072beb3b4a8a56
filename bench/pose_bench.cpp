// Per-frame cost of posing a character: motion sampling, append transforms and
// IK (bone evaluation), on the shipped character grown to 120 bones with
// finger-like chains, driven by the reference motions with deep knee bends;
// and the physics step of one display frame (1/60 s) for the shipped
// character (hair and skirt) and for a model of 100 bodies and 100 joints.
//   build/native/bench/pose_bench
#include <benchmark/benchmark.h>

#include <cmath>

#include "figure_builder.h"
#include "modelkit_animation.h"
#include "modelkit_physics.h"
#include "pose_fixtures.h"

using namespace modelkit;

namespace {

// The shipped character with chains of small bones under the upper body
// until it has 120 bones, as a typical downloaded model has.
model_data character_with_120_bones() {
    model_data m = figure::build(figure::corvelle_style());
    int upper = m.find_bone(figure::bones::upper2);
    int chain = 0;
    while (m.bones.size() < 120) {
        int parent = upper;
        for (int link = 0; link < 4 && m.bones.size() < 120; ++link) {
            bone b;
            b.name = "chain" + std::to_string(chain) + "_" + std::to_string(link);
            b.position = m.bones[static_cast<std::size_t>(parent)].position + vec3{0.2f, -0.3f, 0};
            b.parent = parent;
            m.bones.push_back(b);
            parent = static_cast<int>(m.bones.size()) - 1;
        }
        ++chain;
    }
    return m;
}

void bones_with_ik(benchmark::State& state) {
    static const model_data model = character_with_120_bones();
    std::vector<motion_data> motions;
    for (const auto& file : reference::pose_motions()) {
        motion_data motion;
        std::string error;
        read_vmd(file.vmd.data(), file.vmd.size(), motion, error);
        motions.push_back(motion);
    }
    std::vector<motion_binding> bindings;
    for (const auto& motion : motions) bindings.push_back(bind_motion(model, motion));
    model_pose pose(model);
    float t = 0;
    std::size_t which = 0;
    for (auto _ : state) {
        apply_motions(pose, {{&motions[which], &bindings[which], t, 1.0f}});
        pose.evaluate();
        benchmark::DoNotOptimize(pose.global(0));
        t += 0.5f;
        if (t > 60) t = 0, which = (which + 1) % motions.size();
    }
    state.counters["bones"] = static_cast<double>(model.bones.size());
}

// Ten hanging chains of ten capsules from one turning anchor: 100 simulated
// bodies, 100 joints (each chain's first joint holds it to the anchor), and a
// body sphere of the "follows the bone" kind that the chains swing against.
model_data hundred_bodies() {
    model_data m;
    m.format = "PMX";
    bone anchor;
    anchor.name = "anchor";
    anchor.position = {0, 20, 0};
    m.bones.push_back(anchor);
    rigid_body root;
    root.bone = 0;
    root.position = anchor.position;
    root.size = {1, 0, 0};
    root.mode = 0;
    m.rigid_bodies.push_back(root);
    rigid_body torso = root;
    torso.position = anchor.position - vec3{0, 5, 0};
    torso.size = {1.3f, 0, 0};
    m.rigid_bodies.push_back(torso);
    for (int c = 0; c < 10; ++c) {
        float angle = 2 * pi * static_cast<float>(c) / 10;
        vec3 top{std::cos(angle) * 1.5f, 20, std::sin(angle) * 1.5f};
        for (int l = 0; l < 10; ++l) {
            bone b;
            b.name = "c" + std::to_string(c) + "_" + std::to_string(l);
            b.position = top - vec3{0, static_cast<float>(l), 0};
            b.parent = l == 0 ? 0 : static_cast<int>(m.bones.size()) - 1;
            m.bones.push_back(b);
            rigid_body r;
            r.bone = static_cast<int>(m.bones.size()) - 1;
            r.position = b.position - vec3{0, 0.5f, 0};
            r.shape = 2;
            r.size = {0.2f, 0.6f, 0};
            r.mass = 1;
            r.linear_damping = 0.5f;
            r.angular_damping = 0.5f;
            r.mode = 1;
            // As in a model's hair: the links of one chain do not collide
            // with each other, but neighbouring chains and the body do.
            r.group = static_cast<std::uint8_t>(1 + c % 2);
            r.mask = static_cast<std::uint16_t>(1u << r.group);
            m.rigid_bodies.push_back(r);
            joint j;
            j.body_a = l == 0 ? 0 : static_cast<int>(m.rigid_bodies.size()) - 2;
            j.body_b = static_cast<int>(m.rigid_bodies.size()) - 1;
            j.position = b.position;
            j.angular_lower = {-0.5f, -0.1f, -0.5f};
            j.angular_upper = {0.5f, 0.1f, 0.5f};
            j.spring_angular = {10, 10, 10};
            m.joints.push_back(j);
        }
    }
    return m;
}

// One display frame of physics (one fixed step) while the model moves.
void physics_frame(benchmark::State& state, const model_data& model, const char* turning_bone) {
    model_pose pose(model);
    model_physics physics(model);
    pose.evaluate_before_physics();
    physics.reset(pose);
    int turning = model.find_bone(turning_bone);
    float t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pose.input[static_cast<std::size_t>(turning)].rotation = quat_from_axis_angle({0, 1, 0}, std::sin(t) * 1.5f);
        pose.evaluate_before_physics();
        state.ResumeTiming();
        physics.step(pose, 1.0f / 60.0f);
        t += 1.0f / 60.0f;
    }
    state.counters["bodies"] = static_cast<double>(model.rigid_bodies.size());
    state.counters["joints"] = static_cast<double>(model.joints.size());
}

const model_data& shipped_character() {
    static model_data m = figure::build(figure::corvelle_style());
    return m;
}
const model_data& hundred_body_model() {
    static model_data m = hundred_bodies();
    return m;
}

}  // namespace

BENCHMARK(bones_with_ik)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(physics_frame, shipped_character, shipped_character(), figure::bones::center)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(physics_frame, hundred_bodies_hundred_joints, hundred_body_model(), "anchor")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
