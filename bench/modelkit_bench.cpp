// Load and per-frame costs of the 3D kit: whole frames of the shipped
// characters and of a textured model of about 30k faces as the host draws
// them (800x600, 1 and 4 samples), skinning per vertex, and the synthesized
// 100k-face sheet and smallest fixture for the parts alone.
//   build/native/bench/modelkit_bench
// Medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "../share/modelkit/tests/fixtures.h"
#include "bench_model.h"
#include "modelkit_animation.h"
#include "modelkit_facade.h"
#include "modelkit_render.h"
#include "modelkit_skin.h"
#include "modelkit_writer.h"

using namespace modelkit;

namespace {

// A 224 x 224 vertex sheet (99,458 triangles) hanging from ten chains of 30
// bones, BDEF4-weighted to the nearest bones, with 20 vertex morphs and two IK
// chains.
model_data large_model() {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "bench";
    // Bone c * links + l is link l of chain c, so the 300 chain bones fill indices 0–299 with each
    // chain's top first.
    const int side = 224, chains = 10, links = 30;
    for (int c = 0; c < chains; ++c)
        for (int l = 0; l < links; ++l) {
            bone b;
            b.name = "b" + std::to_string(c) + "_" + std::to_string(l);
            b.position = {c * 2.0f, 60.0f - l * 2.0f, 0};
            // A top link is a root; every other link hangs from the link just above it in the same
            // chain.
            b.parent = l == 0 ? -1 : c * links + l - 1;
            b.flags |= bone_movable;
            m.bones.push_back(b);
        }
    // Only chains 0 and 1 get an IK bone, appended after the chain bones at indices 300 and 301.
    for (int c = 0; c < 2; ++c) {
        bone ik;
        ik.name = "ik" + std::to_string(c);
        ik.position = m.bones[static_cast<std::size_t>(c * links + links - 1)].position;
        ik.flags |= bone_ik;
        ik.ik_target = c * links + links - 1;
        ik.ik_loops = 20;
        ik.ik_limit_angle = 1.0f;
        // The IK links are the five bones above the target, links 28 down to 24, so the target
        // itself is not a link.
        for (int l = links - 2; l >= links - 6; --l) ik.ik_links.push_back({c * links + l, false, {}, {}});
        m.bones.push_back(ik);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            vertex v;
            v.position = {x * 20.0f / side, 60.0f - y * 60.0f / side, std::sin(x * 0.1f)};
            v.normal = {0, 0, -1};
            v.uv = {x / float(side), y / float(side)};
            v.weighting = weight_type::bdef4;
            // Grid position scaled onto chains and links: x = 223 gives 223 · 10 / 224 = 9, the
            // last chain.
            int c = std::min(chains - 1, x * chains / side), l = std::min(links - 1, y * links / side);
            // The neighbour is clamped, so vertices on the last chain or link name the same bone
            // in two slots.
            int c2 = std::min(chains - 1, c + 1), l2 = std::min(links - 1, l + 1);
            v.bones[0] = c * links + l, v.bones[1] = c * links + l2, v.bones[2] = c2 * links + l,
            v.bones[3] = c2 * links + l2;
            // Fixed weights that sum to 1; they do not depend on the vertex's distance to each
            // bone.
            v.weights[0] = 0.4f, v.weights[1] = 0.3f, v.weights[2] = 0.2f, v.weights[3] = 0.1f;
            m.vertices.push_back(v);
        }
    // Each grid cell becomes two triangles: 223 · 223 · 2 = 99,458.
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            std::uint32_t a = static_cast<std::uint32_t>(y * side + x), b = a + 1, c = a + side, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    material mat;
    mat.name = "sheet";
    mat.index_count = static_cast<std::int32_t>(m.indices.size());
    m.materials.push_back(mat);
    for (int k = 0; k < 20; ++k) {
        morph mo;
        mo.name = "m" + std::to_string(k);
        // Each morph moves 1000 vertices 7 apart from a start that differs per morph, wrapping at
        // side · side = 50,176; morph 1 starts at vertex 2311.
        for (int i = 0; i < 1000; ++i) mo.vertices.push_back({(k * 2311 + i * 7) % (side * side), {0, 0.1f, 0}});
        m.morphs.push_back(mo);
    }
    return m;
}

// One track for every bone, IK bones included, with keys at frames 0, 30, 60, 90 and 120, plus a
// 0→1→0 weight curve for each morph.
motion_data swinging_motion(const model_data& m) {
    motion_data motion;
    for (std::size_t b = 0; b < m.bones.size(); ++b) {
        bone_track track{m.bones[b].name, false, {}};
        for (std::uint32_t f = 0; f <= 120; f += 30) {
            bone_keyframe key;
            key.frame = f;
            key.rotation = quat_from_euler({0.05f * std::sin(f * 0.1f + b), 0, 0.05f});
            key.curve_rotation = {64, 0, 63, 127};
            track.keys.push_back(key);
        }
        motion.bones.push_back(track);
    }
    for (const auto& mo : m.morphs) motion.morphs.push_back({mo.name, false, {{0, 0.0f}, {60, 1.0f}, {120, 0.0f}}});
    motion.last_frame = 120;
    return motion;
}

void load(benchmark::State& state, const model_data& model) {
    // Serialized once outside the loop, so only read_pmx is timed.
    std::vector<std::uint8_t> bytes = write_pmx(model);
    for (auto _ : state) {
        model_data read;
        std::string error;
        benchmark::DoNotOptimize(read_pmx(bytes.data(), bytes.size(), read, error));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void frame(benchmark::State& state, const model_data& model) {
    motion_data motion = swinging_motion(model);
    // A motion built from an empty track list, which serves as the second layer of the blend.
    motion_data still = fixture::motion_of({});
    motion_binding binding = bind_motion(model, motion), still_binding = bind_motion(model, still);
    model_pose pose(model);
    skinned_mesh mesh;
    float t = 0;
    for (auto _ : state) {
        // Two attached motions mid cross-fade, as the host draws most frames.
        apply_motions(pose, {{&motion, &binding, t, 0.7f}, {&still, &still_binding, 0, 0.3f}});
        pose.evaluate();
        skin_model(pose, mesh);
        benchmark::DoNotOptimize(mesh.positions.data());
        // Advances half a frame per iteration and wraps at frame 120, the motion's last_frame.
        t = std::fmod(t + 0.5f, 120.0f);
    }
    state.counters["faces"] = static_cast<double>(model.indices.size() / 3);
}

// Raster only (the pose is fixed) or the whole frame (animate, skin, raster),
// at 800x600 with the given samples, the model filling most of the picture.
void draw(benchmark::State& state, const model_data& model, bool whole_frame) {
    int samples = static_cast<int>(state.range(0));
    auto renderer = make_software_renderer();
    renderer->resize(800, 600, samples);
    motion_data motion = swinging_motion(model);
    motion_binding binding = bind_motion(model, motion);
    model_pose pose(model);
    skinned_mesh mesh;
    // Evaluated and skinned once before the loop, so the raster-only variant draws a valid mesh.
    pose.evaluate();
    skin_model(pose, mesh);
    std::vector<const image*> no_textures;
    // More than 1000 indices selects the sheet's framing; the sheet spans x 0–20 and y 0–60, so
    // the view centres on (10, 30).
    bool large_model = model.indices.size() > 1000;
    camera view;
    view.position = large_model ? vec3{10, 30, -60} : vec3{1, 5, -14};
    view.target = large_model ? vec3{10, 30, 0} : vec3{1, 5, 0};
    float t = 0;
    for (auto _ : state) {
        if (whole_frame) {
            apply_motions(pose, {{&motion, &binding, t, 1.0f}});
            pose.evaluate();
            skin_model(pose, mesh);
            t = std::fmod(t + 0.5f, 120.0f);
        }
        renderer->clear({1, 1, 1});
        renderer->draw({&model, &mesh, &no_textures, {}, {}}, view);
        benchmark::DoNotOptimize(renderer->resolve().pixels.data());
    }
}

// Built on first call and then kept; the registrations at the end call these while registering, so
// both models exist before any benchmark runs.
const model_data& large() {
    static model_data m = large_model();
    return m;
}
const model_data& small() {
    static model_data m = fixture::leg_model();
    return m;
}

// Model folders written once per run: the textured model and the shipped
// characters, made by the same program the build uses for the program folder.
std::string model_folder(const std::string& name) {
    // Successful folders are cached per name. Failures return an empty string without being
    // cached, so a later call tries again.
    static std::map<std::string, std::string> made;
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    std::string root = fixture::temp_dir();
    std::string folder;
    if (name == "textured_30k") {
        folder = root + "/model";
        if (!bench_model::write_textured_character(folder)) return {};
    } else {
        // Runs the character maker through the shell with root quoted; it must exit with 0, and
        // the model is expected at root/character/name/model.
        std::string command = std::string(MAKE_CHARACTER_PATH) + " '" + root + "' " + name;
        if (std::system(command.c_str()) != 0) return {};
        folder = root + "/character/" + name + "/model";
    }
    return made[name] = folder;
}

// One frame as the host draws it: clear, camera, placement, the motion's
// time, animate, skin, raster, resolve.  The motion advances half a frame per
// drawn frame through the model's first motion (the idle one).
void whole_frame(benchmark::State& state, const std::string& name) {
    int samples = static_cast<int>(state.range(0));
    std::string folder = model_folder(name);
    kit k;
    // The short-circuit loads the model only when a folder exists and initialise succeeded;
    // otherwise handle is −1.
    int handle = folder.empty() || !k.initialise(800, 600, samples) ? -1 : k.model_load(folder + "/model.pmx");
    if (handle < 0) {
        state.SkipWithError("the model could not be made or loaded");
        return;
    }
    int attachment = k.motion_attach(handle, 0);
    // t wraps to 0 once it reaches the attachment's total time, rather than subtracting that
    // length.
    float length = k.attached_total_time(handle, attachment), t = 0;
    const float* c = bench_model::camera;
    std::map<std::string, double> stage_sums;
    for (auto _ : state) {
        k.clear();
        k.camera_set_near_far(bench_model::near_far[0], bench_model::near_far[1]);
        k.camera_set_position_target({c[0], c[1], c[2]}, {c[3], c[4], c[5]});
        k.model_set_position(handle, {});
        k.model_set_rotation(handle, {});
        k.attachment_set_time(handle, attachment, t);
        k.model_draw(handle);
        benchmark::DoNotOptimize(k.present().pixels.data());
        const kit::stage_times& s = k.last_stage_times();
        stage_sums["animate_ms"] += s.animate;
        stage_sums["skin_ms"] += s.skin;
        stage_sums["raster_ms"] += s.raster;
        stage_sums["present_ms"] += s.present;
        t += 0.5f;
        if (t >= length) t = 0;
    }
    // Stage times are summed over all iterations and divided by the iteration count, giving a
    // per-frame average for each stage.
    for (auto& [stage, sum] : stage_sums) state.counters[stage] = sum / static_cast<double>(state.iterations());
    const model_data& data = k.model(handle)->data;
    state.counters["faces"] = static_cast<double>(data.indices.size() / 3);
    state.counters["vertices"] = static_cast<double>(data.vertices.size());
}

// Skinning alone on one core: the pose is evaluated once, then skin_model
// runs every iteration.  ns_per_vertex is the figure to compare.
void skinning(benchmark::State& state, const std::string& name) {
    // Built once and kept across runs; any name other than textured_30k falls back to the
    // 100k-face sheet.
    static model_data textured = bench_model::textured_character();
    const model_data& model = name == "textured_30k" ? textured : large();
    motion_data motion = swinging_motion(model);
    motion_binding binding = bind_motion(model, motion);
    model_pose pose(model);
    // The pose is taken at frame 30 with full weight and stays fixed, so the loop times skinning
    // alone.
    apply_motions(pose, {{&motion, &binding, 30, 1.0f}});
    pose.evaluate();
    skinned_mesh mesh;
    // One untimed skin_model call, so the timed calls start from an already filled mesh.
    skin_model(pose, mesh);
    for (auto _ : state) {
        skin_model(pose, mesh);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.counters["vertices"] = static_cast<double>(model.vertices.size());
    // The rate multiplies vertices · 1e-9 by the iterations and divides by the seconds; inverting
    // it gives seconds per 1e-9 vertex, that is, nanoseconds per vertex.
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(model.vertices.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Arg is the sample count that whole_frame reads from state.range(0).
BENCHMARK_CAPTURE(whole_frame, textured_30k, std::string("textured_30k"))
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_frame, corvelle, std::string("corvelle"))->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_frame, maple, std::string("maple"))->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(skinning, textured_30k, std::string("textured_30k"))->Unit(benchmark::kMicrosecond);
// The sheet name routes to large() in skinning.
BENCHMARK_CAPTURE(skinning, bdef4_sheet_100k_faces, std::string("sheet"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load, large_100k_faces, large())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, smallest_fixture, small())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, large_100k_faces, large())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, smallest_fixture, small())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, raster_large_100k_faces, large(), false)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, raster_smallest_fixture, small(), false)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, whole_frame_large_100k_faces, large(), true)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw, whole_frame_smallest_fixture, small(), true)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
