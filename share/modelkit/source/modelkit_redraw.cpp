#include "modelkit_redraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace modelkit {

namespace {

// Bit for bit, so that a NaN compares equal to itself and the frame is not
// drawn whole for ever; material values are plain floats without padding.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_materials(const std::vector<material_values>& a, const std::vector<material_values>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

bool moved(const redraw_point& was, const redraw_point& now) {
    if (was.drawable != now.drawable) return true;
    // Written so that a NaN anywhere counts as moved.
    auto within = [](float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; };
    return !(within(was.x, now.x, redraw_pixel_tolerance) && within(was.y, now.y, redraw_pixel_tolerance) &&
             within(was.normal.x, now.normal.x, redraw_normal_tolerance) &&
             within(was.normal.y, now.normal.y, redraw_normal_tolerance) &&
             within(was.normal.z, now.normal.z, redraw_normal_tolerance) &&
             within(was.uv.x, now.uv.x, redraw_uv_tolerance) && within(was.uv.y, now.uv.y, redraw_uv_tolerance));
}

// The row or column of tiles a finite pixel coordinate falls in (negative left of or above the picture).
int tile_of(float pixel, const tile_grid& grid) {
    return static_cast<int>(std::floor(pixel / static_cast<float>(grid.tile_size)));
}

// The tiles a triangle may show in: around where it was remembered and where
// it is now, widened by a pixel, as it may have been drawn up to the
// tolerance away from where it was remembered and its samples reach into the
// pixels around its edges.  False when a corner needs clipping (or is broken).
struct tile_span {
    int tx0, ty0, tx1, ty1;  // inclusive; empty when tx0 > tx1 or ty0 > ty1
};
bool span_of(const redraw_point* const was[3], const redraw_point* const now[3], const tile_grid& grid,
             tile_span& span) {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const redraw_point* const* corners : {was, now})
        for (int k = 0; k < 3; ++k) {
            const redraw_point& p = *corners[k];
            if (!p.drawable || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    span = {std::max(0, tile_of(x0 - 1, grid)), std::max(0, tile_of(y0 - 1, grid)),
            std::min(grid.tiles_x - 1, tile_of(x1 + 1, grid)), std::min(grid.tiles_y - 1, tile_of(y1 + 1, grid))};
    return true;
}

}  // namespace

bool same_key(const redraw_key& a, const redraw_key& b) {
    return a.model == b.model && a.vertex_count == b.vertex_count && a.index_count == b.index_count &&
           same_bits(a.world_view_projection, b.world_view_projection) && same_bits(a.view, b.view) &&
           same_bits(a.eye, b.eye) && a.clear_value == b.clear_value && same_materials(a.materials, b.materials) &&
           a.textures == b.textures;
}

void redraw_memory::remember(redraw_key key, const std::vector<redraw_point>& points) {
    key_ = std::move(key);
    points_ = points;
    remembered_ = true;
}

bool redraw_memory::moved_tiles(const redraw_key& key, const std::vector<redraw_point>& points,
                                const std::uint32_t* indices, std::size_t index_count, const tile_grid& grid,
                                std::vector<std::uint8_t>& tiles) {
    if (!remembered_ || !same_key(key, key_) || points.size() != points_.size()) return false;
    moved_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) moved_[i] = moved(points_[i], points[i]) ? 1 : 0;
    tiles.assign(static_cast<std::size_t>(grid.tiles_x) * grid.tiles_y, 0);
    if (!flag_moved_triangles(points, indices, index_count, grid, tiles)) return false;
    if (std::find(tiles.begin(), tiles.end(), 1) == tiles.end()) return true;
    remember_redrawn_vertices(points, indices, index_count, grid, tiles);
    return true;
}

template <class Visit>
bool redraw_memory::each_triangle(const std::vector<redraw_point>& points, const std::uint32_t* indices,
                                  std::size_t index_count, const Visit& visit) const {
    for (std::size_t t = 0; t + 2 < index_count; t += 3) {
        const std::uint32_t* corner = indices + t;
        if (corner[0] >= points.size() || corner[1] >= points.size() || corner[2] >= points.size()) continue;
        const redraw_point* was[3] = {&points_[corner[0]], &points_[corner[1]], &points_[corner[2]]};
        const redraw_point* now[3] = {&points[corner[0]], &points[corner[1]], &points[corner[2]]};
        if (!visit(corner, was, now)) return false;
    }
    return true;
}

bool redraw_memory::flag_moved_triangles(const std::vector<redraw_point>& points, const std::uint32_t* indices,
                                         std::size_t index_count, const tile_grid& grid,
                                         std::vector<std::uint8_t>& tiles) const {
    return each_triangle(points, indices, index_count, [&](const std::uint32_t* corner, auto& was, auto& now) {
        if (!moved_[corner[0]] && !moved_[corner[1]] && !moved_[corner[2]]) return true;
        tile_span span;
        if (!span_of(was, now, grid, span)) return false;
        for (int ty = span.ty0; ty <= span.ty1; ++ty)
            for (int tx = span.tx0; tx <= span.tx1; ++tx) tiles[static_cast<std::size_t>(ty * grid.tiles_x + tx)] = 1;
        return true;
    });
}

// A vertex whose every triangle lies in redrawn tiles is drawn where it is
// now wherever it shows: from now on it is measured from there, so slow
// drifts of the vertices around a moving part do not pile up and draw ever
// more of the picture.  The moved vertices are among them.
void redraw_memory::remember_redrawn_vertices(const std::vector<redraw_point>& points, const std::uint32_t* indices,
                                              std::size_t index_count, const tile_grid& grid,
                                              const std::vector<std::uint8_t>& tiles) {
    for (auto& m : moved_) m = m ? 2 : 1;  // 2: moved, 1: drawn again unless a triangle says otherwise
    auto flagged_at = [&](const redraw_point& p) {
        if (!p.drawable || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        int tx = tile_of(p.x, grid), ty = tile_of(p.y, grid);
        return tx >= 0 && ty >= 0 && tx < grid.tiles_x && ty < grid.tiles_y &&
               tiles[static_cast<std::size_t>(ty * grid.tiles_x + tx)] != 0;
    };
    each_triangle(points, indices, index_count, [&](const std::uint32_t* corner, auto& was, auto& now) {
        // Most triangles have a corner in a tile kept as it was; only the
        // others need their whole span looked at.
        tile_span span;
        bool redrawn =
            flagged_at(*now[0]) && flagged_at(*now[1]) && flagged_at(*now[2]) && span_of(was, now, grid, span);
        for (int ty = span.ty0; ty <= span.ty1 && redrawn; ++ty)
            for (int tx = span.tx0; tx <= span.tx1 && redrawn; ++tx)
                redrawn = tiles[static_cast<std::size_t>(ty * grid.tiles_x + tx)] != 0;
        if (!redrawn)
            for (int k = 0; k < 3; ++k)
                if (moved_[corner[k]] == 1) moved_[corner[k]] = 0;
        return true;
    });
    for (std::size_t i = 0; i < points.size(); ++i)
        if (moved_[i]) points_[i] = points[i];
}

}  // namespace modelkit
