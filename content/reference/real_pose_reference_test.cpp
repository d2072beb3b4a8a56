// The kit's poses of real third-party models and a real dance against
// babylon-mmd's MMD runtime: every bone's world position and axes at every
// tenth frame of the whole motion.  The reference is made here, at test time,
// into the build folder by tools/ik_reference/real_reference.sh (kept between
// runs while the files and scripts stay the same) from the shared sample
// files, which are never copied; the test skips when those files, node or the
// reference runtime (installed by scripts/setup.sh) are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "modelkit_animation.h"
#include "modelkit_files.h"

using namespace modelkit;

namespace {

constexpr float bone_tolerance = 0.05f;
constexpr int frame_step = 10;

struct real_case {
    const char* name;  // also the reference file's name, without ".json"
    const char* model;
    const char* motion;
};

// Paths below the shared MMD sample folder.
constexpr const char* dance = "jomin398-threejs-mmd/songs/wavefile_shorts/wavefile_v2.vmd";
const real_case real_cases[] = {
    {"miku_v2_wavefile", "jomin398-threejs-mmd/mmd/miku_v2/miku_v2.pmd", dance},
    {"chibi_appearance_miku_wavefile", "jomin398-threejs-mmd/mmd/ApiMiku/ちびAppearanceミクVer1_51.pmx", dance},
    {"appearance_miku_wavefile", "ikorin24-PMXParser/Appearance Miku/Appearance Miku.pmx", dance},
};

std::filesystem::path assets() { return std::filesystem::path(SHARED_MMD_ASSETS); }

nlohmann::json load_json(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

constexpr int skip_status = 77;  // real_reference.sh: no node or no runtime

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// Runs real_reference.sh; its exit status, and what it printed in why.
int make_reference(const std::filesystem::path& model, const std::filesystem::path& motion,
                   const std::filesystem::path& output, std::string& why) {
    std::string command = quoted(std::string(IK_REFERENCE_TOOLS) + "/real_reference.sh") + " " +
                          quoted(model.string()) + " " + quoted(motion.string()) + " " + std::to_string(frame_step) +
                          " " + quoted(output.string()) + " 2>&1";
    FILE* run = popen(command.c_str(), "r");
    if (!run) return -1;
    char line[512];
    while (std::fgets(line, sizeof line, run)) why += line;
    int status = pclose(run);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct worst_error {
    float error = 0;
    std::string where;
    void note(float e, const std::string& w) {
        if (e > error) error = e, where = w;
    }
};

}  // namespace

class RealPoseReference : public testing::TestWithParam<real_case> {};

TEST_P(RealPoseReference, EveryBoneMatchesTheReferenceRuntimeEveryTenthFrame) {
    const real_case& c = GetParam();
    const std::filesystem::path model_path = assets() / c.model, motion_path = assets() / c.motion;
    if (!std::filesystem::exists(model_path) || !std::filesystem::exists(motion_path))
        GTEST_SKIP() << "the shared sample files are absent (" << model_path.string() << ")";
    const std::filesystem::path reference_path =
        std::filesystem::path(REAL_REFERENCE_DIR) / (std::string(c.name) + ".json");
    std::string why;
    int made = make_reference(model_path, motion_path, reference_path, why);
    if (made == skip_status) GTEST_SKIP() << "no reference runtime: " << why;
    ASSERT_EQ(made, 0) << "real_reference.sh failed: " << why;
    nlohmann::json reference = load_json(reference_path);
    ASSERT_FALSE(reference.is_discarded()) << "cannot read " << reference_path.string();

    std::vector<std::uint8_t> bytes;
    std::string error;
    model_data model;
    ASSERT_TRUE(read_whole_file(model_path.string(), bytes, error) &&
                read_model(bytes.data(), bytes.size(), model, error))
        << error;
    motion_data motion;
    ASSERT_TRUE(read_whole_file(motion_path.string(), bytes, error) &&
                read_vmd(bytes.data(), bytes.size(), motion, error))
        << error;
    const motion_binding binding = bind_motion(model, motion);

    // The reference's bones by index where the names agree, else by name: a
    // PMD bone with several IK entries becomes several bones there ("name+"),
    // which the kit solves as one and which are not compared.
    std::vector<int> ours;
    int unmatched = 0;
    for (std::size_t r = 0; r < reference["bone_names"].size(); ++r) {
        const std::string name = reference["bone_names"][r].get<std::string>();
        ours.push_back(r < model.bones.size() && model.bones[r].name == name ? static_cast<int>(r)
                                                                             : model.find_bone(name));
        unmatched += ours.back() < 0;
    }
    EXPECT_LE(unmatched, 2) << "the reference names bones the kit does not have";

    model_pose pose(model);
    worst_error worst, worst_axes;
    int frames = 0, compared = 0;
    for (const auto& frame : reference["frames"]) {
        const int f = frame["frame"].get<int>();
        apply_motions(pose, {{&motion, &binding, static_cast<float>(f), 1.0f}});
        pose.evaluate();
        ++frames;
        const auto& expected = frame["bones"];
        for (std::size_t r = 0; r < ours.size(); ++r) {
            if (ours[r] < 0) continue;
            const mat4& m = pose.global(ours[r]);
            const auto& e = expected[r];
            float error = length(translation_of(m) - vec3{e[0], e[1], e[2]});
            float axes = 0;
            for (int a = 0; a < 3; ++a)
                axes = std::max(axes, length(vec3{m.m[a][0], m.m[a][1], m.m[a][2]} -
                                             vec3{e[3 + 3 * a], e[4 + 3 * a], e[5 + 3 * a]}));
            const std::string& bone_name = model.bones[static_cast<std::size_t>(ours[r])].name;
            std::string where = std::string(c.name) + " frame " + std::to_string(f) + " bone " + bone_name;
            ++compared;
            worst.note(error, where);
            worst_axes.note(axes, where);
            EXPECT_LE(error, bone_tolerance) << where << " position";
            EXPECT_LE(axes, bone_tolerance) << where << " axes";
        }
    }
    EXPECT_GT(frames, 100);
    EXPECT_GT(compared, frames * 40);
    std::printf("%s: %d frames of %zu bones; largest position error %.5f (%s), largest axis error %.5f (%s)\n", c.name,
                frames, ours.size() - static_cast<std::size_t>(unmatched), worst.error, worst.where.c_str(),
                worst_axes.error, worst_axes.where.c_str());
}

INSTANTIATE_TEST_SUITE_P(Real, RealPoseReference, testing::ValuesIn(real_cases),
                         [](const testing::TestParamInfo<real_case>& info) { return std::string(info.param.name); });
