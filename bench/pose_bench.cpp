// Per-frame cost of posing a character: motion sampling, append transforms and
// IK (bone evaluation), on the shipped character grown to 120 bones with
// finger-like chains, driven by the reference motions with deep knee bends.
//   build/native/bench/pose_bench
#include <benchmark/benchmark.h>

#include <cmath>

#include "figure_builder.h"
#include "modelkit_animation.h"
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

}  // namespace

BENCHMARK(bones_with_ik)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
