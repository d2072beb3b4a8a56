// Redrawing only what moved.  A desktop character spends most of its day
// breathing, blinking or moving one arm: from one frame to the next most of
// the picture stays as it was.  The software renderer remembers where every
// vertex was when it last drew it, and a new frame draws again only the tiles
// that a triangle with a moved vertex touches, where it was or where it is now.
// Every other tile keeps its samples from the frames before.
//
// A vertex counts as moved once it lies a quarter of a pixel or more from
// where it was last drawn (or its normal or UV changed by a like amount): a
// drift below that never shows through four samples a pixel, and as the
// reference is where it was last drawn, slow movements still arrive, a
// quarter pixel at a time.  Anything else the picture depends on (camera,
// placement, materials, textures, clear colour, model) is compared exactly;
// when it differs, or a moved triangle needs clipping, the frame is drawn whole.
//
// Portable, no windows.h; one memory per renderer, used by its drawing thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modelkit_image.h"
#include "modelkit_math.h"
#include "modelkit_skin.h"

namespace modelkit {

inline constexpr float redraw_pixel_tolerance = 0.25f;
inline constexpr float redraw_normal_tolerance = 1.0f / 128;
inline constexpr float redraw_uv_tolerance = 1.0f / 4096;

// Where a vertex lands on the picture and what its shading reads of it.
struct redraw_point {
    float x = 0, y = 0;  // pixels
    vec3 normal;         // the skinned normal, before placement
    vec2 uv;
    bool drawable = false;  // in front of the eye and drawn without clipping
};

// Everything besides the vertices that a picture is drawn from.
struct redraw_key {
    const void* model = nullptr;
    std::size_t vertex_count = 0, index_count = 0;
    mat4 world_view_projection, view;
    vec3 eye;
    std::uint32_t clear_value = 0;
    std::vector<material_values> materials;
    std::vector<const image*> textures;
};
bool same_key(const redraw_key& a, const redraw_key& b);

// The picture's tiles: tile_size pixels square, tiles_x by tiles_y of them.
struct tile_grid {
    int tile_size = 32, tiles_x = 0, tiles_y = 0;
};

class redraw_memory {
public:
    // A picture drawn whole from key and points.
    void remember(redraw_key key, const std::vector<redraw_point>& points);
    void forget() { remembered_ = false; }
    bool remembers() const { return remembered_; }

    // For a frame to be drawn from key and points (the triangles as indices,
    // index_count of them): true when drawing the tiles flagged in tiles (one
    // per tile of grid, resized and set here) over the remembered picture
    // gives the new one.  The moved vertices are remembered as now.  False
    // when the frame must be drawn whole: nothing is remembered, the key
    // differs, or a moved triangle needs clipping; the memory is then left as
    // it was.
    bool moved_tiles(const redraw_key& key, const std::vector<redraw_point>& points, const std::uint32_t* indices,
                     std::size_t index_count, const tile_grid& grid, std::vector<std::uint8_t>& tiles);

private:
    template <class Visit>
    bool each_triangle(const std::vector<redraw_point>& points, const std::uint32_t* indices, std::size_t index_count,
                       const Visit& visit) const;
    bool flag_moved_triangles(const std::vector<redraw_point>& points, const std::uint32_t* indices,
                              std::size_t index_count, const tile_grid& grid, std::vector<std::uint8_t>& tiles) const;
    void remember_redrawn_vertices(const std::vector<redraw_point>& points, const std::uint32_t* indices,
                                   std::size_t index_count, const tile_grid& grid,
                                   const std::vector<std::uint8_t>& tiles);

    bool remembered_ = false;
    redraw_key key_;
    std::vector<redraw_point> points_;  // where each vertex was last drawn
    std::vector<std::uint8_t> moved_;   // per vertex, this frame (kept for its memory)
};

}  // namespace modelkit
