// The yardstick for the mascot's processor use: the least a program can do to
// show an 800 x 600 colour-keyed layered window at 60 frames a second the way
// the mascot presents its frames.  Every 16 ms a timer invalidates the window;
// WM_PAINT clears a frame buffer to the key colour, fills a square that moves
// (so something changes on screen), copies the buffer into a DIB section and
// blits it to the window.  Nothing is rendered beyond that.
//
// Built by scripts/cpu_share.sh; not part of the program.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 800, height = 600;
constexpr std::uint32_t key = 0x00010101;  // RGB(1, 1, 1) as a BGRA pixel

std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
HBITMAP surface;
void* surface_bits;
unsigned long frames;

void draw_frame() {
    std::fill(frame.begin(), frame.end(), key);
    int left = static_cast<int>(frames % (width - 200));
    for (int y = 200; y < 400; ++y)
        for (int x = left; x < left + 200; ++x) frame[static_cast<std::size_t>(y) * width + x] = 0x00FF8020;
    ++frames;
}

void present(HDC dc) {
    std::memcpy(surface_bits, frame.data(), frame.size() * 4);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, surface);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_TIMER: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        draw_frame();
        present(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hbrBackground = CreateSolidBrush(RGB(1, 1, 1));
    wc.lpszClassName = L"NivoLayeredBaseline";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, L"baseline",
                                  WS_POPUP, 100, 100, width, height, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    SetLayeredWindowAttributes(window, RGB(1, 1, 1), 255, LWA_COLORKEY | LWA_ALPHA);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like the mascot's frame
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &surface_bits, nullptr, 0);
    if (!surface) return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, 1, 16, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
