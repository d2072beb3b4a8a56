// Drawing posed models into a 32-bit BGRA image.
//
// The renderer is an interface so that a GPU backend can be added beside the
// software one without touching the rest of the kit.  Shading is the one model
// authors expect: diffuse and ambient under the default light (direction
// (-0.5, -1, 0.5), grey 154/255), toon ramp lookup, sphere maps (multiply and
// add), specular, texture and material alpha blended in material order, back
// faces culled unless a material is double-sided.  Outlines are not drawn.
//
// Every pixel that no triangle covers keeps exactly the clear colour, at any
// sample count: the host's colour key relies on it.  A pixel's alpha is the
// share of it that the model covers: 0 where nothing is drawn, 255 where the
// model covers it wholly, between on the anti-aliased edge (whose colour is
// the model's mixed with the clear colour in that share).  So the host can
// take the model's own colour off the edge (the clear colour's darkness
// taken out) for a see-through window of any kind.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modelkit_image.h"
#include "modelkit_model_data.h"
#include "modelkit_skin.h"

namespace modelkit {

struct colour {
    std::uint8_t r = 1, g = 1, b = 1;
};

// Top-down rows of 0xAARRGGBB words (bytes B, G, R, A in memory).
struct bgra_image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline std::uint32_t pack_bgra(colour c, std::uint8_t a = 255) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

// A rectangle of pixels, x0 and y0 inside, x1 and y1 just past it.
struct pixel_rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct camera {
    vec3 position{0, 10, -22};
    vec3 target{0, 10, 0};
    float near_plane = 0.1f, far_plane = 250.0f;
    float field_of_view = 60.0f * pi / 180.0f;  // vertical
};

// What a draw needs of one model: its data, the skinned mesh of this frame,
// its decoded textures (index as in model.textures; empty pictures are
// missing ones) and where it stands.
struct draw_model {
    const model_data* data = nullptr;
    const skinned_mesh* mesh = nullptr;
    const std::vector<const image*>* textures = nullptr;
    vec3 position;
    vec3 rotation;  // radians about x, y, z
};

class renderer {
public:
    virtual ~renderer() = default;
    // A drawing surface of the given size with 1, 2, 4, 8 or 16 samples per pixel.
    virtual bool resize(int width, int height, int samples) = 0;
    virtual void clear(colour c) = 0;
    virtual void draw(const draw_model& model, const camera& view) = 0;
    // The resolved picture of everything drawn since the last clear.
    virtual const bgra_image& resolve() = 0;
    // The pixels the last resolve() may have changed against the picture
    // before it: only these need presenting again.
    virtual pixel_rect changed_area() const = 0;
    // The model's data and pictures are about to be freed: let go of whatever
    // was kept for them (its memory may hold another model next).
    virtual void release_model(const model_data& model) { (void)model; }
    // From now on a frame of one model draws again only where it moved since
    // the last, within a quarter of a pixel (see modelkit_redraw.h); off by
    // default, so that every frame is drawn whole.  A renderer that draws
    // whole frames cheaply may ignore it.
    virtual void redraw_only_what_moves(bool on) { (void)on; }
    // How the model's textures are filtered (see texture_quality below), from
    // the next draw on.
    virtual void set_texture_quality(int quality) { (void)quality; }
};

// The anti-aliasing quality setting: how the model's own textures are
// filtered, while the samples per pixel smooth the edges.
//   0: texel by texel (nearest), sharp and blocky;
//   1: smoothed between texels, always from the full-size picture;
//   2, 3: smoothed, and a surface drawn smaller than its texture reads a
//      halved copy of it (the software renderer; the Direct3D one draws 1, 2
//      and 3 alike).  2 is the default.
// Other values count as 2.
constexpr int default_texture_quality = 2;
inline int texture_quality(int setting) { return setting >= 0 && setting <= 3 ? setting : default_texture_quality; }

std::unique_ptr<renderer> make_software_renderer();

// The view and projection every renderer uses: left-handed, the camera's up
// +y, depth 0 at the near plane and 1 at the far plane.
mat4 look_at(vec3 eye, vec3 target);
mat4 perspective(const camera& view, int width, int height);

// Anti-aliasing samples for a setting value (1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8, 5 -> 16, else 4).
int samples_for_setting(int setting);

}  // namespace modelkit
