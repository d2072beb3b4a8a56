// The Direct3D 11 backend of the renderer, and the choice between it and the
// software backend.  Windows only; the header itself needs no windows.h.
//
// The GPU draws the same shading as the software renderer (see
// modelkit_render.h) into a multisampled target and reads the resolved frame
// back into the picture that the host presents.  Skinning stays on the CPU:
// the posed mesh is uploaded every frame.
#pragma once

#include <memory>
#include <string>

#include "modelkit_render.h"

namespace modelkit {

// The renderer setting: automatic, the GPU (Direct3D 11) or the software one.
enum class renderer_choice { automatic = 0, gpu = 1, software = 2 };

// What was found out while choosing.
struct renderer_report {
    std::string adapter;  // the Direct3D adapter's description, "" without one
    unsigned vendor = 0, device = 0;
    bool software_device = false;  // the Direct3D device draws on the CPU
    std::string why;               // why the software renderer was chosen, "" otherwise
    bool gpu = false;              // the renderer made is the Direct3D one
};

// A Direct3D 11 renderer on a hardware device, or null (report->why says why).
std::unique_ptr<renderer> make_d3d11_renderer(renderer_report* report = nullptr);

// The renderer a setting asks for.  GPU: Direct3D 11 when a device can be
// made, else the software renderer.  Automatic: as GPU, but the software
// renderer also when the Direct3D device is itself a software one (Microsoft's
// WARP or Basic Render Driver, or Wine drawing through a software OpenGL),
// where our own rasterizer costs less.  Software: the software renderer.
std::unique_ptr<renderer> make_renderer(renderer_choice choice, renderer_report* report = nullptr);

}  // namespace modelkit
