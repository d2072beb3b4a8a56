// Pacing by the clock, with the clock driven by hand: motions and cross-fades
// keep their speed however seldom frames come, a talk line is revealed, held
// and faded in its time however late the timer messages arrive, and frames
// are drawn only as often as FRAMERATE allows and never while nobody can see
// them.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mascot_clock.h"
#include "mascot_data_file.h"
#include "mascot_export.h"
#include "mascot_model.h"
#include "mascot_model_draw.h"
#include "mascot_script.h"
#include "mascot_script_timer.h"
#include "mascot_system.h"
#include "mascot_window_timer.h"
#include "mascot_window_frame.h"
#include "program_fixture.h"

namespace {

constexpr clock_micros ms = 1000;

// The clock the tests move by hand; it starts one second after zero.
struct hand_clock {
    clock_micros now = clock_per_second;
    static clock_micros read(void* self) { return static_cast<hand_clock*>(self)->now; }
    mascot_clock seam() { return {read, this}; }
};

// Delays between frames or timer messages, repeated as long as needed.
struct schedule {
    const char* name;
    std::vector<clock_micros> delays;
    clock_micros longest() const {
        clock_micros m = 0;
        for (clock_micros d : delays) m = d > m ? d : m;
        return m;
    }
};

// 60, 30 and 15 frames a second, frames dropped at random-looking places,
// and a machine so loaded that frames come four times a second.
const std::vector<schedule> frame_schedules = {
    {"60 per second", {16667, 16666, 16667}},
    {"30 per second", {33333}},
    {"15 per second", {66667}},
    {"dropped frames", {16667, 16667, 116667, 16667, 50000, 16666, 183333, 33333}},
    {"a loaded machine", {250 * ms}},
};

// Motion time of the starter figure's motion 0: 60 frames (two seconds), looped by "everyday".
constexpr float loop_frames = 60;

// How far motion time t lies from the clock's expectation e on a loop of
// loop_frames (a time just before the end and one just after the start are close).
float loop_distance(float t, float e) {
    float d = std::fmod(std::fabs(t - e), loop_frames);
    return d < loop_frames - d ? d : loop_frames - d;
}

struct motion_rig {
    program_fixture program;
    mascot_model* model = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    view_override view{};
    renderer_part render;
    motion_rig() {
        program.write_character("fig");
        // Two lists of the same motion: "everyday" loops it, "twice" plays it two times once.
        program.write("character\\fig\\model\\model.txt",
                      "@CAMERA:0,8,-30,0,8,0\r\n#everyday:LOOP,0\r\n#twice:ONCE,0,0\r\n");
        renderer_start(render, nullptr, 32, 32, 2, 1);
        model = model_load(program.path("character\\fig\\model\\model.pmx").c_str());
    }
    ~motion_rig() {
        if (model) model_release(model);
        DeleteDC(dc);
        renderer_end(render);
    }
    void frame(clock_micros now) { model_draw_frame(render, dc, model, view, now); }
};

}  // namespace

TEST(PacingMotion, MotionTimeFollowsTheClockWhateverTheFrameRate) {
    for (const schedule& frames : frame_schedules) {
        SCOPED_TRACE(frames.name);
        motion_rig rig;
        ASSERT_NE(rig.model, nullptr);
        hand_clock clock;
        // The first frame finds no motion and starts "everyday" at its first pose.
        rig.frame(clock.now);
        ASSERT_STREQ(rig.model->list_name, "everyday");
        EXPECT_FLOAT_EQ(rig.model->time, 0);
        clock_micros start = clock.now;
        int restarts = 0;
        float previous = 0;
        for (std::size_t i = 0; clock.now - start < 5 * clock_per_second; ++i) {
            clock.now += frames.delays[i % frames.delays.size()];
            rig.frame(clock.now);
            float expected = static_cast<float>(clock.now - start) * 30 / clock_per_second;
            ASSERT_LT(loop_distance(rig.model->time, expected), 0.01f) << "at " << (clock.now - start) / ms << " ms";
            if (rig.model->time < previous) ++restarts;
            previous = rig.model->time;
        }
        EXPECT_EQ(restarts, 2) << "the two-second loop restarts at 2 s and 4 s of five seconds";
    }
}

TEST(PacingMotion, AListOfMotionsKeepsItsPaceAndItsEnd) {
    for (const schedule& frames : frame_schedules) {
        SCOPED_TRACE(frames.name);
        motion_rig rig;
        ASSERT_NE(rig.model, nullptr);
        hand_clock clock;
        rig.frame(clock.now);
        ASSERT_EQ(model_play_list(rig.model, "twice"), 1);
        clock.now += 5 * ms;
        rig.frame(clock.now);  // the list's first pose: its clock starts here
        clock_micros start = clock.now, second_at = 0, everyday_at = 0;
        for (std::size_t i = 0; !everyday_at && clock.now - start < 10 * clock_per_second; ++i) {
            clock.now += frames.delays[i % frames.delays.size()];
            rig.frame(clock.now);
            if (!second_at && rig.model->list_position == 1) second_at = clock.now - start;
            if (std::strcmp(rig.model->list_name, "everyday") == 0) everyday_at = clock.now - start;
        }
        // Two two-second motions played once: the second starts on the first
        // frame at or after 2 s, "everyday" on the first at or after 4 s (a
        // millisecond of leeway for the sums of motion time).
        EXPECT_GE(second_at, 2 * clock_per_second - ms);
        EXPECT_LE(second_at, 2 * clock_per_second + frames.longest());
        EXPECT_GE(everyday_at, 4 * clock_per_second - ms);
        EXPECT_LE(everyday_at, 4 * clock_per_second + frames.longest());
    }
}

TEST(PacingMotion, CrossFadeLastsAboutAFifthOfTwoSecondsWhateverTheFrameRate) {
    for (const schedule& frames : frame_schedules) {
        SCOPED_TRACE(frames.name);
        motion_rig rig;
        ASSERT_NE(rig.model, nullptr);
        hand_clock clock;
        rig.frame(clock.now);
        for (int i = 0; i < 10; ++i) rig.frame(clock.now += 16667);
        ASSERT_EQ(model_play_list(rig.model, "everyday"), 1);
        ASSERT_EQ(rig.model->fading, 1);
        clock.now += 7 * ms;
        rig.frame(clock.now);
        EXPECT_FLOAT_EQ(rig.model->fade_weight, 1.0f) << "the first frame of a fade shows the outgoing pose whole";
        clock_micros start = clock.now, ended_at = 0;
        int blended = 1;
        for (std::size_t i = 0; !ended_at && blended < 1000; ++i) {
            clock.now += frames.delays[i % frames.delays.size()];
            rig.frame(clock.now);
            double seconds = static_cast<double>(clock.now - start) / clock_per_second;
            if (!rig.model->fading) {
                ended_at = clock.now - start;
                EXPECT_EQ(rig.model->fade_attachment, -1) << "the outgoing motion is detached";
            } else {
                ++blended;
                EXPECT_NEAR(rig.model->fade_weight, 1 - 1.8 * seconds, 1e-4) << "0.03 per sixtieth of a second";
            }
        }
        // The weight reaches 0 after 1 / 1.8 s; the first frame from then on detaches.
        EXPECT_GE(ended_at, clock_per_second * 5 / 9);
        EXPECT_LE(ended_at, clock_per_second * 5 / 9 + frames.longest());
        if (std::string(frames.name) == "60 per second") {
            EXPECT_EQ(blended, 34) << "34 blended frames at 60 a second";
        }
    }
}

TEST(PacingMotion, APauseDoesNotFastForward) {
    motion_rig rig;
    ASSERT_NE(rig.model, nullptr);
    hand_clock clock;
    rig.frame(clock.now);
    rig.frame(clock.now += 500 * ms);
    EXPECT_NEAR(rig.model->time, 15, 1e-3);
    // An hour without frames (the window hidden): the motion goes on from
    // where it stood, at most a second later.
    rig.frame(clock.now += 3600 * clock_per_second);
    EXPECT_NEAR(rig.model->time, 45, 1e-3);
    EXPECT_STREQ(rig.model->list_name, "everyday");
}

namespace {

std::vector<int> notices;
LRESULT CALLBACK record_script(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 4) {
        notices.push_back(static_cast<int>(wp));
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

HWND script_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = record_script;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PacingScriptNotices";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
}

// A playing talk on a state record whose clock is driven by hand.
struct talk_rig {
    mascot_system system{};
    hand_clock clock;
    HWND window = script_window();
    explicit talk_rig(const char* line, int speed = 2) {
        system.clock = clock.seam();
        system.dm_time = system.sm_time = system.em_time = speed;
        system.mascot_window = window;
        system.script = talk_script_create(line, nullptr, window, WM_USER + 4);
        system.script_playing = 1;
        talk_pace_begin(&system);
        talk_pace_catch_up(&system);  // the first chance to step starts the talk's pace
        mascot_export_attach(&system);
        notices.clear();
    }
    ~talk_rig() {
        timer_control(timers_stop_all, window, &system);
        talk_script_destroy(script());
        mascot_export_attach(nullptr);
        DestroyWindow(window);
    }
    mascot_talk_script* script() { return static_cast<mascot_talk_script*>(system.script); }
};

// When each stage of a talk was first seen, in clock time since its start.
struct talk_milestones {
    clock_micros revealed = -1, holding = -1, fading = -1, finished = -1;
};

}  // namespace

TEST(PacingTalk, RevealHoldAndFadeTakeTheirTimeWhenTicksArriveLate) {
    // Ten characters at DMTIME, SMTIME, EMTIME 2 (50, 100, 50 ms): the last
    // one shows on the 10th reveal step (0.5 s), the 11th finds the end
    // (0.55 s); the first hold step after that is at 0.6 s and the 51st
    // (5.6 s) starts the fade; the fade step due at that same moment comes
    // after it, so the 26th fade step ends the talk at 6.85 s.
    const talk_milestones ideal{500 * ms, 550 * ms, 5600 * ms, 6850 * ms};
    const std::vector<schedule> arrivals = {
        {"on time", {1 * ms}},
        {"each a little late", {70 * ms, 130 * ms}},
        {"a second late", {1000 * ms}},
        {"stalled by slow frames", {16 * ms, 900 * ms, 16 * ms, 2500 * ms, 40 * ms}},
    };
    const UINT_PTR timers[] = {mascot_timer_reveal, mascot_timer_hold, mascot_timer_fade, mascot_timer_repaint};
    for (const schedule& late : arrivals) {
        SCOPED_TRACE(late.name);
        talk_rig rig("abcdefghij");
        talk_milestones seen;
        clock_micros start = rig.clock.now;
        for (std::size_t i = 0; seen.finished < 0 && rig.clock.now - start < 60 * clock_per_second; ++i) {
            rig.clock.now += late.delays[i % late.delays.size()];
            // Whichever of the timers gets its message through brings the talk forward.
            timer_tick(rig.window, &rig.system, timers[i % 4]);
            // A stage counts as reached once the talk is in it or past it (a
            // long stall may carry it through a whole stage at once).
            clock_micros t = rig.clock.now - start;
            mascot_talk_script* s = rig.script();
            int stage = s->state == talk_revealing ? 0 : s->state == talk_holding ? 1 : s->state == talk_fading ? 2 : 3;
            if (seen.revealed < 0 && (s->display == L"abcdefghij" || stage > 0)) seen.revealed = t;
            if (seen.holding < 0 && stage >= 1) seen.holding = t;
            if (seen.fading < 0 && stage >= 2) seen.fading = t;
            if (seen.finished < 0 && stage == 3) seen.finished = t;
        }
        // Each stage is reached on the first message at or after its time, never later.
        clock_micros slack = late.longest();
        EXPECT_GE(seen.revealed, ideal.revealed);
        EXPECT_LE(seen.revealed, ideal.revealed + slack);
        EXPECT_LE(seen.holding, ideal.holding + slack);
        EXPECT_GE(seen.fading, ideal.fading);
        EXPECT_LE(seen.fading, ideal.fading + slack);
        EXPECT_GE(seen.finished, ideal.finished);
        EXPECT_LE(seen.finished, ideal.finished + slack);
        EXPECT_EQ(rig.script()->fade_level, 0);
        EXPECT_EQ(notices.back(), notify_finished);
        int repaints = 0;
        for (int code : notices) repaints += code == notify_repaint;
        EXPECT_EQ(repaints, 10 + 25) << "every character and every fade level but the last was shown";
    }
}

TEST(PacingTalk, SettingTheTimersAgainGoesOnAtTheNewPace) {
    talk_rig rig("abcdefghij");
    clock_micros start = rig.clock.now;
    rig.clock.now = start + 300 * ms;
    rig.system.dm_time = 4;  // 20 ms a character from now on
    ASSERT_EQ(timer_control(timer_script_restart, rig.window, &rig.system), 1);
    EXPECT_EQ(rig.script()->display, L"abcdef") << "the six steps due at the old pace were kept";
    rig.clock.now = start + 379 * ms;
    talk_pace_catch_up(&rig.system);
    EXPECT_EQ(rig.script()->display, L"abcdefghi");
    rig.clock.now = start + 380 * ms;
    talk_pace_catch_up(&rig.system);
    EXPECT_EQ(rig.script()->display, L"abcdefghij");
    rig.clock.now = start + 400 * ms;
    talk_pace_catch_up(&rig.system);
    EXPECT_EQ(rig.script()->state, talk_holding);
    EXPECT_EQ(timer_control(5, rig.window, &rig.system), 0) << "an unknown kind is refused";
}

TEST(PacingTalk, StepsComeInTheOrderTheyFellDue) {
    struct step_case {
        int dm, sm, em;
        clock_micros until;
        std::vector<int> kinds;
    };
    const step_case cases[] = {
        // 50, 100, 50 ms: reveal and fade at 50; at 100 all three, in the order reveal, hold, fade.
        {2, 2, 2, 100 * ms, {tick_reveal, tick_fade, tick_reveal, tick_hold, tick_fade}},
        // 100, 200, 100 ms: nothing due before the first period has passed.
        {1, 1, 1, 99 * ms, {}},
        // 20, 40, 20 ms over 45 ms.
        {4, 4, 4, 45 * ms, {tick_reveal, tick_fade, tick_reveal, tick_hold, tick_fade}},
    };
    for (const step_case& c : cases) {
        talk_pacing pacing{};
        talk_pacing_start(&pacing, 7 * ms, c.dm, c.sm, c.em);
        std::vector<int> kinds;
        while (int kind = talk_pacing_next(&pacing, 7 * ms + c.until)) kinds.push_back(kind);
        EXPECT_EQ(kinds, c.kinds) << "DMTIME " << c.dm;
    }
}

namespace {

// A stand-in for the mascot window: layered with the colour key, and its
// WM_PAINT goes to the frame painter as the mascot window's does.
LRESULT CALLBACK frame_window_procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<mascot_system*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (m == WM_PAINT && s) {
        frame_paint(w, s);
        return 0;
    }
    if (m == WM_ERASEBKGND) return 1;
    return DefWindowProcW(w, m, wp, lp);
}

HWND make_window(const wchar_t* name, DWORD ex, RECT r) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = frame_window_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PacingFrameWindow";
    RegisterClassW(&wc);
    return CreateWindowExW(ex, wc.lpszClassName, name, WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

// Wine's X11 side restacks newly shown windows a moment later, after the
// window that was shown last is already on top (seen on a loaded machine: the
// stand-in rose above a cover shown after it).  The windows' messages are
// handled until that is over and the cover goes back on top, where a window
// shown last stays on Windows.
void settle_on_top(HWND window) {
    pump_messages(200);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The mascot window's stand-in in the screen's top right corner, in front of
// the other programs' windows, with the renderer drawing into it.
struct frame_rig {
    mascot_system system{};
    hand_clock clock;
    HWND window;
    frame_rig() {
        int right = GetSystemMetrics(SM_CXSCREEN);
        window =
            make_window(L"frames", WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, {right - 90, 10, right - 10, 90});
        SetLayeredWindowAttributes(window, RGB(1, 1, 1), 255, LWA_COLORKEY | LWA_ALPHA);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&system));
        system.mascot_window = window;
        system.clock = clock.seam();
        system.frame_rate = frame_rate_default;
        renderer_start(system.render, window, 80, 80, 2, 1);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }
    ~frame_rig() {
        renderer_end(system.render);
        DestroyWindow(window);
    }
    // Rounds of the repaint timer over a number of the clock's seconds; the frames drawn.
    unsigned long second_of_rounds(int seconds = 1) {
        unsigned long before = system.frame.drawn;
        for (clock_micros t = 0; t + frame_repaint_period * ms <= seconds * clock_per_second;
             t += frame_repaint_period * ms) {
            clock.now += frame_repaint_period * ms;
            frame_tick(window, &system);
            UpdateWindow(window);  // paints now when the round asked for a frame
        }
        return system.frame.drawn - before;
    }
};

}  // namespace

TEST(PacingFrames, TheCapSetsHowOftenFramesAreDrawn) {
    struct cap_case {
        int setting;
        double per_second;
    };
    const cap_case cases[] = {{60, 60}, {30, 30}, {15, 15}, {0, 60}, {45, 60}};
    for (const cap_case& c : cases) {
        SCOPED_TRACE(c.setting);
        frame_rig rig;
        rig.system.frame_rate = c.setting;
        rig.second_of_rounds();  // the first frame comes at once; count from a steady beat
        // 312 rounds of 16 ms: 4.992 s.
        double expected = c.per_second * 4.992;
        unsigned long frames = rig.second_of_rounds(5);
        EXPECT_GE(frames, expected - 1);
        EXPECT_LE(frames, expected + 1);
        EXPECT_EQ(renderer_frame_count(rig.system.render), rig.system.frame.drawn)
            << "every frame asked for was presented";
    }
}

TEST(PacingFrames, NoFramesWhileNobodyCanSeeThem) {
    struct pause_case {
        const char* name;
        int reason;
        void (*pause)(frame_rig&);
        void (*resume)(frame_rig&);
    };
    const pause_case cases[] = {
        {"hidden", drawing_hidden, [](frame_rig& r) { ShowWindow(r.window, SW_HIDE); },
         [](frame_rig& r) { ShowWindow(r.window, SW_SHOWNOACTIVATE); }},
        {"standby", drawing_standby, [](frame_rig& r) { r.system.standby = 1; },
         [](frame_rig& r) { r.system.standby = 0; }},
        {"locked", drawing_locked, [](frame_rig& r) { frame_session_change(&r.system, WTS_SESSION_LOCK); },
         [](frame_rig& r) { frame_session_change(&r.system, WTS_SESSION_UNLOCK); }},
        {"console taken away", drawing_locked,
         [](frame_rig& r) { frame_session_change(&r.system, WTS_CONSOLE_DISCONNECT); },
         [](frame_rig& r) { frame_session_change(&r.system, WTS_CONSOLE_CONNECT); }},
        {"screen saver", drawing_screen_saver, [](frame_rig& r) { r.system.frame.screen_saver_running = 1; },
         [](frame_rig& r) { r.system.frame.screen_saver_running = 0; }},
        {"off every screen", drawing_covered,
         [](frame_rig& r) {
             SetWindowPos(r.window, nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         [](frame_rig& r) {
             int right = GetSystemMetrics(SM_CXSCREEN);
             SetWindowPos(r.window, nullptr, right - 90, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         }},
    };
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_rig rig;
        EXPECT_GT(rig.second_of_rounds(), 50u) << "drawn while it can be seen";
        c.pause(rig);
        rig.clock.now += clock_per_second;  // the covering check is asked again
        EXPECT_EQ(drawing_paused(&rig.system, rig.clock.now), c.reason);
        EXPECT_EQ(rig.second_of_rounds(), 0u);
        c.resume(rig);
        rig.clock.now += clock_per_second;
        EXPECT_EQ(drawing_paused(&rig.system, rig.clock.now), drawing_none);
        EXPECT_GT(rig.second_of_rounds(), 50u) << "drawn again once it can be seen";
    }
}

TEST(PacingFrames, CoveredOnlyWhenOpaqueWindowsHideAllOfIt) {
    frame_rig rig;
    RECT own;
    GetWindowRect(rig.window, &own);
    struct cover_case {
        const char* name;
        DWORD ex;
        RECT area;
        bool covered;
    };
    const cover_case cases[] = {
        {"an opaque window over all of it", 0, {own.left - 5, own.top - 5, own.right + 5, own.bottom + 5}, true},
        {"an opaque window over its left half",
         0,
         {own.left - 5, own.top - 5, (own.left + own.right) / 2, own.bottom + 5},
         false},
        {"a layered window over all of it",
         WS_EX_LAYERED,
         {own.left - 5, own.top - 5, own.right + 5, own.bottom + 5},
         false},
    };
    for (const cover_case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND cover = make_window(L"cover", c.ex | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, c.area);
        if (c.ex & WS_EX_LAYERED) SetLayeredWindowAttributes(cover, 0, 128, LWA_ALPHA);
        ShowWindow(cover, SW_SHOWNOACTIVATE);
        settle_on_top(cover);
        EXPECT_EQ(window_fully_covered(rig.window), c.covered);
        rig.clock.now += clock_per_second;
        unsigned long frames = rig.second_of_rounds();
        if (c.covered) {
            EXPECT_EQ(frames, 0u);
        } else {
            EXPECT_GT(frames, 50u);
        }
        DestroyWindow(cover);
        rig.clock.now += clock_per_second;
        EXPECT_FALSE(window_fully_covered(rig.window));
        EXPECT_GT(rig.second_of_rounds(), 50u) << "drawn again once uncovered";
    }
}

TEST(PacingFrames, FrameRateIsReadAndWritten) {
    program_fixture program;
    mascot_system s{};
    std::strcpy(s.program_folder, program.folder.c_str());
    ASSERT_EQ(config_file_read(&s), 1);
    EXPECT_EQ(s.frame_rate, 60) << "60 unless the file says otherwise";
    program.write("config.ini", "[CONFIG]\r\nFRAMERATE=15\r\n");
    ASSERT_EQ(config_file_read(&s), 1);
    EXPECT_EQ(s.frame_rate, 15);
    s.frame_rate = 30;
    ASSERT_EQ(config_file_write(&s), 1);
    EXPECT_NE(program.read("config.ini").find("FRAMERATE=30"), std::string::npos);
    EXPECT_EQ(frame_rate_of(30), 30);
    EXPECT_EQ(frame_rate_of(15), 15);
    EXPECT_EQ(frame_rate_of(24), 60) << "a value outside the choices draws at 60";
}
