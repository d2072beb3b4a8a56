// Using the real program as a person does: mascot.exe with a shipped character
// in a temporary program folder, driven by real X pointer and key events
// (xdotool) on the virtual screen, with or without a window manager (openbox),
// and judged by what a person would see and what the character was told: the
// windows' places, the screen's pixels and the GICP log.
//
// A case of the person-level suite, in its own file person_<topic>_test.cpp:
//
//   class PersonTopic : public person_case {};   // runs bare and under openbox
//   TEST_P(PersonTopic, WhatThePersonDoesGivesWhatSheSees) {
//       person_session her({.character = "corvelle"});
//       ASSERT_TRUE(her.ready()) << her.log();
//       xdotool("mousemove 900 600 click 1");
//       EXPECT_TRUE(wait_until([&] { return !her.notices("CLICK").empty(); }));
//   }
//   PERSON_CASES(PersonTopic);
//
// The X server's own programs (xdotool, xwininfo, import, openbox) are Unix
// programs: this Windows test starts them through /bin/sh and waits for a note
// they leave, since Wine gives no process handle for a Unix program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program_fixture.h"

// ---- The X server's programs ----------------------------------------------

// Runs a shell command line on the X server's machine (DISPLAY is this test's)
// and waits for it; its standard output and error.  `ok` (optional) tells
// whether it ended with status 0 within the time.
std::string unix_run(const std::string& command, DWORD milliseconds = 20000, bool* ok = nullptr);
// xdotool with the arguments ("mousemove 10 20 click 1", "key Escape"); true
// when it ended well.  Its events reach the program as a person's do.
bool xdotool(const std::string& arguments);
// Presses the left button at `from`, moves the pointer to `to` in steps of
// about 20 pixels as a hand does, and releases it there.
bool xdotool_drag(POINT from, POINT to);

// ---- What is on the screen -------------------------------------------------

// The root window as X shows it, read pixel by pixel (import -window root).
struct screenshot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows top down, three bytes a pixel
    bool empty() const { return rgb.empty(); }
    COLORREF at(int x, int y) const;  // black outside the picture
    // Writes the picture as a PNG (a Unix path, e.g. "/tmp/shots/drag.png") for a person to look at.
    bool save_png(const std::string& unix_path) const;
};
screenshot screen_shot();
// Gives the desktop a plain colour (the desktop colour Wine paints the root
// window with, and the root window's own background): what lies behind the
// character.  True when the screen shows it.
bool wallpaper(COLORREF colour);
inline bool near_colour(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A window's rectangle in screen pixels as Win32 reports it, and as the X
// server has it (xwininfo of the window's X window; empty when unknown).
RECT win32_rect(HWND window);
RECT x_rect(HWND window);

// Waits until `done` is true, trying every 100 ms; false when the time ran out.
bool wait_until(const std::function<bool()>& done, DWORD milliseconds = 20000);

// ---- A window manager --------------------------------------------------------

// openbox on this test's display for the object's life; stopped (by its process
// id) when it goes.  Windows made meanwhile are managed by it.
struct window_manager {
    window_manager();
    ~window_manager();
    window_manager(const window_manager&) = delete;
    window_manager& operator=(const window_manager&) = delete;
    bool running() const { return pid != 0; }
    long pid = 0;
};

// ---- The program, as a person starts it -----------------------------------

struct person_options {
    std::string character = "corvelle";         // a character of the built program folder ("corvelle", "maple")
    std::string theme = "magician";             // a theme of the built program folder
    std::string language = "english.xml";       // or "japanese.xml"
    std::map<std::string, std::string> config;  // further config.ini keys ("SECTION/KEY" -> value)
};

// One GICP exchange of gicp.log: the request and the reply as written.
struct gicp_exchange {
    std::string request, reply;
};

// mascot.exe started from a temporary program folder with the chosen
// character, theme and language, GICPLOG on and the console shown; its
// mascot window awaited and the character drawn.  Ended through the menu's
// Exit when the object goes (if the case has not ended it).
struct person_session {
    explicit person_session(const person_options& options = {});
    ~person_session();
    person_session(const person_session&) = delete;
    person_session& operator=(const person_session&) = delete;

    program_fixture program;
    std::unique_ptr<running_mascot> host;
    HWND window = nullptr;  // the mascot window

    // The program runs and the character stands drawn in her window, on a
    // desktop of one known colour.
    bool ready() const;
    RECT rect() const { return win32_rect(window); }
    // The exchanges of gicp.log so far, in order.
    std::vector<gicp_exchange> exchanges() const;
    // The data of each notice of a kind ("CLICK", "STROKE") the character
    // engine was sent, in order.
    std::vector<std::string> notices(const std::string& parameter) const;
    // gicp.log and error.log, for a failure's message.
    std::string log() const;
    // A point of the screen where her body is drawn (not see-through), with
    // room around it: in the click area of that label ("HEAD", "FACE"), or
    // outside every click area when the label is empty.  False when none is seen.
    bool body_point(POINT& point, const std::string& area = "") const;
    // The screen point at percentages of the window's width and height.
    POINT at_percent(double x, double y) const;
    // The process has ended within the time.
    bool ended(DWORD milliseconds);

  private:
    COLORREF desk_before;                 // the desktop's colour before the session
    bool desk_shown = false;              // the screen showed the session's desktop colour
    std::vector<std::string> area_lines;  // the character's click areas (model000.txt)
};

// The text between <name> and </name> in text (the first), or "".
std::string xml_element(const std::string& text, const std::string& name);

// ---- Cases run both ways ------------------------------------------------------

// A person-level case runs once on the bare X server and once under openbox;
// the parameter says which.  Under openbox the window manager runs for the case.
enum class desktop { bare, openbox };
class person_case : public ::testing::TestWithParam<desktop> {
  protected:
    void SetUp() override;
    void TearDown() override;
    bool with_window_manager() const { return GetParam() == desktop::openbox; }

  private:
    window_manager* manager = nullptr;
};
std::string desktop_name(const ::testing::TestParamInfo<desktop>& info);
#define PERSON_CASES(suite) \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(desktop::bare, desktop::openbox), desktop_name)
