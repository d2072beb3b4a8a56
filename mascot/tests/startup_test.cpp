// The real mascot.exe in a temporary program folder under Wine and Xvfb:
// where it stands, what the screen shows through its colour key, that the
// character moves, and that every way out writes config.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

#include "mascot_commands.h"
#include "modelkit_render_d3d11.h"
#include "nivoapi_gicp.h"
#include "program_fixture.h"

namespace {

const COLORREF backdrop_colour = RGB(40, 160, 220);

// A window behind the mascot filled with one colour: the "desktop" the colour
// key must let through.
struct backdrop {
    HWND window = nullptr;
    backdrop() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(backdrop_colour);
        wc.lpszClassName = L"TestBackdrop";
        RegisterClassW(&wc);
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Never activated, like the desktop it stands for: a window over the
        // whole screen in front would be a fullscreen program, which the
        // character steps aside for.
        window =
            CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"TestBackdrop", L"", WS_POPUP, work.left, work.top,
                            work.right - work.left, work.bottom - work.top, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
        pump(200);
    }
    ~backdrop() { DestroyWindow(window); }
    static void pump(DWORD milliseconds) {
        for (DWORD waited = 0; waited < milliseconds; waited += 10) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    }
};

struct screen_capture {
    int width, height;
    std::vector<unsigned> pixels;
    COLORREF at(int x, int y) const {
        unsigned p = pixels[static_cast<std::size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

screen_capture capture(const RECT& r) {
    screen_capture shot{r.right - r.left, r.bottom - r.top, {}};
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

bool near_colour(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

void standard_program(program_fixture& program) {
    program.write_theme("test");
    program.write_character("test");
    program.write_config(test_settings());
}

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(INPUT));
}

// A left click through the X server at a screen point.
void click_at(int x, int y) {
    SetCursorPos(x, y);
    mouse(MOUSEEVENTF_MOVE);
    mouse(MOUSEEVENTF_LEFTDOWN);
    mouse(MOUSEEVENTF_LEFTUP);
}

// Closes the dialog box with the caption "Nivo Mascot" when one shows up.
bool dismiss_message_box(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        HWND box = FindWindowA("#32770", "Nivo Mascot");
        if (box) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        }
        Sleep(100);
    }
    return false;
}

}  // namespace

namespace {

// Whether the process has the DLL loaded (by its file name).
bool has_module(DWORD process, const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
        found = lstrcmpiW(entry.szModule, name) == 0;
    CloseHandle(snapshot);
    return found;
}

// Whether the process has any module at all listed (the listing works here).
bool lists_modules(DWORD process) { return has_module(process, L"kernel32.dll"); }

}  // namespace

// The character stands on the desktop and exits writing its settings, with
// each renderer: RENDERER 0 (automatic), 1 (GPU) and 2 (software).  The host
// draws the figure with the renderer the setting makes, Direct3D 11
// (d3d11.dll in the process) or the software one (never loads it).  What the
// automatic and GPU settings make on this machine is asked of the kit first:
// under Wine on a software OpenGL, automatic draws in software.  The window
// stands right-aligned on the bottom of the work area, the figure moves and
// the corners keep the desktop while frames present only the rectangle that
// changed; the normal way out (Exit) writes config.ini with every key and the
// character's usage record.
TEST(Startup, StandsOnTheDesktopDrawsWithEachRendererAndExitsWritingItsSettings) {
    struct choice {
        const char* setting;
        modelkit::renderer_choice asks;
    };
    const choice choices[] = {{"0", modelkit::renderer_choice::automatic},
                              {"1", modelkit::renderer_choice::gpu},
                              {"2", modelkit::renderer_choice::software}};
    backdrop desk;
    for (const choice& c : choices) {
        modelkit::renderer_report report;
        modelkit::make_renderer(c.asks, &report);
        std::printf("RENDERER=%s: %s%s%s\n", c.setting, report.gpu ? "Direct3D 11 on " : "software",
                    report.gpu ? report.adapter.c_str() : "", report.gpu ? "" : (" (" + report.why + ")").c_str());
        SCOPED_TRACE(std::string("RENDERER=") + c.setting);
        program_fixture program;
        standard_program(program);
        program.write_config({{"CONFIG/RENDERER", c.setting}});
        running_mascot host(program);
        HWND window = host.window;
        ASSERT_NE(window, nullptr);
        // 320 x 240, right-aligned, standing on the bottom of the work area.
        RECT work, r;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(window, &r);
        EXPECT_EQ(r.right - r.left, 320);
        EXPECT_EQ(r.bottom - r.top, 240);
        EXPECT_EQ(r.left, work.right - work.left - 320);
        EXPECT_EQ(r.top, work.bottom - 240);
        // The first frames come late on a busy machine (and later still from
        // Direct3D on a software OpenGL): wait until the figure stands on the
        // desktop.
        auto drawn = [](const screen_capture& shot) {
            int desktop = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) desktop += shot.at(x, y) == backdrop_colour;
            return shot.at(2, 2) == backdrop_colour && desktop > shot.width * shot.height / 2 &&
                   desktop < shot.width * shot.height - 500;
        };
        screen_capture first = capture(r);
        for (int i = 0; i < 200 && !drawn(first); ++i) {
            backdrop::pump(100);
            first = capture(r);
        }
        // Then until it has moved (a frame may take long on a software OpenGL).
        auto changed_since = [&](const screen_capture& later) {
            int n = 0;
            for (std::size_t i = 0; i < first.pixels.size(); ++i) n += first.pixels[i] != later.pixels[i];
            return n;
        };
        backdrop::pump(400);
        screen_capture second = capture(r);
        for (int i = 0; i < 100 && changed_since(second) <= 100; ++i) {
            backdrop::pump(100);
            second = capture(r);
        }
        ASSERT_TRUE(lists_modules(host.process.dwProcessId));
        EXPECT_EQ(has_module(host.process.dwProcessId, L"d3d11.dll"), report.gpu)
            << (report.gpu ? "draws with Direct3D 11" : "draws in software");
        // The figure: what is not the desktop (its shading differs a little
        // between the renderers).
        int figure_pixels = 0, orange = 0, changed = 0;
        for (int y = 0; y < first.height; ++y)
            for (int x = 0; x < first.width; ++x) {
                if (first.at(x, y) != backdrop_colour) ++figure_pixels;
                if (near_colour(first.at(x, y), RGB(255, 145, 40), 60)) ++orange;
                if (first.at(x, y) != second.at(x, y)) ++changed;
            }
        std::printf("  figure %d pixels, %d of them orange, %d changed\n", figure_pixels, orange, changed);
        EXPECT_EQ(first.at(first.width - 3, first.height - 3), backdrop_colour)
            << "the colour key lets the desktop through";
        // Later frames from the software renderer keep the desktop around the
        // figure too.  (Direct3D on Wine's software OpenGL has been seen to
        // show a whole black frame now and then; not checked here.)
        if (!report.gpu) {
            EXPECT_EQ(first.at(first.width - 3, 2), backdrop_colour);
            EXPECT_EQ(second.at(2, 2), backdrop_colour);
            EXPECT_GT(orange, 500) << "the figure is drawn in its colours";
        }
        EXPECT_GT(figure_pixels, 500) << "the figure is drawn";
        EXPECT_GT(changed, 100) << "and moves";

        // The normal way out: the exit command, then config.ini with every key.
        EXPECT_TRUE(host.exit());
        std::string ini = program.read("config.ini");
        EXPECT_NE(ini.find(std::string("RENDERER=") + c.setting), std::string::npos) << "the setting is written back";
        for (const char* key : {"TOPMOST=",
                                "TALKWINDOW=",
                                "DISPLAYOFF=",
                                "FACECLICK=",
                                "TEXTCLEAR=",
                                "DELAY=",
                                "DELAYTIME=",
                                "TRANSLATE=",
                                "MASCOT_SIZE=0",
                                "ANTIALIASINGSIZE=1",
                                "ANTIALIASINGQUALITY=",
                                "DMTIME=",
                                "SMTIME=",
                                "EMTIME=",
                                "LANGUAGE=english.xml",
                                "FONTNAME=",
                                "FONTSIZE=",
                                "CHARACTER=test",
                                "THEME=test",
                                "SHEET_X=",
                                "SHEET_Y=",
                                "MASCOT_X=",
                                "CONTROL_X=",
                                "CONTROL_Y=",
                                "CONTROL_WIDTH=",
                                "CONTROLWINDOW=0",
                                "STATUS_X=",
                                "STATUS_Y=",
                                "STATUSWINDOW=0",
                                "TEXTCOLOR=65280",
                                "TALK=",
                                "TALKFREQUENCY=",
                                "HEALTHCARE=",
                                "HEALTHCAREFREQUENCY=",
                                "BACKGREETING=",
                                "TALKDIFFERENCE=",
                                "STROKE=",
                                "CPU=",
                                "CPUQUALITY=",
                                "MEMORY=",
                                "MEMORYQUALITY=",
                                "GICPLOG=",
                                "RECORD=",
                                "NIVOMEM=",
                                "FORCEEXIT=",
                                "TASKBARFIX="})
            EXPECT_NE(ini.find(key), std::string::npos) << key;
        EXPECT_NE(ini.find("MASCOT_X=" + std::to_string((r.left + r.right) / 2)), std::string::npos)
            << "placement remembered";
        // The character's usage record was written when it stopped being current.
        std::string record = program.read("character\\test\\config.ini");
        EXPECT_NE(record.find("[COUNT]"), std::string::npos);
        EXPECT_NE(record.find("COUNT=1"), std::string::npos);
        EXPECT_NE(record.find("LATESTDATE="), std::string::npos);
    }
}

TEST(Startup, SecondInstanceAndBrokenStartsKeepTheFiles) {
    backdrop desk;
    {
        // A second copy brings the first forward and ends without touching a file.
        program_fixture program;
        standard_program(program);
        running_mascot first(program);
        ASSERT_NE(first.window, nullptr);
        program_fixture other;
        standard_program(other);
        other.write("config.ini", "[CONFIG]\r\nMARKER=1\r\n");
        PROCESS_INFORMATION second = other.start();
        EXPECT_TRUE(wait_for_exit(second, 15000));
        EXPECT_EQ(other.read("config.ini"), "[CONFIG]\r\nMARKER=1\r\n");
        EXPECT_TRUE(first.end_with(mascot_command_force_exit));
    }
    {
        // A missing character folder: message box 3, the program ends, config.ini is still written.
        program_fixture program;
        standard_program(program);
        program.write_config({{"CHARACTER/CHARACTER", "nobody"}});
        PROCESS_INFORMATION process = program.start();
        EXPECT_TRUE(dismiss_message_box(30000)) << "message box 3";
        EXPECT_TRUE(wait_for_exit(process, 20000));
        EXPECT_NE(program.read("config.ini").find("CHARACTER=nobody"), std::string::npos);
        EXPECT_NE(program.read("config.ini").find("TEXTCOLOR="), std::string::npos);
        EXPECT_FALSE(program.exists("character\\nobody\\config.ini")) << "no usage record for a character never loaded";
    }
    {
        // A theme missing an image ends the start-up; the settings survive.
        program_fixture program;
        standard_program(program);
        program.write_theme("broken", false);
        program.write_config({{"THEME/THEME", "broken"}});
        PROCESS_INFORMATION process = program.start();
        EXPECT_TRUE(dismiss_message_box(30000)) << "the message naming the missing picture";
        EXPECT_TRUE(wait_for_exit(process, 30000));
        EXPECT_NE(program.read("config.ini").find("THEME=broken"), std::string::npos);
        std::string record = program.read("character\\test\\config.ini");
        EXPECT_EQ(record.find("COUNT="), std::string::npos) << "the character was never loaded, its record untouched";
    }
}

namespace {

void press(WORD key) {
    INPUT stroke[2] = {};
    stroke[0].type = stroke[1].type = INPUT_KEYBOARD;
    stroke[0].ki.wVk = stroke[1].ki.wVk = key;
    stroke[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, stroke, sizeof(INPUT));
    backdrop::pump(150);
}

void type_letters(const char* letters) {
    for (const char* c = letters; *c; ++c) press(static_cast<WORD>(std::toupper(static_cast<unsigned char>(*c))));
}

// The test option (records what it hears) in option\<folder> with its identity.
void install_test_option(const program_fixture& program, const std::string& folder, const std::string& identity) {
    std::string where = "option\\" + folder;
    std::filesystem::create_directories(program.path(where));
    std::filesystem::copy_file(TEST_OPTION_DLL, program.path(where + "\\option.dll"));
    program.write(where + "\\document.xml", "<information><name>" + identity +
                                                "</name></information><configuration><identity>" + identity +
                                                "</identity></configuration>");
}

// Waits for a line in the test option's record of what it received.
bool option_heard(const program_fixture& program, const std::string& line) {
    for (int i = 0; i < 30; ++i) {
        if (program.read("received.txt").find(line + "\n") != std::string::npos) return true;
        backdrop::pump(100);
    }
    return false;
}

}  // namespace

namespace {

// Dark pixels inside the talk window: the revealed text on the light background.
int ink_in(HWND talk) {
    RECT r;
    GetWindowRect(talk, &r);
    screen_capture shot = capture(r);
    int ink = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            COLORREF c = shot.at(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110) ++ink;
        }
    return ink;
}

}  // namespace

// A click on the face makes the character talk: the engine picks the click
// line, and the talk is revealed step by step, held, faded and hidden.
TEST(Startup, AClickOnTheFaceMakesTheCharacterTalkRevealedHeldAndHidden) {
    backdrop desk;
    program_fixture program;
    standard_program(program);
    // A talk window wide enough for the line on one row (no scrolling).
    program.write_config(
        {{"CONFIG/GICPLOG", "1"}, {"CONFIG/DMTIME", "1"}, {"CONFIG/TOPMOST", "0"}, {"CONFIG/MASCOT_SIZE", "2"}});
    program.write(
        "character\\test\\scripts\\script001.xml",
        "<event><information>NOTICE</information><parameter>CLICK</parameter></event><items>"
        "<item no=\"1\"><attribute>FACE</attribute><script>\\m[everyday]ABCDEFGHIJKLMNOPQRSTUVWX</script></item>"
        "</items>");
    const std::string picked = "<script>\\m[everyday]ABCDEFGHIJKLMNOPQRSTUVWX</script></data>";
    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    RECT r;
    GetWindowRect(window, &r);
    // The starter figure's FACE area: within 10% of the height from the centre line, above 40%.
    // The key colour lets clicks through: click once the figure stands under the point.
    POINT face{(r.left + r.right) / 2, r.top + (r.bottom - r.top) / 5};
    for (int i = 0; i < 100 && capture({face.x, face.y, face.x + 1, face.y + 1}).at(0, 0) == backdrop_colour; ++i)
        backdrop::pump(100);
    click_at(face.x, face.y);
    for (int i = 0; i < 100 && program.read("gicp.log").find(picked) == std::string::npos; ++i) backdrop::pump(100);
    std::string log = program.read("gicp.log");
    EXPECT_NE(log.find("<parameter>CLICK</parameter></event><data><label>FACE</label><status>LEFT</status>"),
              std::string::npos);
    EXPECT_NE(log.find(picked), std::string::npos) << "the engine picked the click line";
    HWND talk = FindWindowA("TalkWindowClass", nullptr);
    ASSERT_TRUE(talk && IsWindowVisible(talk)) << "the talk window shows the line";
    // 24 characters at 100 ms each, then held for about 5 s: watch the ink
    // until it has stayed the same for a second and a half.  The pace itself
    // belongs to the clock-driven tests; here the order and the ending count.
    std::vector<int> levels;  // each new amount of ink seen
    int same = 0;
    for (int i = 0; i < 200 && same < 15; ++i) {
        backdrop::pump(100);
        int ink = ink_in(talk);
        if (!levels.empty() && ink == levels.back()) {
            ++same;
        } else {
            levels.push_back(ink);
            same = 0;
        }
    }
    ASSERT_FALSE(levels.empty());
    int revealed = levels.back();
    int growing = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) growing += levels[i] > levels[i - 1];
    EXPECT_GT(revealed, 0) << "the line shows";
    EXPECT_GE(growing, 2) << "revealed in steps, not at once";
    EXPECT_EQ(same, 15) << "then held";
    // The greeting may have completed before the click: look after the line's start.
    auto completed = [&] {
        std::string now = program.read("gicp.log");
        std::size_t start = now.find(picked);
        return start != std::string::npos &&
               now.find("<parameter>FINISH</parameter></event><data><status>COMPLETION</status>", start) !=
                   std::string::npos;
    };
    for (int i = 0; i < 150 && !completed(); ++i) backdrop::pump(100);
    EXPECT_TRUE(completed()) << "the line plays to its end";
    backdrop::pump(300);
    EXPECT_FALSE(IsWindowVisible(talk)) << "faded and hidden when the line is over";
    EXPECT_TRUE(host.exit());
}

namespace {

int count_of(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Startup, StrokingTheFaceAndDraggingTheBody) {
    backdrop desk;
    program_fixture program;
    standard_program(program);
    program.write_config({{"OPTION/OPTION[0]", "gamma,1"}, {"CONFIG/STROKE", "1"}});
    install_test_option(program, "gamma", "Gamma");
    // Only the face is an area: the body below it is free for dragging.
    program.write("character\\test\\model\\model000.txt", "#FACE:10,0,10,30\r\n");
    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    backdrop::pump(800);
    RECT r;
    GetWindowRect(window, &r);
    int cx = (r.left + r.right) / 2, height = r.bottom - r.top;

    // About 2.5 s of small moves over the face at the 1 s interval: two strokes
    // (the first move only starts the clock).
    // The head: the first figure pixel down the centre line (the colour key lets the rest through).
    screen_capture column = capture({cx, r.top, cx + 1, r.top + height * 3 / 10});
    int head = -1;
    for (int y = 0; y < column.height && head < 0; ++y)
        if (!near_colour(column.at(0, y), backdrop_colour, 8)) head = y;
    ASSERT_GE(head, 0) << "the head is in the face area";
    int face_y = r.top + std::min(head + 8, column.height - 2);
    program.write("received.txt", "");
    for (int step = 0; step < 25; ++step) {
        SetCursorPos(cx + (step % 2 ? 2 : -2), face_y);
        mouse(MOUSEEVENTF_MOVE);
        backdrop::pump(100);
    }
    int strokes = count_of(program.read("received.txt"), "NOTICE</class><order>EXECUTION</order> STROKE from MASCOT");
    EXPECT_GE(strokes, 1);
    EXPECT_LE(strokes, 3) << "not faster than one a second";

    // Drag from the body (above the talk window, which covers the lower third):
    // the window follows across, never up or down.
    POINT body{cx, r.top + height * 11 / 20};
    ASSERT_FALSE(near_colour(capture({body.x, body.y, body.x + 1, body.y + 1}).at(0, 0), backdrop_colour, 8))
        << "the figure is under the point";
    SetCursorPos(body.x, body.y);
    mouse(MOUSEEVENTF_MOVE);
    backdrop::pump(300);
    mouse(MOUSEEVENTF_LEFTDOWN);
    backdrop::pump(200);
    for (int step = 1; step <= 8; ++step) {
        SetCursorPos(body.x - step * 10, body.y - step * 5);
        mouse(MOUSEEVENTF_MOVE);
        backdrop::pump(60);
    }
    mouse(MOUSEEVENTF_LEFTUP);
    backdrop::pump(400);
    RECT moved;
    GetWindowRect(window, &moved);
    EXPECT_LT(moved.left, r.left - 40) << "moved to the left with the cursor";
    EXPECT_EQ(moved.top, r.top) << "kept on the bottom of the work area";
    EXPECT_EQ(count_of(program.read("received.txt"), "CLICK from MASCOT"), 0) << "the body is no area here";

    EXPECT_TRUE(host.exit());
}

namespace {

std::string envelope(const char* master, const char* follower, const char* witchcraft, const char* incantation) {
    int n = gicp_format(nullptr, 0, master, follower, witchcraft, incantation);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    gicp_format(text.data(), n + 1, master, follower, witchcraft, incantation);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string element(const std::string& text, const std::string& name) {
    std::size_t begin = text.find("<" + name + ">"), end = text.find("</" + name + ">");
    if (begin == std::string::npos || end == std::string::npos) return {};
    begin += name.size() + 2;
    return text.substr(begin, end - begin);
}

}  // namespace

// Typing at the console: a few letters offer an option's order and its
// parameter, which F1 takes; free words go to the character as talk and to the
// options as not supported; an order
// that takes free text runs it; the option's own requests made while it runs
// are answered by the running host and logged inside the execution.
TEST(Startup, TypingAtTheConsoleRunsAnOptionsOrdersAndItsRequests) {
    backdrop desk;
    program_fixture program;
    standard_program(program);
    program.write_config({{"STATUS/CONTROLWINDOW", "1"},
                          {"CONFIG/GICPLOG", "1"},
                          {"OPTION/OPTION[0]", "gamma,1"},
                          {"OPTION/OPTION[1]", "beta,0"}});
    install_test_option(program, "gamma", "Gamma");
    install_test_option(program, "beta", "Beta");
    program.write("option\\gamma\\functions.txt", "SING=loud,soft\r\nSHOUT=*\r\nASK=*\r\n");
    const char* me = "<place>OPTION</place><detail><name>Gamma</name></detail>";
    program.write(
        "option\\gamma\\asks.txt",
        envelope(me, "<place>OPTION</place><detail><name>Beta</name></detail>",
                 "<class>NOTICE</class><order>EXECUTION</order>", "<event></event>") +
            "\r\n----\r\n" +
            envelope(me, GICP_PLACE_MASCOT, "<class>SYSTEM</class><order>GETPARAM</order>",
                     "<param>WINDOW-POSITION</param>") +
            "\r\n----\r\n" +
            envelope(me, GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>", "<type>ORDER</type>"));
    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    backdrop::pump(1000);
    HWND control = FindWindowA("ControlWindowClass", nullptr);
    ASSERT_TRUE(control && IsWindowVisible(control)) << "CONTROLWINDOW=1 shows the console";
    RECT line;
    GetWindowRect(GetDlgItem(control, 3), &line);
    click_at((line.left + line.right) / 2, (line.top + line.bottom) / 2);
    backdrop::pump(300);

    type_letters("si");  // SING is offered; F1 takes it, then "l" offers its parameter loud
    press(VK_F1);
    type_letters("l");
    press(VK_F1);
    EXPECT_TRUE(option_heard(
        program, "gamma <class>FUNCTION</class><order>EXECUTION</order>  from MASCOT order=SING param=loud"));
    type_letters("hello");
    press(VK_RETURN);
    EXPECT_TRUE(option_heard(
        program, "gamma <class>NOTICE</class><order>EXECUTION</order> NOTSUPPORTED from MASCOT word=hello"));

    type_letters("ask");  // the whole name of ASK, which takes free text, picks it
    press(VK_RETURN);
    type_letters("asks");
    press(VK_OEM_PERIOD);
    type_letters("txt");
    press(VK_RETURN);
    ASSERT_TRUE(option_heard(
        program, "gamma <class>FUNCTION</class><order>EXECUTION</order>  from MASCOT order=ASK param=asks.txt"));

    EXPECT_EQ(element(program.read("option\\gamma\\asked1.txt"), "result"), "NOTEXIST")
        << "a switched-off option is not there";
    std::string position = program.read("option\\gamma\\asked2.txt");
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(element(position, "result"), "OK");
    EXPECT_EQ(element(position, "left"), std::to_string(r.left));
    EXPECT_EQ(element(position, "bottom"), std::to_string(r.bottom)) << "the mascot window's rectangle";
    std::string list = program.read("option\\gamma\\asked3.txt");
    std::size_t ask = list.find(">ASK</item>"), talk = list.find(">TALK</item>"),
                control_order = list.find(">CONTROL</item>");
    EXPECT_NE(ask, std::string::npos);
    EXPECT_LT(ask, talk) << "options first, then the engine";
    EXPECT_LT(talk, control_order) << "then the host";
    std::string log = program.read("gicp.log");
    std::size_t execution = log.find("<order>ASK</order><param>asks.txt</param>");
    ASSERT_NE(execution, std::string::npos);
    EXPECT_NE(log.find("<param>WINDOW-POSITION</param>", execution), std::string::npos)
        << "the option's requests are logged inside the execution";

    EXPECT_TRUE(host.exit());
}
