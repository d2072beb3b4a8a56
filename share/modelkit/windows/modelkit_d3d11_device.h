// The Direct3D 11 device behind the GPU renderer: its libraries loaded at
// run time, the device made, and what can be found out about where it draws
// (the adapter's flags and vendor; under Wine, the OpenGL renderer that Wine
// draws Direct3D through).  Internal to the Direct3D renderer and the choice
// of renderer (modelkit_d3d11_device.cpp); Windows only.
#pragma once

#include <windows.h>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi.h>

#include <string>

namespace modelkit::d3d11 {

// An owning COM pointer.
template <class T>
class com {
public:
    com() = default;
    com(const com&) = delete;
    com& operator=(const com&) = delete;
    com(com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    com& operator=(com&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~com() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

using create_device_function = decltype(&D3D11CreateDevice);
using compile_function = decltype(&D3DCompile);

// The Direct3D device and what it says about itself.
struct device_set {
    HMODULE d3d11 = nullptr, compiler = nullptr;
    com<ID3D11Device> device;
    com<ID3D11DeviceContext> context;
    compile_function compile = nullptr;
    DXGI_ADAPTER_DESC1 adapter{};
    bool have_adapter = false;
};

// Loads d3d11.dll and d3dcompiler_47.dll and makes a hardware device; false
// with why it could not.  The libraries stay loaded in set, also on failure.
bool make_device(device_set& set, std::string& why);

// Whether the device draws on the CPU, and how that was seen.
bool software_device(const device_set& set, std::string& how);

// Whether this process runs under Wine.
bool under_wine();

// Wine draws Direct3D through OpenGL: whether that OpenGL is a software one.
bool wine_draws_in_software(std::string& how);

// UTF-16 to UTF-8, for the adapter's description.
std::string narrow(const wchar_t* text);

}  // namespace modelkit::d3d11
