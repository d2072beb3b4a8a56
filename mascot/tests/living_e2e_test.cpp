// The living character in the real host, a test build that traces the mouth
// and the gaze every frame: a line said with the character's five mouth
// morphs (open with "か", closed on "、" and at the end), and the eyes
// following the cursor except during a click reaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "mascot_lipsync.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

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

// The test character with Corvelle's body (mouth morphs, eye, head and neck
// bones, click reactions) in a program folder run by the traced host.
void living_program(program_fixture& program, const std::string& greeting) {
    program.write_theme("test");
    program.write_character("test");
    for (const auto& entry : fs::directory_iterator(program.path("character\\test\\model"))) fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator(CORVELLE_MODEL))
        fs::copy_file(entry.path(), program.path("character\\test\\model\\" + entry.path().filename().string()));
    fs::copy_file(MASCOT_TRACED_EXE, program.path("mascot.exe"), fs::copy_options::overwrite_existing);
    program.write_config(test_settings({{"CONFIG/GICPLOG", "1"}, {"CONFIG/DMTIME", "1"}}));
    program.write("character\\test\\scripts\\script000.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik><event><information>NOTICE</information>"
                  "<parameter>START</parameter></event><items>"
                  "<item no=\"1\"><attribute>NORMAL</attribute><script>" +
                      greeting +
                      "</script></item>"
                      "</items></sorvik>\r\n");
}

// Runs xdotool (a program of the X server's machine) with the arguments and waits for it.
bool xdotool(const std::string& arguments) {
    std::string command = "Z:\\usr\\bin\\xdotool " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

struct gaze_frame_line {
    int following;
    float eye_yaw, eye_pitch;
};

std::vector<gaze_frame_line> gaze_lines(const std::string& text) {
    std::vector<gaze_frame_line> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        gaze_frame_line g{};
        if (std::sscanf(line.c_str(), "gaze following=%d eye_yaw=%f eye_pitch=%f", &g.following, &g.eye_yaw,
                        &g.eye_pitch) == 3)
            lines.push_back(g);
    }
    return lines;
}

// The greeting's frames: open on か (あ near full), then closed on 、, then
// open again, then closed at the end and handed back to the motion; only あ.
void expect_the_mouth_followed_the_greeting(const std::vector<mouth_frame>& frames, const std::string& trace) {
    ASSERT_GT(frames.size(), 8u) << trace.substr(0, 3000);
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

// The cursor to the left of the character, to the right and back: the eyes
// turn one way, the other and back.  A click on the face plays the click
// reaction: the eyes ease back to the motion's own pose.
void expect_the_eyes_follow_the_cursor_but_not_during_a_click_reaction(const program_fixture& program, HWND window) {
    Sleep(1500);
    RECT r;
    GetWindowRect(window, &r);
    int head_y = r.top + (r.bottom - r.top) / 5;
    struct side {
        const char* name;
        int x;
        float eye_yaw = 0;
    };
    side sides[] = {{"left", std::max<int>(2, r.left - 300)},
                    {"right", std::min<int>(1270, r.right + 300)},
                    {"left again", std::max<int>(2, r.left - 300)}};
    for (side& s : sides) {
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(s.x) + " " + std::to_string(head_y)));
        Sleep(1500);  // eased in well before this
        std::vector<gaze_frame_line> lines = gaze_lines(program.read("frame_trace.txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().following, 1) << s.name;
        s.eye_yaw = lines.back().eye_yaw;
    }
    EXPECT_GT(std::fabs(sides[0].eye_yaw), 0.05f);
    EXPECT_GT(std::fabs(sides[1].eye_yaw), 0.05f);
    EXPECT_LT(sides[0].eye_yaw * sides[1].eye_yaw, 0.0f)
        << "the eyes turn the other way: " << sides[0].eye_yaw << " " << sides[1].eye_yaw;
    EXPECT_NEAR(sides[2].eye_yaw, sides[0].eye_yaw, 0.02f) << "and back";

    // A click on the face plays the click reaction: the eyes ease back to the motion's own pose.
    std::size_t before = gaze_lines(program.read("frame_trace.txt")).size();
    // Corvelle's FACE area lies from 17% to 35% of the height, near the centre line.
    int face_x = (r.left + r.right) / 2, face_y = r.top + (r.bottom - r.top) * 26 / 100;
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(face_x) + " " + std::to_string(face_y) + " click 1"));
    Sleep(2000);
    std::vector<gaze_frame_line> after = gaze_lines(program.read("frame_trace.txt"));
    ASSERT_GT(after.size(), before);
    bool reaction = false, eased_out = false;
    for (std::size_t i = before; i < after.size(); ++i)
        if (!after[i].following) {
            reaction = true;
            if (std::fabs(after[i].eye_yaw) < 0.005f) eased_out = true;
        }
    EXPECT_TRUE(reaction) << "the click reaction takes the head" << program.read("gicp.log").substr(0, 2000);
    EXPECT_TRUE(eased_out) << "no turn toward the cursor while it plays";
}

}  // namespace

// One start of the traced host with a line of "か" and "、" as the greeting.
// The mouth: open with "か", closed on "、", open again and closed at the end,
// handed back to the motion.  Then the eyes: they follow the cursor to either
// side and back, but not during a click reaction.
TEST(LivingHost, TheMouthFollowsTheTalkAndTheEyesTheCursorButNotDuringAClickReaction) {
    program_fixture program;
    living_program(program, "かかかかかかかか、、、、、、かかかかかかかか");
    program.write("character\\test\\scripts\\script001.xml",
                  "<event><information>NOTICE</information><parameter>CLICK</parameter></event><items>"
                  "<item no=\"1\"><attribute>FACE</attribute><script>\\m[click_face]Hey!</script></item></items>");
    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    // The greeting: 22 characters at 100 ms (long, so that even a slow machine draws
    // frames in each part), then held for seconds.
    for (int i = 0; i < 200 && program.read("gicp.log").find("<parameter>START</parameter></event><data><script>") ==
                                   std::string::npos;
         ++i)
        Sleep(100);
    // Until the line has been revealed, held and faded: whatever the machine's pace, the talk is over.
    for (int i = 0; i < 400 && program.read("gicp.log").find("<status>COMPLETION</status>") == std::string::npos; ++i)
        Sleep(100);
    Sleep(500);
    // The frames of the greeting (the click reaction below says another line).
    std::string trace = program.read("frame_trace.txt");
    expect_the_mouth_followed_the_greeting(read_trace(trace), trace);
    expect_the_eyes_follow_the_cursor_but_not_during_a_click_reaction(program, window);
    EXPECT_TRUE(host.exit());
}
