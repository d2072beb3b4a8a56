// The application manifest compiled into mascot.exe, read back from the
// executable's resources, and the DPI factor the host's windows scale by.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "nivoapi_dpi.h"

namespace {

std::string manifest_of(const char* executable) {
    HMODULE image = LoadLibraryExA(executable, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return {};
    std::string text;
    // Resource 1 of type RT_MANIFEST is the one the loader applies to a program.
    if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL loaded = LoadResource(image, found);
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (bytes) text.assign(bytes, SizeofResource(image, found));
    }
    FreeLibrary(image);
    return text;
}

// The text of the first element with the given name, or "(missing)".
std::string element_text(const std::string& xml, const std::string& name) {
    std::size_t open = xml.find("<" + name);
    if (open == std::string::npos) return "(missing)";
    std::size_t start = xml.find('>', open);
    std::size_t end = xml.find("</" + name, start);
    if (start == std::string::npos || end == std::string::npos) return "(missing)";
    return xml.substr(start + 1, end - start - 1);
}

}  // namespace

TEST(Manifest, TheProgramDeclaresDpiAwarenessVisualStylesAndItsSystems) {
    std::string manifest = manifest_of(MASCOT_EXE);
    ASSERT_FALSE(manifest.empty()) << "mascot.exe carries no manifest resource";

    // Per-monitor version 2 first, per-monitor version 1 as the fallback of
    // systems that do not know version 2; the older element for Windows 8.1.
    EXPECT_EQ(element_text(manifest, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(element_text(manifest, "dpiAware"), "true/pm");

    struct required {
        const char* what;
        const char* text;
    };
    const required pieces[] = {
        {"common controls 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
        {"no elevation", "level=\"asInvoker\""},
    };
    for (const auto& piece : pieces)
        EXPECT_NE(manifest.find(piece.text), std::string::npos) << piece.what << " missing from the manifest";
}

TEST(DpiFactor, FollowsTheDpiWindowsLastGaveTheWindowElseItsMonitor) {
    HWND window =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    int monitor_dpi = dpi_of_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    EXPECT_GE(monitor_dpi, 96);
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(window), monitor_dpi / 96.0);

    ASSERT_TRUE(dpi_remember(window, 168));
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(window), 1.75);
    ASSERT_TRUE(dpi_remember(window, 0));
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(window), monitor_dpi / 96.0);

    EXPECT_EQ(dpi_of_window(nullptr), dpi_of_monitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
    EXPECT_FALSE(dpi_remember(nullptr, 120));
    DestroyWindow(window);
}
