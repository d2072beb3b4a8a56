// The titles of the running host's windows, as the system (and through it the
// X server, the task switchers, screen readers) reads them: 8-bit text handed
// to a window that keeps UTF-16 read "Nivo Mascot" as "楎潶䴠獡潣t".
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "program_fixture.h"

namespace {

struct process_windows {
    DWORD process;
    std::map<std::wstring, std::wstring> titles;  // class -> title
};

BOOL CALLBACK note_window(HWND window, LPARAM l) {
    auto* found = reinterpret_cast<process_windows*>(l);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != found->process) return TRUE;
    wchar_t name[128] = {}, title[256] = {};
    GetClassNameW(window, name, 128);
    // WM_GETTEXT itself would be answered by the window's procedure; the
    // system's own copy is what everyone else reads.
    InternalGetWindowText(window, title, 256);
    found->titles[name] = title;
    return TRUE;
}

}  // namespace

TEST(WindowTitles, TheHostsWindowsReadAsWritten) {
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    program.write_config(test_settings({{"STATUS/CONTROLWINDOW", "1"}}));
    running_mascot host(program);
    ASSERT_NE(host.window, nullptr);
    process_windows found{host.process.dwProcessId, {}};
    EnumWindows(note_window, reinterpret_cast<LPARAM>(&found));
    const struct {
        const wchar_t* window_class;
        const wchar_t* title;
    } expected[] = {
        {L"NivoMascotSystem", L"Nivo Mascot"},
        {L"TalkWindowClass", L""},
        {L"ControlWindowClass", L""},
        {L"ListWindowClass", L""},
    };
    for (const auto& e : expected) {
        auto it = found.titles.find(e.window_class);
        ASSERT_NE(it, found.titles.end()) << "no window of the class";
        EXPECT_EQ(it->second, e.title) << "the title of a window of class "
                                       << std::string(e.window_class, e.window_class + wcslen(e.window_class));
    }
    EXPECT_TRUE(host.exit());
}
