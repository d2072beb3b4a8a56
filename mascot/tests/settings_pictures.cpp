// Pictures of every settings page and of the engine's sheet in English and in
// Japanese for the documentation: opens the real dialog in this process over a
// temporary program folder (two characters, two themes, a test option) and
// saves each page as a PNG file, the dialog's client area at the size users
// get.  Run by scripts/settings_screenshots.sh.
//
//     settings_pictures.exe <output folder>
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mascot_character.h"
#include "mascot_control_character.h"
#include "mascot_control_option.h"
#include "mascot_data_language.h"
#include "mascot_document_theme.h"
#include "mascot_export.h"
#include "mascot_sheet.h"
#include "program_fixture.h"

namespace {

struct picture_run {
    mascot_system* system;
    std::wstring folder;
    int saved = 0;
};
picture_run* running = nullptr;

bool png_encoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (!size) return false;
    std::vector<char> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// The window's client area: what users see of it on a desktop without a
// window manager (which draws no frame), and inside the frame with one.
void save_window(HWND window, const std::wstring& path) {
    RECT r;
    GetClientRect(window, &r);
    // MapWindowPoints with a count of two converts the left-top and right-bottom corners of the
    // RECT together, turning client coordinates into screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // CAPTUREBLT includes layered windows in the copy, so the picture shows what is actually on
    // the screen.
    BitBlt(memory, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    // The bitmap is taken back out of the memory DC before GetDIBits, which requires a bitmap that
    // is not selected into any DC.
    SelectObject(memory, old);
    // The screen's pixels as 32-bit rows, saved without an alpha channel
    // (the screen leaves it 0, which would make the picture transparent).
    int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows top-down, matching the first-row-at-top layout GDI+ reads
    // from the buffer with a positive stride.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel and no padding, since 32-bit rows are always DWORD-aligned; a 600 by
    // 400 client area gives 960000 bytes.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    CLSID png;
    if (png_encoder(&png)) {
        // PixelFormat32bppRGB ignores the fourth byte, which drops the zero alpha. The Bitmap
        // wraps the vector's memory rather than copying it, so the vector has to outlive it, which
        // the inner scope guarantees.
        Gdiplus::Bitmap picture(width, height, width * 4, PixelFormat32bppRGB, pixels.data());
        // Only successful saves are counted; main's exit code depends on this count.
        if (picture.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok) ++running->saved;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Runs this thread's messages for about the given time, in 10 ms rounds (400 gives 40 rounds). The
// rounds are counted, not the clock, so time spent handling messages adds to the wait. This is
// needed because the callbacks run inside a modal loop that does not turn while they are
// executing.
void pump(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 10) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// Walks the tree in display order and takes a picture of every entry that has no children. The
// number counts every entry, groups included, so file names keep the tree position: the first
// group, 0, gets no file, and the page after it becomes 01.
void shoot_all(HWND dialog, const wchar_t* language) {
    HWND tree = GetDlgItem(dialog, 1001);
    int number = 0;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item; ++number) {
        // An entry with no child is treated as a page; groups are skipped.
        bool page = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) == 0;
        if (page) {
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            // Gives the selection change time to swap the page and repaint it before the capture.
            pump(400);
            wchar_t name[64];
            // The name starts with a backslash because it is appended directly to the folder.
            std::swprintf(name, 64, L"\\settings-%ls-%02d.png", language, number);
            save_window(dialog, running->folder + name);
        }
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
    }
}

// Looks for the first visible dialog-class window on this thread that returns a tab control for
// PSM_GETTABCONTROL, i.e. a property sheet. Returns null when none is found; returning FALSE from
// the callback ends the enumeration at the first match.
HWND engine_sheet() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM l) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (!IsWindowVisible(window) || std::wcscmp(name, L"#32770") != 0 ||
                !SendMessageW(window, PSM_GETTABCONTROL, 0, 0))
                return TRUE;
            *reinterpret_cast<HWND*>(l) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Carries the language tag to shoot_engine, because a timer callback receives no argument of its
// own.
const wchar_t* engine_language = L"en";

// Runs inside the sheet's modal loop. The timer is set just before the blocking configuration
// call, so by the time it fires the sheet is up. It is killed first so it fires only once. Three
// pages are pictured, named 1 to 3. Cancel then closes the sheet so the configuration call
// returns.
void CALLBACK shoot_engine(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND sheet = engine_sheet();
    if (!sheet) return;
    SetForegroundWindow(sheet);
    for (int page = 0; page < 3; ++page) {
        SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        pump(400);
        wchar_t name[64];
        std::swprintf(name, 64, L"\\engine-%ls-%d.png", engine_language, page + 1);
        save_window(sheet, running->folder + name);
    }
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

// The engine's own sheet, opened from the settings as the current
// character's card does.
void shoot_engine_sheet(HWND dialog, const wchar_t* language, WORD language_id) {
    using configuration_entry = int (*)(HWND, WORD);
    // The engine library's exported "configuration" entry is called as int(HWND, WORD); when it is
    // not found, no engine pictures are taken for that language.
    auto entry = reinterpret_cast<configuration_entry>(
        reinterpret_cast<void*>(GetProcAddress(running->system->engine, "configuration")));
    if (!entry) {
        std::fprintf(stderr, "the engine's sheet could not be opened\n");
        return;
    }
    engine_language = language;
    // A thread timer with no window is dispatched by any message loop on the thread, so it fires
    // from inside the sheet's loop while entry blocks.
    SetTimer(nullptr, 0, 500, shoot_engine);
    entry(dialog, language_id);
}

// Fired by main's timer from inside the settings dialog's modal loop. Every picture is taken from
// here in order: English pages, English engine sheet, switch to Japanese, Japanese pages, Japanese
// engine sheet. EndDialog then lets settings_open return in main.
void CALLBACK shoot(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = running->system->settings_window;
    if (!dialog) return;
    // A modal dialog shows itself once its loop first goes idle; the
    // pictures must not depend on when that is.
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetForegroundWindow(dialog);
    pump(300);
    shoot_all(dialog, L"en");
    shoot_engine_sheet(dialog, L"en", 1033);
    // The system's language name and the loaded strings are both replaced before the dialog is
    // told to relabel itself with the apply-language command.
    std::strcpy(running->system->language, "japanese.xml");
    language_load("japanese.xml", running->system);
    SendMessageW(dialog, WM_COMMAND, settings_command_apply_language, 0);
    shoot_all(dialog, L"ja");
    shoot_engine_sheet(dialog, L"ja", 1041);
    EndDialog(dialog, IDOK);
}

}  // namespace

int main() {
    int argc = 0;
    // The arguments come from CommandLineToArgvW as wide strings. Too few arguments or a parse
    // failure exit with code 2.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        std::fprintf(stderr, "usage: settings_pictures <output folder>\n");
        return 2;
    }
    // Common controls and GDI+ are started before the dialog or any save uses them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    // The fixture's temporary program folder is what the dialog lists: two themes and two
    // characters.
    program_fixture program;
    program.write_theme("magician");
    program.write_theme("meadow");
    program.write_character("corvelle");
    program.write_character("maple");
    // Value-initialised so every field left unset here is zero; the values that are set are the
    // ones the pages show in the pictures.
    mascot_system system{};
    system.tweet_countdown = -1;
    system.sheet_x = -1;
    system.translate = 255;
    system.antialiasing_size = 3;
    system.antialiasing_quality = 2;
    system.dm_time = system.sm_time = system.em_time = 2;
    system.talk = system.healthcare = system.back_greeting = system.cpu = system.memory = 1;
    system.talk_frequency = system.talk_difference = system.healthcare_frequency = system.stroke = 1;
    system.cpu_quality = system.memory_quality = 1;
    system.topmost = system.talk_window_on = system.text_clear = 1;
    system.font_size = 10;
    system.text_color = RGB(0, 255, 0);
    system.status_window_on = 1;
    system.instance = GetModuleHandleW(nullptr);
    std::strcpy(system.program_folder, program.folder.c_str());
    std::strcpy(system.language, "english.xml");
    std::strcpy(system.character, "corvelle");
    std::strcpy(system.theme_name, "magician");
    std::strcpy(system.font_name, "MS Shell Dlg");
    // Attached before the language and engine are loaded, and detached only after the engine is
    // closed, in the reverse order.
    mascot_export_attach(&system);
    language_load("english.xml", &system);
    std::filesystem::create_directories(argv[1]);
    // A failed engine load is only reported; the settings pages are still pictured.
    if (!control_character(control_open, &system)) std::fprintf(stderr, "the engine could not be loaded\n");
    picture_run run{&system, argv[1], 0};
    running = &run;
    // The timer must be set before settings_open, which blocks in its modal loop; shoot fires from
    // that loop after 500 ms.
    SetTimer(nullptr, 0, 500, shoot);
    settings_open(nullptr, 1, &system);
    // Cleared once the dialog has returned, so nothing reaches the run after this frame is gone.
    running = nullptr;
    control_character(control_close, &system);
    mascot_export_attach(nullptr);
    Gdiplus::GdiplusShutdown(token);
    std::fprintf(stderr, "%d pictures saved\n", run.saved);
    // Exit code 0 if at least one picture was saved, 1 if none were.
    return run.saved > 0 ? 0 : 1;
}
