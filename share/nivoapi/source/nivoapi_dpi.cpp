// Per-monitor DPI through functions looked up at run time (see the header).
#include "nivoapi_dpi.h"

namespace {

// MONITOR_DPI_TYPE of shellscalingapi.h, which older headers lack.
constexpr int monitor_effective_dpi = 0;
// Name of the window property holding a remembered DPI. The number is stored in the property's
// handle value itself, not in any allocation.
constexpr wchar_t dpi_property[] = L"NivoWindowDpi";

using get_dpi_for_window_fn = UINT(WINAPI*)(HWND);
using get_dpi_for_monitor_fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using enable_non_client_fn = BOOL(WINAPI*)(HWND);

// Each pointer stays null when the running system lacks the function, and every caller checks it
// before calling.
struct dpi_functions {
    get_dpi_for_window_fn for_window = nullptr;    // user32, Windows 10 1607
    get_dpi_for_monitor_fn for_monitor = nullptr;  // shcore, Windows 8.1
    enable_non_client_fn non_client = nullptr;     // user32, Windows 10 1607
};

const dpi_functions& functions() {
    // A function-local static is initialized once, on first use, even when several threads arrive
    // together.
    static const dpi_functions loaded = [] {
        dpi_functions f;
        // user32 is already loaded, since this file calls its functions directly, so
        // GetModuleHandleW is enough and adds no reference to release.
        if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
            f.for_window = reinterpret_cast<get_dpi_for_window_fn>(
                reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
            f.non_client = reinterpret_cast<enable_non_client_fn>(
                reinterpret_cast<void*>(GetProcAddress(user, "EnableNonClientDpiScaling")));
        }
        // shcore stays loaded for the life of the process: its function is kept.
        if (HMODULE shcore = LoadLibraryW(L"shcore.dll"))
            f.for_monitor = reinterpret_cast<get_dpi_for_monitor_fn>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        return f;
    }();
    return loaded;
}

int screen_logical_dpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    // A failed GetDC or a zero reading falls back to 96.
    return dpi > 0 ? dpi : dpi_default;
}

}  // namespace

int dpi_of_monitor(HMONITOR monitor) {
    UINT x = 0, y = 0;
    // Only the horizontal value is used. A failed or zero answer falls through to the screen's
    // logical DPI.
    if (monitor && functions().for_monitor &&
        SUCCEEDED(functions().for_monitor(monitor, monitor_effective_dpi, &x, &y)) && x > 0)
        return static_cast<int>(x);
    return screen_logical_dpi();
}

int dpi_of_window(HWND window) {
    if (window) {
        // A child window has the DPI of its top-level window, which is the
        // one WM_DPICHANGED tells.
        auto remembered = reinterpret_cast<INT_PTR>(GetPropW(window, dpi_property));
        // Sources are tried in order: this window's property, then its root window's, then
        // GetDpiForWindow, then the nearest monitor. A value of 0 or less counts as none at each
        // step.
        if (remembered <= 0)
            if (HWND top = GetAncestor(window, GA_ROOT); top && top != window)
                remembered = reinterpret_cast<INT_PTR>(GetPropW(top, dpi_property));
        if (remembered > 0) return static_cast<int>(remembered);
        if (functions().for_window) {
            UINT dpi = functions().for_window(window);
            if (dpi > 0) return static_cast<int>(dpi);
        }
    }
    // The primary monitor always has its top-left corner at (0, 0), so that point finds it.
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return dpi_of_monitor(monitor);
}

// Example: a window at 144 DPI gives 144 / 96 = 1.5.
double dpi_factor_of_window(HWND window) { return dpi_of_window(window) / static_cast<double>(dpi_default); }

int dpi_remember(HWND window, int dpi) {
    if (!window || !IsWindow(window)) return 0;
    // Forgetting reports success even when no property was set.
    if (dpi <= 0) {
        RemovePropW(window, dpi_property);
        return 1;
    }
    return SetPropW(window, dpi_property, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dpi))) ? 1 : 0;
}

void dpi_enable_non_client_scaling(HWND window) {
    if (functions().non_client) functions().non_client(window);
}

// True when either looked-up function exists.
bool dpi_per_monitor_available() { return functions().for_monitor != nullptr || functions().for_window != nullptr; }
