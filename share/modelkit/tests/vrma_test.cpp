// VRMA motions and expression weights against the format's reference
// runtime (three-vrm-animation and three-vrm 3.5.5 under node, run at test
// time by tools/vrm_reference/run_reference.sh; skipped, saying why, without
// node or the runtime, which scripts/setup.sh installs outside the clone): normalized humanoid rotations, hips translation, expression
// weights and look-at of the shared test.vrma and of our own motion at
// several times within 0.001; expression weights after the binary and
// override rules equal to three-vrm's for the shared VRM files, our own
// avatar and the avatar our writer makes.  Also the reader's own rules without node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "modelkit_expression.h"
#include "modelkit_load.h"
#include "modelkit_vrma.h"
#include "modelkit_writer.h"

using namespace modelkit;

namespace {

// d = conj(a) × b is the rotation from a to b, and its angle is 2·atan2(|xyz|, |w|). Taking |w|
// makes q and -q equal, which keeps the result in [0, π]. Example: a 90° turn about an axis gives
// d = (0.707, 0, 0, 0.707), so the result is 2·atan2(0.707, 0.707) = π/2.
float angle_between(quat a, quat b) {
    quat d = conjugate(a) * b;
    return 2 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w));
}

// Runs a reference script; an empty JSON and a reason when it cannot run.
nlohmann::json run_reference(const std::string& script, const std::string& arguments, std::string& why_not) {
    // The output file goes into a new temporary folder.
    std::string out = fixture::temp_dir() + "/reference.json";
    // The command puts the quoted output path after the first word of arguments, and the rest
    // follows with its leading space. Example: "11 'a.vrm'" becomes "run_reference.sh
    // expressions.mjs 11 'out' 'a.vrm'". Callers always pass at least one file after that first
    // word.
    std::string command =
        std::string(VRM_REFERENCE_DIR) + "/run_reference.sh " + script + " " + arguments.substr(0, arguments.find(' ')) +
        " '" + out + "'" + arguments.substr(arguments.find(' '));
    // std::system returns the raw wait status, which WIFEXITED and WEXITSTATUS decode. Exit code
    // 77 means the script found no runtime, so the caller skips instead of failing.
    int status = std::system(command.c_str());
    if (status != 0) {
        why_not = WIFEXITED(status) && WEXITSTATUS(status) == 77
                      ? "node or the reference VRM runtime is not available (scripts/setup.sh installs it; see run_reference.sh's message above)"
                      : "the reference run failed: " + command;
        return {};
    }
    std::ifstream in(out);
    // Parses with exceptions turned off. A missing or broken file yields a discarded value, which
    // is not an object, so the reason is set and the caller skips.
    nlohmann::json result = nlohmann::json::parse(in, nullptr, false);
    if (!result.is_object()) why_not = "the reference wrote no JSON";
    return result;
}

std::filesystem::path shared_vrm() { return std::filesystem::path(SHARED_ASSETS_DIR) / "vrm"; }

}  // namespace

// Reads our own motion both as GLB and as glTF text, and expects the same tracks from both.
TEST(VrmaReader, ReadsOurMotionIntoNormalizedTracks) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "GLB" : "glTF");
        auto bytes = fixture::vrma_file(binary);
        vrm_animation a;
        std::string error;
        ASSERT_TRUE(read_vrma(bytes.data(), bytes.size(), a, error)) << error;
        EXPECT_FLOAT_EQ(a.duration, 2.0f);
        EXPECT_NEAR(a.rest_hips.y, 1.0f, 1e-6f);
        ASSERT_EQ(a.rotations.size(), 3u);
        // Spine uses cubic interpolation and head uses step, so both kinds get sampled below.
        EXPECT_EQ(a.rotations["spine"].interpolation, vrma_interpolation::cubic);
        EXPECT_EQ(a.rotations["head"].interpolation, vrma_interpolation::step);
        // The first keys are the rest pose: normalized, nothing turns.
        for (const auto& [bone, track] : a.rotations) {
            if (bone == "head") continue;
            EXPECT_LT(angle_between(sample_rotation(track, 0), quat{}), 1e-5f) << bone;
        }
        // Steps hold until the next key; times outside the keys hold the ends.
        EXPECT_LT(angle_between(sample_rotation(a.rotations["head"], 0.99f), sample_rotation(a.rotations["head"], 0)), 1e-6f);
        EXPECT_GT(angle_between(sample_rotation(a.rotations["head"], 1.0f), sample_rotation(a.rotations["head"], 0)), 0.1f);
        EXPECT_LT(angle_between(sample_rotation(a.rotations["hips"], 5), sample_rotation(a.rotations["hips"], 2)), 1e-6f);
        EXPECT_NEAR(sample_weight(a.expressions["aa"], 0.5f), 0.5f, 1e-6f);
        EXPECT_NEAR(sample_weight(a.expressions["smile"], 1.0f), 0.65f, 1e-6f);
        // This motion stores aa as a preset and smile as a custom name, and preset_expression must
        // tell them apart.
        EXPECT_TRUE(a.preset_expression("aa"));
        EXPECT_FALSE(a.preset_expression("smile"));
        EXPECT_NEAR(sample_vector(a.hips_translation, 0.5f).x, 0.05f, 1e-6f);
        EXPECT_FALSE(a.look_at.empty());
    }
}

TEST(VrmaReader, RefusesBrokenMotionsWithAReason) {
    auto cut = fixture::vrma_file();
    cut.resize(cut.size() - 30);
    auto text = fixture::vrma_file(false);
    std::string s(text.begin(), text.end());
    std::string no_extension = s, no_animation = s, unordered = s;
    // 22 is the length of the quoted extension key with its colon and brace, so exactly that key
    // is renamed.
    no_extension.replace(no_extension.find("\"VRMC_vrm_animation\":{"), 22, "\"VRMC_other\":{");
    // 12 is the length of the quoted "animations" key.
    no_animation.replace(no_animation.find("\"animations\""), 12, "\"animationz\"");
    struct broken {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"a GLB cut short", cut, "broken VRMA"},
        {"a glTF without the VRMA extension", {no_extension.begin(), no_extension.end()}, "not a VRMA motion"},
        {"no animation", {no_animation.begin(), no_animation.end()}, "no animation"},
        {"a model, not a motion", fixture::vrm_file(), "not a VRMA motion"},
    };
    for (const broken& c : cases) {
        SCOPED_TRACE(c.what);
        vrm_animation a;
        std::string error;
        EXPECT_FALSE(read_vrma(c.bytes.data(), c.bytes.size(), a, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Compares our sampling with three-vrm-animation at 12 times. Times beyond our motion's 2 s end
// check that the last values are held.
TEST(VrmaReader, PosesFollowThreeVrmAnimationWithinAThousandth) {
    std::string folder = fixture::temp_dir();
    std::vector<std::string> files;
    if (std::filesystem::exists(shared_vrm() / "test.vrma")) files.push_back((shared_vrm() / "test.vrma").string());
    fixture::write_bytes(folder + "/ours.vrma", fixture::vrma_file());
    files.push_back(folder + "/ours.vrma");
    const std::vector<float> times = {0, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f, 1.3f, 1.7f, 2.0f, 2.4f, 3.0f, 3.5f};
    std::string arguments;
    // The first word is the comma-joined times (to_string gives "0.100000"), followed by each file
    // quoted.
    for (float t : times) arguments += (arguments.empty() ? "" : ",") + std::to_string(t);
    for (const std::string& f : files) arguments += " '" + f + "'";
    std::string why_not;
    nlohmann::json reference = run_reference("vrma.mjs", arguments, why_not);
    if (!reference.is_object()) GTEST_SKIP() << why_not;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The reference keys its results by the path string exactly as it was passed.
        const nlohmann::json& expected = reference["files"][file];
        ASSERT_TRUE(expected.is_object());
        vrm_animation a;
        std::string error;
        ASSERT_TRUE(load_vrma_file(file, a, error)) << error;
        EXPECT_NEAR(a.duration, expected["duration"].get<float>(), 1e-6f);
        EXPECT_NEAR(a.rest_hips.y, expected["restHips"][1].get<float>(), 1e-6f);
        for (const nlohmann::json& frame : expected["frames"]) {
            float t = frame["time"].get<float>();
            SCOPED_TRACE(testing::Message() << "t = " << t);
            // The sets of bones must match, and each bone's sampled rotation must lie within 0.001
            // rad.
            EXPECT_EQ(a.rotations.size(), frame["rotations"].size());
            for (auto it = frame["rotations"].begin(); it != frame["rotations"].end(); ++it) {
                auto q = it.value().get<std::vector<float>>();
                ASSERT_TRUE(a.rotations.count(it.key())) << it.key();
                EXPECT_LT(angle_between(sample_rotation(a.rotations[it.key()], t), {q[0], q[1], q[2], q[3]}), 0.001f)
                    << it.key();
            }
            if (frame["hips"].is_array()) {
                vec3 hips = sample_vector(a.hips_translation, t);
                EXPECT_NEAR(hips.x, frame["hips"][0].get<float>(), 0.001f);
                EXPECT_NEAR(hips.y, frame["hips"][1].get<float>(), 0.001f);
                EXPECT_NEAR(hips.z, frame["hips"][2].get<float>(), 0.001f);
            } else {
                // When the reference reports no hips motion, our track must be empty rather than
                // all zero.
                EXPECT_TRUE(a.hips_translation.empty());
            }
            EXPECT_EQ(a.expressions.size(), frame["expressions"].size());
            for (auto it = frame["expressions"].begin(); it != frame["expressions"].end(); ++it)
                EXPECT_NEAR(sample_weight(a.expressions[it.key()], t), it.value().get<float>(), 0.001f) << it.key();
            if (frame["lookAt"].is_array()) {
                auto q = frame["lookAt"].get<std::vector<float>>();
                EXPECT_LT(angle_between(sample_rotation(a.look_at, t), {q[0], q[1], q[2], q[3]}), 0.001f);
            }
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(VrmExpressions, WeightsAfterBinaryAndOverrideRulesEqualThreeVrms) {
    std::string folder = fixture::temp_dir();
    std::vector<std::string> files;
    for (const char* name : {"VRMC_vrm_expressions_isBinary_Overrides.vrm", "VRMC_vrm_expressions_isBinary_Overridden.vrm",
                             "three-vrm/three-vrm-core/cube.gltf"})
        if (std::filesystem::exists(shared_vrm() / name)) files.push_back((shared_vrm() / name).string());
    for (bool legacy : {false, true}) {
        fixture::vrm_options o;
        o.legacy = legacy;
        std::string path = folder + (legacy ? "/avatar0.vrm" : "/avatar1.vrm");
        fixture::write_bytes(path, fixture::vrm_file(o));
        files.push_back(path);
    }
    // And our writer's avatar: three-vrm must read it and find its expressions.
    {
        modelkit::model_data figure = fixture::mmd_figure();
        vrm_meta meta;
        meta.avatar_permission = "everyone";
        std::string error;
        fixture::write_bytes(folder + "/written.vrm", write_vrm(figure, figure.texture_bytes, meta, error));
        files.push_back(folder + "/written.vrm");
    }
    std::string arguments = "11";
    for (const std::string& f : files) arguments += " '" + f + "'";
    std::string why_not;
    nlohmann::json reference = run_reference("expressions.mjs", arguments, why_not);
    if (!reference.is_object()) GTEST_SKIP() << why_not;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        loaded_model model;
        std::string error;
        load_options options;
        // restricted_licence lets the shared samples load whatever their licence says.
        options.restricted_licence = true;
        ASSERT_TRUE(load_model_file(file, model, error, options)) << error;
        const vrm_data& vrm = model.data.vrm;
        EXPECT_FALSE(vrm.expressions.empty());
        bool any_changed = false;
        for (const nlohmann::json& c : reference["files"][file]) {
            // Weights are indexed in our expression order and filled from the reference by name.
            // The counts must be equal, so each expression is asked.
            std::vector<float> asked(vrm.expressions.size(), 0.0f);
            ASSERT_EQ(c["asked"].size(), vrm.expressions.size());
            for (auto it = c["asked"].begin(); it != c["asked"].end(); ++it) {
                int e = vrm.find_expression(it.key());
                ASSERT_GE(e, 0) << it.key();
                asked[static_cast<std::size_t>(e)] = it.value().get<float>();
            }
            // vrm_expression_weights applies the binary and override rules to the asked weights.
            std::vector<float> applied = vrm_expression_weights(vrm, asked);
            for (auto it = c["applied"].begin(); it != c["applied"].end(); ++it) {
                std::size_t e = static_cast<std::size_t>(vrm.find_expression(it.key()));
                EXPECT_NEAR(applied[e], it.value().get<float>(), 1e-6f) << it.key() << " asked " << asked[e];
                // A case counts as a change when a rule moves a weight by more than 0.05 from what
                // was asked.
                any_changed = any_changed || std::fabs(applied[e] - asked[e]) > 0.05f;
            }
        }
        // For the isBinary files and our avatars, at least one case must change a weight.
        // Otherwise, equal results would only show that nothing was applied.
        if (file.find("isBinary") != std::string::npos || file.find("avatar") != std::string::npos) {
            EXPECT_TRUE(any_changed) << "the rules never changed a weight: the cases prove nothing here";
        }
    }
    std::filesystem::remove_all(folder);
}
