// Dots per inch of windows and monitors, for a per-monitor DPI-aware program.
//
// The program is built for Windows 7, so the per-monitor functions of later
// systems (GetDpiForWindow, GetDpiForMonitor, AdjustWindowRectExForDpi,
// EnableNonClientDpiScaling) are looked up by name once and used when they
// exist; older systems fall back to the screen's logical DPI.
//
// A window's DPI is what Windows last told it (or, for a child window, its
// top-level window) with WM_DPICHANGED, remembered by dpi_remember; otherwise
// what GetDpiForWindow says, otherwise the effective DPI of the monitor
// nearest to it.  Threads: the looked-up function pointers are set once on
// first use; every other call works on the window or monitor it is given.
#pragma once

#include <windows.h>

inline constexpr int dpi_default = 96;

// The effective DPI of a monitor (MDT_EFFECTIVE_DPI), or the screen's logical
// DPI where the system cannot say per monitor.
int dpi_of_monitor(HMONITOR monitor);
// The window's DPI: the one remembered from WM_DPICHANGED, else the system's
// answer for the window or its nearest monitor; without a window, the primary
// monitor's.
int dpi_of_window(HWND window);
// dpi_of_window / 96: the factor by which sizes meant for 96 DPI are scaled.
double dpi_factor_of_window(HWND window);
// Remembers the DPI a window was given (the low word of WM_DPICHANGED's
// wParam); 0 forgets it (do so by WM_NCDESTROY).  Returns nonzero on success.
int dpi_remember(HWND window, int dpi);
// Asks the system to scale the non-client area of a window with a frame
// (call from WM_NCCREATE; needed only under per-monitor version 1).
void dpi_enable_non_client_scaling(HWND window);
// True when the running system offers per-monitor DPI (Windows 8.1 and later).
bool dpi_per_monitor_available();
