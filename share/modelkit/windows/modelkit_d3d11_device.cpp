// The Direct3D 11 device and the choice of renderer: whether a device can be
// made, whether it really draws on a GPU, and which renderer a setting gets.
#include "modelkit_d3d11_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "modelkit_render_d3d11.h"

namespace modelkit {

namespace d3d11 {

// Whether this process runs under Wine: its ntdll exports wine_get_version.
bool under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

namespace {

// The OpenGL renderer string of a context on a hidden window ("" when no
// context can be made).  Wine draws Direct3D through OpenGL and reports a
// made-up adapter to DXGI, so this is where it shows whether the drawing
// really happens on a GPU.
std::string opengl_renderer() {
    HMODULE gl = LoadLibraryA("opengl32.dll");
    if (!gl) return {};
    using create_context = HGLRC(WINAPI*)(HDC);
    using make_current = BOOL(WINAPI*)(HDC, HGLRC);
    using delete_context = BOOL(WINAPI*)(HGLRC);
    using get_string = const unsigned char*(WINAPI*)(unsigned);
    auto wgl_create = reinterpret_cast<create_context>(reinterpret_cast<void*>(GetProcAddress(gl, "wglCreateContext")));
    auto wgl_current = reinterpret_cast<make_current>(reinterpret_cast<void*>(GetProcAddress(gl, "wglMakeCurrent")));
    auto wgl_delete = reinterpret_cast<delete_context>(reinterpret_cast<void*>(GetProcAddress(gl, "wglDeleteContext")));
    auto gl_string = reinterpret_cast<get_string>(reinterpret_cast<void*>(GetProcAddress(gl, "glGetString")));
    std::string name;
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HDC dc = window ? GetDC(window) : nullptr;
    if (wgl_create && wgl_current && wgl_delete && gl_string && dc) {
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        int chosen = ChoosePixelFormat(dc, &format);
        if (chosen && SetPixelFormat(dc, chosen, &format)) {
            HGLRC context = wgl_create(dc);
            if (context && wgl_current(dc, context)) {
                constexpr unsigned gl_renderer = 0x1F01;
                if (const unsigned char* text = gl_string(gl_renderer)) name = reinterpret_cast<const char*>(text);
                wgl_current(nullptr, nullptr);
            }
            if (context) wgl_delete(context);
        }
    }
    if (dc) ReleaseDC(window, dc);
    if (window) DestroyWindow(window);
    FreeLibrary(gl);
    return name;
}

bool contains_nocase(std::string text, std::string word) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find(word) != std::string::npos;
}

}  // namespace

// Wine draws Direct3D through OpenGL: whether that OpenGL is a software one.
bool wine_draws_in_software(std::string& how) {
    std::string gl = opengl_renderer();
    if (gl.empty()) {
        how = "under Wine without an OpenGL renderer";
        return true;
    }
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "gdi generic"})
        if (contains_nocase(gl, name)) {
            how = "under Wine on the software OpenGL renderer " + gl;
            return true;
        }
    return false;
}

// Whether the device draws on the CPU, and how that was seen.
bool software_device(const device_set& set, std::string& how) {
    if (set.have_adapter) {
        if (set.adapter.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) {
            how = "the adapter is flagged as software";
            return true;
        }
        // Microsoft's vendor number: WARP and the Basic Render Driver.
        if (set.adapter.VendorId == 0x1414) {
            how = "the adapter is Microsoft's software adapter";
            return true;
        }
    }
    return under_wine() && wine_draws_in_software(how);
}

std::string narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

bool make_device(device_set& set, std::string& why) {
    set.d3d11 = LoadLibraryA("d3d11.dll");
    set.compiler = LoadLibraryA("d3dcompiler_47.dll");
    if (!set.d3d11 || !set.compiler) {
        why = set.d3d11 ? "d3dcompiler_47.dll is missing" : "d3d11.dll is missing";
        return false;
    }
    auto create = reinterpret_cast<create_device_function>(
        reinterpret_cast<void*>(GetProcAddress(set.d3d11, "D3D11CreateDevice")));
    set.compile =
        reinterpret_cast<compile_function>(reinterpret_cast<void*>(GetProcAddress(set.compiler, "D3DCompile")));
    if (!create || !set.compile) {
        why = "Direct3D 11 entry points are missing";
        return false;
    }
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    HRESULT hr =
        create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
               static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, set.device.put(), nullptr, set.context.put());
    if (FAILED(hr) || !set.device) {
        char text[64];
        std::snprintf(text, sizeof text, "no Direct3D 11 hardware device (0x%08lx)", static_cast<unsigned long>(hr));
        why = text;
        return false;
    }
    com<IDXGIDevice> dxgi;
    com<IDXGIAdapter> adapter;
    com<IDXGIAdapter1> adapter1;
    if (SUCCEEDED(set.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgi.put()))) &&
        SUCCEEDED(dxgi->GetAdapter(adapter.put())) &&
        SUCCEEDED(adapter->QueryInterface(__uuidof(IDXGIAdapter1), reinterpret_cast<void**>(adapter1.put()))) &&
        SUCCEEDED(adapter1->GetDesc1(&set.adapter)))
        set.have_adapter = true;
    return true;
}

}  // namespace d3d11

std::unique_ptr<renderer> make_renderer(renderer_choice choice, renderer_report* report) {
    renderer_report local;
    renderer_report& r = report ? *report : local;
    r = {};
    if (choice == renderer_choice::software) {
        r.why = "the setting asks for the software renderer";
        return make_software_renderer();
    }
    // Under Wine the OpenGL renderer alone tells a software device; looking
    // first spares making a Direct3D device only to drop it.
    if (choice == renderer_choice::automatic && d3d11::under_wine()) {
        std::string how;
        if (d3d11::wine_draws_in_software(how)) {
            r.software_device = true;
            r.why = "the Direct3D device draws in software (" + how + ")";
            return make_software_renderer();
        }
    }
    std::unique_ptr<renderer> gpu = make_d3d11_renderer(&r);
    if (gpu && choice == renderer_choice::automatic && r.software_device) {
        gpu.reset();
        r.gpu = false;
        r.why = "the Direct3D device draws in software (" + r.why + ")";
    }
    if (gpu) {
        r.why.clear();
        return gpu;
    }
    r.gpu = false;
    return make_software_renderer();
}

}  // namespace modelkit
