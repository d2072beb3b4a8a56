// Lip sync: the shape each revealed character asks for, and the real host (a
// test build that traces the mouth every frame) saying a line with the
// character's five mouth morphs: open with "か", closed on "、" and at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "mascot_lipsync.h"
#include "mascot_script.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

TEST(LipSync, TheShapeOfEachCharacter) {
    struct shape_case {
        char32_t c;
        int shape;
    };
    const std::vector<shape_case> cases = {
        {U'か', mouth_a}, {U'あ', mouth_a}, {U'カ', mouth_a}, {U'ゃ', mouth_a}, {U'き', mouth_i}, {U'シ', mouth_i},
        {U'く', mouth_u}, {U'ゆ', mouth_u}, {U'け', mouth_e}, {U'ネ', mouth_e}, {U'こ', mouth_o}, {U'を', mouth_o},
        {U'ん', mouth_closed}, {U'っ', mouth_closed}, {U'、', mouth_closed}, {U'。', mouth_closed}, {U'！', mouth_closed},
        {U' ', mouth_closed}, {U'\n', mouth_closed}, {U'a', mouth_a}, {U'E', mouth_e}, {U'y', mouth_i},
        {U'o', mouth_o}, {U'm', mouth_closed}, {U'p', mouth_closed}, {U't', mouth_a}, {U'7', mouth_a},
        {U'Ａ', mouth_a}, {U'ｏ', mouth_o}, {U',', mouth_closed}, {U'.', mouth_closed},
    };
    for (const shape_case& c : cases) EXPECT_EQ(mouth_shape_of(c.c), c.shape) << static_cast<unsigned>(c.c);
    // Kanji alternate between the open shapes.
    int kanji = mouth_shape_of(U'今');
    EXPECT_TRUE(kanji == mouth_a || kanji == mouth_o);
    EXPECT_NE(mouth_shape_of(U'今'), mouth_shape_of(U'今' + 1));
}

TEST(LipSync, TheTalkDecidesWhileItIsRevealed) {
    mascot_talk_script script{};
    script.state = talk_revealing;
    EXPECT_EQ(lipsync_target(nullptr), mouth_closed) << "no talk";
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "nothing revealed yet";
    script.display = L"かき";
    EXPECT_EQ(lipsync_target(&script), mouth_i);
    script.display = L"こー";
    EXPECT_EQ(lipsync_target(&script), mouth_o) << "a long vowel keeps the shape";
    script.display = L"か、";
    EXPECT_EQ(lipsync_target(&script), mouth_closed);
    script.display = L"か";
    script.wait = 3;
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "a pause closes the mouth";
    script.wait = 0;
    script.state = talk_holding;
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "the reveal is over";
}

namespace {

struct mouth_frame {
    int target;
    float weight[5];
    int driving;
};

std::vector<mouth_frame> read_trace(const std::string& text) {
    std::vector<mouth_frame> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        mouth_frame f{};
        if (std::sscanf(line.c_str(), "mouth target=%d weights=%f,%f,%f,%f,%f driving=%d", &f.target, &f.weight[0],
                        &f.weight[1], &f.weight[2], &f.weight[3], &f.weight[4], &f.driving) == 7)
            frames.push_back(f);
    }
    return frames;
}

bool closed(const mouth_frame& f) {
    for (float w : f.weight)
        if (w > 0.05f) return false;
    return true;
}

}  // namespace

TEST(LipSync, TheHostOpensWithKaClosesOnTheCommaAndAtTheEnd) {
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    // The test character with a body that has the five mouth morphs.
    for (const auto& entry : fs::directory_iterator(program.path("character\\test\\model"))) fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator(CORVELLE_MODEL))
        fs::copy_file(entry.path(), program.path("character\\test\\model\\" + entry.path().filename().string()));
    fs::copy_file(MASCOT_TRACED_EXE, program.path("mascot.exe"), fs::copy_options::overwrite_existing);
    program.write_config({{"CHARACTER/CHARACTER", "test"}, {"THEME/THEME", "test"}, {"CONFIG/LANGUAGE", "english.xml"},
                          {"CONFIG/MASCOT_SIZE", "0"}, {"STATUS/CONTROLWINDOW", "0"}, {"STATUS/STATUSWINDOW", "0"},
                          {"CONFIG/ANTIALIASINGSIZE", "1"}, {"CONFIG/GICPLOG", "1"}, {"CONFIG/DMTIME", "1"}});
    program.write("character\\test\\scripts\\script000.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik><event><information>NOTICE</information>"
                  "<parameter>START</parameter></event><items>"
                  "<item no=\"1\"><attribute>NORMAL</attribute><script>かかかか、、、かかかか</script></item>"
                  "</items></sorvik>\r\n");
    PROCESS_INFORMATION process = program.start();
    HWND window = wait_for_mascot_window(30000);
    ASSERT_NE(window, nullptr);
    // The greeting: 11 characters at 100 ms, then held for seconds.
    for (int i = 0; i < 200 && program.read("gicp.log").find("<parameter>START</parameter></event><data><script>") ==
                                   std::string::npos; ++i)
        Sleep(100);
    Sleep(4000);
    PostMessageW(window, WM_COMMAND, 8195, 0);
    EXPECT_TRUE(wait_for_exit(process, 20000));

    std::vector<mouth_frame> frames = read_trace(program.read("frame_trace.txt"));
    ASSERT_GT(frames.size(), 20u);
    // Find the order: open on か (あ near full), then closed on 、, then open again, then closed at the end.
    std::size_t i = 0;
    auto find = [&](auto predicate) {
        while (i < frames.size() && !predicate(frames[i])) ++i;
        return i < frames.size();
    };
    EXPECT_TRUE(find([](const mouth_frame& f) { return f.target == mouth_a && f.weight[mouth_a] > 0.9f && f.driving; }))
        << "opens with か";
    EXPECT_TRUE(find([](const mouth_frame& f) { return f.target == mouth_closed && closed(f); })) << "closes on 、";
    EXPECT_TRUE(find([](const mouth_frame& f) { return f.target == mouth_a && f.weight[mouth_a] > 0.9f; }))
        << "opens again with か";
    EXPECT_TRUE(find([](const mouth_frame& f) { return f.target == mouth_closed && closed(f) && !f.driving; }))
        << "closed at the end and handed back to the motion";
    for (const mouth_frame& f : frames)
        for (int k = 1; k < 5; ++k) EXPECT_LE(f.weight[k], 0.0f) << "only あ for this line";
    EXPECT_TRUE(closed(frames.back()));
}
