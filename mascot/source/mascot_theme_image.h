// Pictures of themes and characters: PNG through GDI+ into a 32-bit DIB, BMP from file.
#pragma once

#include <windows.h>

// GDI+ for the whole run of the program: the token picture_startup returns
// (0 when GDI+ did not start) is handed back to picture_shutdown.
ULONG_PTR picture_startup();
void picture_shutdown(ULONG_PTR token);
HBITMAP picture_load_png(const char* path);
HBITMAP picture_load_bmp(const char* path);
// folder\name.png, else folder\name.bmp; found is false when neither file exists.
HBITMAP picture_load(const char* folder, const char* name, bool* found);
