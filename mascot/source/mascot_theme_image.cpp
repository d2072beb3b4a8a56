/*
 * Loads theme and character pictures. A PNG is decoded by GDI+ and copied into a 32-bit DIB made
 * by show_create_dib; a BMP is loaded as a DIB section by LoadImageA. picture_load tries
 * folder\name.png before folder\name.bmp. A PNG can be loaded only between picture_startup and
 * picture_shutdown.
 */
#include "mascot_theme_image.h"

#include <algorithm>
#include <cstring>

#include <objidl.h>
#include <gdiplus.h>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_show.h"
#include "nivoapi_string.h"

ULONG_PTR picture_startup() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok ? token : 0;
}

void picture_shutdown(ULONG_PTR token) {
    if (token) Gdiplus::GdiplusShutdown(token);
}

HBITMAP picture_load_png(const char* path) {
    wchar_t wide[MAX_PATH];
    // A path that does not widen into MAX_PATH wide characters gives no picture.
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return nullptr;
    HBITMAP result = nullptr;
    {
        Gdiplus::Bitmap picture(wide);
        if (picture.GetLastStatus() != Gdiplus::Ok) return nullptr;
        int width = static_cast<int>(picture.GetWidth()), height = static_cast<int>(picture.GetHeight());
        Gdiplus::Rect all(0, 0, width, height);
        Gdiplus::BitmapData data{};
        if (width <= 0 || height <= 0 ||
            picture.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
            return nullptr;
        void* bits = nullptr;
        result = show_create_dib(width, height, &bits);
        // Rows are copied one at a time because the locked Stride can differ from the DIB's packed
        // rows of width * 4 bytes (40 bytes for a 10-pixel row).
        if (result && bits) {
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<unsigned char*>(bits) + static_cast<std::size_t>(y) * width * 4,
                            static_cast<unsigned char*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                            static_cast<std::size_t>(width) * 4);
        }
        picture.UnlockBits(&data);
    }
    return result;
}

HBITMAP picture_load_bmp(const char* path) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

HBITMAP picture_load(const char* folder, const char* name, bool* found) {
    char path[260];
    *found = false;
    // found turns true as soon as a file exists, even if loading it then fails, so a broken PNG is
    // not followed by a try of the BMP.
    if (string_format_fit(path, sizeof path, "%s\\%s.png", folder, name) && file_exists(path)) {
        *found = true;
        return picture_load_png(path);
    }
    if (string_format_fit(path, sizeof path, "%s\\%s.bmp", folder, name) && file_exists(path)) {
        *found = true;
        return picture_load_bmp(path);
    }
    return nullptr;
}
