// The software backend of the renderer: a multisampling triangle rasterizer.
//
// Each pixel has n depth and colour samples.  A triangle is shaded once per
// pixel (at the pixel centre) and its colour written to the samples it covers
// and passes the depth test on; resolving averages the samples.  Coverage uses
// the top-left rule, so triangles that share an edge never both cover a sample.
#include <algorithm>
#include <array>
#include <cmath>

#include "modelkit_render.h"

namespace modelkit {

int samples_for_setting(int setting) {
    switch (setting) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    case 5: return 16;
    default: return 4;
    }
}

namespace {

struct vec4f {
    float x, y, z, w;
};

// Sample positions inside a pixel (0..1), spread so no two share a row or column.
std::vector<vec2> sample_pattern(int n) {
    if (n == 1) return {{0.5f, 0.5f}};
    if (n == 2) return {{0.25f, 0.25f}, {0.75f, 0.75f}};
    if (n == 4) return {{0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}};
    std::vector<vec2> p;
    int step = n == 8 ? 3 : 5;
    for (int i = 0; i < n; ++i) p.push_back({(i + 0.5f) / n, ((i * step) % n + 0.5f) / n});
    return p;
}

struct rgba {
    float r, g, b, a;
};

rgba sample_texture(const image& picture, vec2 uv, bool clamp) {
    if (picture.width <= 0 || picture.height <= 0) return {1, 1, 1, 1};
    float u = uv.x * picture.width - 0.5f, v = uv.y * picture.height - 0.5f;
    int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    float fx = u - x0, fy = v - y0;
    auto wrap = [clamp](int i, int n) {
        if (clamp) return std::clamp(i, 0, n - 1);
        i %= n;
        return i < 0 ? i + n : i;
    };
    auto texel = [&](int x, int y) {
        const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(wrap(y, picture.height)) * picture.width +
                                               wrap(x, picture.width)) * 4];
        return rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    };
    rgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    auto mix = [](float p, float q, float t) { return p + (q - p) * t; };
    return {mix(mix(a.r, b.r, fx), mix(c.r, d.r, fx), fy), mix(mix(a.g, b.g, fx), mix(c.g, d.g, fx), fy),
            mix(mix(a.b, b.b, fx), mix(c.b, d.b, fx), fy), mix(mix(a.a, b.a, fx), mix(c.a, d.a, fx), fy)};
}

// The default light of model authoring tools.
const vec3 light_direction = normalize(vec3{-0.5f, -1.0f, 0.5f});
constexpr float light_colour = 154.0f / 255.0f;

// Per-vertex values carried through clipping and interpolation.
struct clip_vertex {
    vec4f position;  // clip space
    vec3 normal;     // world
    vec3 view_normal;
    vec2 uv;
    vec3 world;
};

clip_vertex lerp(const clip_vertex& a, const clip_vertex& b, float t) {
    auto l = [t](float p, float q) { return p + (q - p) * t; };
    return {{l(a.position.x, b.position.x), l(a.position.y, b.position.y), l(a.position.z, b.position.z),
             l(a.position.w, b.position.w)},
            lerp(a.normal, b.normal, t),
            lerp(a.view_normal, b.view_normal, t),
            {l(a.uv.x, b.uv.x), l(a.uv.y, b.uv.y)},
            lerp(a.world, b.world, t)};
}

class software_renderer final : public renderer {
public:
    bool resize(int width, int height, int samples) override {
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
        if (samples != 1 && samples != 2 && samples != 4 && samples != 8 && samples != 16) samples = 4;
        width_ = width;
        height_ = height;
        samples_ = samples;
        pattern_ = sample_pattern(samples);
        std::size_t n = static_cast<std::size_t>(width) * height * samples;
        colour_.assign(n, 0);
        depth_.assign(n, 1.0f);
        output_.width = width;
        output_.height = height;
        output_.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        dirty_known_ = false;
        dirty_x0_ = width, dirty_y0_ = height, dirty_x1_ = -1, dirty_y1_ = -1;
        return true;
    }

    // Only what was drawn since the last clear needs clearing again: the rest
    // of the surface still holds the clear colour.  A small character on a
    // large window then costs little per frame.
    void clear(colour c) override {
        std::uint32_t value = pack_bgra(c);
        if (value != clear_value_ || !dirty_known_) {
            std::fill(colour_.begin(), colour_.end(), value);
            std::fill(depth_.begin(), depth_.end(), 1.0f);
            clear_value_ = value;
            dirty_known_ = true;
        } else if (dirty_x1_ >= dirty_x0_) {
            for (int y = dirty_y0_; y <= dirty_y1_; ++y) {
                std::size_t from = (static_cast<std::size_t>(y) * width_ + dirty_x0_) * samples_;
                std::size_t to = (static_cast<std::size_t>(y) * width_ + dirty_x1_ + 1) * samples_;
                std::fill(colour_.begin() + static_cast<std::ptrdiff_t>(from), colour_.begin() + static_cast<std::ptrdiff_t>(to), value);
                std::fill(depth_.begin() + static_cast<std::ptrdiff_t>(from), depth_.begin() + static_cast<std::ptrdiff_t>(to), 1.0f);
            }
        }
        dirty_x0_ = width_, dirty_y0_ = height_, dirty_x1_ = -1, dirty_y1_ = -1;
    }

    void draw(const draw_model& model, const camera& view) override;

    const bgra_image& resolve() override {
        std::fill(output_.pixels.begin(), output_.pixels.end(), clear_value_);
        for (int y = dirty_y0_; y <= dirty_y1_; ++y)
            for (int x = dirty_x0_; x <= dirty_x1_; ++x) resolve_pixel(static_cast<std::size_t>(y) * width_ + x);
        return output_;
    }

private:
    void resolve_pixel(std::size_t p) {
        const std::uint32_t* s = &colour_[p * samples_];
        bool uniform = true;
        for (int i = 1; i < samples_ && uniform; ++i) uniform = s[i] == s[0];
        if (uniform) {
            output_.pixels[p] = s[0];  // exact: untouched pixels keep the clear colour
            return;
        }
        unsigned r = 0, g = 0, b = 0;
        for (int i = 0; i < samples_; ++i) {
            r += (s[i] >> 16) & 0xFF;
            g += (s[i] >> 8) & 0xFF;
            b += s[i] & 0xFF;
        }
        unsigned half = static_cast<unsigned>(samples_) / 2;
        output_.pixels[p] = 0xFF000000u | (((r + half) / samples_) << 16) | (((g + half) / samples_) << 8) |
                            ((b + half) / samples_);
        }

    struct material_context {
        const material* data;
        const material_values* values;
        const image* texture;
        const image* sphere;
        const image* toon;
        sphere_mode sphere_kind;
        bool cull;
    };

    rgba shade(const material_context& m, vec3 normal, vec3 view_normal, vec2 uv, vec3 to_eye) const;
    void raster_triangle(const clip_vertex (&v)[3], const material_context& m);

    int width_ = 0, height_ = 0, samples_ = 1;
    std::vector<vec2> pattern_;
    std::vector<std::uint32_t> colour_;
    std::vector<float> depth_;
    bgra_image output_;
    std::uint32_t clear_value_ = 0;
    bool dirty_known_ = false;  // false until the first full clear
    int dirty_x0_ = 0, dirty_y0_ = 0, dirty_x1_ = -1, dirty_y1_ = -1;  // drawn since the last clear
    std::array<image, 10> shared_toons_ = [] {
        std::array<image, 10> toons;
        for (int i = 0; i < 10; ++i) toons[static_cast<std::size_t>(i)] = make_shared_toon(i);
        return toons;
    }();
    vec3 eye_;
};

rgba software_renderer::shade(const material_context& m, vec3 normal, vec3 view_normal, vec2 uv, vec3 to_eye) const {
    const material_values& v = *m.values;
    vec3 n = normalize(normal);
    rgba c{std::clamp(v.diffuse.x * light_colour + v.ambient.x, 0.0f, 1.0f),
           std::clamp(v.diffuse.y * light_colour + v.ambient.y, 0.0f, 1.0f),
           std::clamp(v.diffuse.z * light_colour + v.ambient.z, 0.0f, 1.0f), v.diffuse.w};
    if (m.texture) {
        rgba t = sample_texture(*m.texture, uv, false);
        c.r *= t.r * v.texture_factor.x;
        c.g *= t.g * v.texture_factor.y;
        c.b *= t.b * v.texture_factor.z;
        c.a *= t.a * v.texture_factor.w;
    }
    if (m.sphere && m.sphere_kind != sphere_mode::none && m.sphere_kind != sphere_mode::sub_texture) {
        vec3 vn = normalize(view_normal);
        rgba s = sample_texture(*m.sphere, {vn.x * 0.5f + 0.5f, 0.5f - vn.y * 0.5f}, true);
        if (m.sphere_kind == sphere_mode::multiply) {
            c.r *= s.r * v.sphere_factor.x, c.g *= s.g * v.sphere_factor.y, c.b *= s.b * v.sphere_factor.z;
        } else {
            c.r += s.r * v.sphere_factor.x, c.g += s.g * v.sphere_factor.y, c.b += s.b * v.sphere_factor.z;
        }
    }
    if (m.toon) {
        // Lit surfaces read the top of the ramp, surfaces turned away the bottom.
        float lit = dot(n, -light_direction);
        rgba t = sample_texture(*m.toon, {0.5f, 0.5f - lit * 0.5f}, true);
        c.r *= t.r * v.toon_factor.x, c.g *= t.g * v.toon_factor.y, c.b *= t.b * v.toon_factor.z;
    }
    if (v.specular_power > 0) {
        vec3 half_vector = normalize(normalize(to_eye) - light_direction);
        float s = std::pow(std::max(0.0f, dot(n, half_vector)), v.specular_power) * light_colour;
        c.r += v.specular.x * s, c.g += v.specular.y * s, c.b += v.specular.z * s;
    }
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
            std::clamp(c.a, 0.0f, 1.0f)};
}

void software_renderer::raster_triangle(const clip_vertex (&v)[3], const material_context& m) {
    struct screen {
        float x, y, z, inv_w;
    } s[3];
    for (int i = 0; i < 3; ++i) {
        float inv_w = 1.0f / v[i].position.w;
        s[i] = {(v[i].position.x * inv_w * 0.5f + 0.5f) * width_, (0.5f - v[i].position.y * inv_w * 0.5f) * height_,
                v[i].position.z * inv_w, inv_w};
    }
    float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
    if (std::fabs(area) < 1e-12f) return;
    // Front faces run clockwise on screen (rows grow downwards): positive area.
    bool back = area < 0;
    if (back && m.cull) return;
    int order[3] = {0, 1, 2};
    if (back) std::swap(order[1], order[2]), area = -area;
    const screen a = s[order[0]], b = s[order[1]], c = s[order[2]];

    int x_min = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int x_max = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int y_min = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int y_max = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    if (x_min > x_max || y_min > y_max) return;
    dirty_x0_ = std::min(dirty_x0_, x_min), dirty_y0_ = std::min(dirty_y0_, y_min);
    dirty_x1_ = std::max(dirty_x1_, x_max), dirty_y1_ = std::max(dirty_y1_, y_max);

    // Edge functions on a 1/256-pixel grid in 64-bit integers: exact, so two
    // triangles that share an edge agree on every sample, and the top-left
    // rule gives each sample on the edge to exactly one of them.
    struct fixed {
        std::int64_t x, y;
    };
    auto snap = [](const screen& p) {
        return fixed{std::llround(p.x * 256.0), std::llround(p.y * 256.0)};
    };
    const fixed fa = snap(a), fb = snap(b), fc = snap(c);
    auto edge_fixed = [](const fixed& p, const fixed& q, std::int64_t x, std::int64_t y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    auto edge = [](const screen& p, const screen& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    auto top_left = [](const fixed& p, const fixed& q) {
        return (p.y == q.y && q.x > p.x) || q.y < p.y;  // top or left edge of a clockwise triangle, y down
    };
    const bool tl0 = top_left(fb, fc), tl1 = top_left(fc, fa), tl2 = top_left(fa, fb);
    auto inside = [](std::int64_t e, bool tl) { return e > 0 || (e == 0 && tl); };
    const std::int64_t area_fixed = edge_fixed(fa, fb, fc.x, fc.y);
    if (area_fixed <= 0) return;
    const double inv_area_fixed = 1.0 / static_cast<double>(area_fixed);
    const float inv_area = 1.0f / area;
    vec3 view_normal_0 = v[order[0]].view_normal, view_normal_1 = v[order[1]].view_normal,
         view_normal_2 = v[order[2]].view_normal;
    const clip_vertex& va = v[order[0]];
    const clip_vertex& vb = v[order[1]];
    const clip_vertex& vc = v[order[2]];

    for (int y = y_min; y <= y_max; ++y) {
        for (int x = x_min; x <= x_max; ++x) {
            std::size_t base = (static_cast<std::size_t>(y) * width_ + x) * samples_;
            std::uint32_t mask = 0;
            float sample_depth[16];
            for (int k = 0; k < samples_; ++k) {
                std::int64_t px = x * 256 + std::llround(pattern_[static_cast<std::size_t>(k)].x * 256);
                std::int64_t py = y * 256 + std::llround(pattern_[static_cast<std::size_t>(k)].y * 256);
                std::int64_t w0 = edge_fixed(fb, fc, px, py), w1 = edge_fixed(fc, fa, px, py), w2 = edge_fixed(fa, fb, px, py);
                if (!inside(w0, tl0) || !inside(w1, tl1) || !inside(w2, tl2)) continue;
                float z = static_cast<float>((w0 * static_cast<double>(a.z) + w1 * static_cast<double>(b.z) +
                                              w2 * static_cast<double>(c.z)) * inv_area_fixed);
                if (z < 0 || z > 1 || z >= depth_[base + static_cast<std::size_t>(k)]) continue;
                sample_depth[k] = z;
                mask |= 1u << k;
            }
            if (!mask) continue;
            // Perspective-correct attributes at the pixel centre (clamped into the triangle).
            float cx = x + 0.5f, cy = y + 0.5f;
            float b0 = std::max(0.0f, edge(b, c, cx, cy) * inv_area), b1 = std::max(0.0f, edge(c, a, cx, cy) * inv_area),
                  b2 = std::max(0.0f, edge(a, b, cx, cy) * inv_area);
            float sum = b0 + b1 + b2;
            if (sum <= 0) b0 = 1, sum = 1;
            b0 /= sum, b1 /= sum, b2 /= sum;
            float p0 = b0 * a.inv_w, p1 = b1 * b.inv_w, p2 = b2 * c.inv_w;
            float inv = 1.0f / (p0 + p1 + p2);
            p0 *= inv, p1 *= inv, p2 *= inv;
            vec3 normal = va.normal * p0 + vb.normal * p1 + vc.normal * p2;
            vec3 view_normal = view_normal_0 * p0 + view_normal_1 * p1 + view_normal_2 * p2;
            if (va.normal.x == 0 && va.normal.y == 0 && va.normal.z == 0) normal = {0, 0, -1};
            vec3 world = va.world * p0 + vb.world * p1 + vc.world * p2;
            vec2 uv{va.uv.x * p0 + vb.uv.x * p1 + vc.uv.x * p2, va.uv.y * p0 + vb.uv.y * p1 + vc.uv.y * p2};
            if (back) normal = -normal, view_normal = -view_normal;
            rgba colour_value = shade(m, normal, view_normal, uv, eye_ - world);
            if (colour_value.a <= 0.0f) continue;  // fully transparent texels leave depth and colour alone
            for (int k = 0; k < samples_; ++k) {
                if (!(mask & (1u << k))) continue;
                std::size_t i = base + static_cast<std::size_t>(k);
                depth_[i] = sample_depth[k];
                std::uint32_t dst = colour_[i];
                float alpha = colour_value.a;
                auto blend = [alpha](float src, std::uint32_t d) {
                    return static_cast<std::uint32_t>(std::lround((src * alpha + (d / 255.0f) * (1 - alpha)) * 255.0f));
                };
                colour_[i] = 0xFF000000u | (blend(colour_value.r, (dst >> 16) & 0xFF) << 16) |
                             (blend(colour_value.g, (dst >> 8) & 0xFF) << 8) | blend(colour_value.b, dst & 0xFF);
            }
        }
    }
}

mat4 look_at(vec3 eye, vec3 target) {
    vec3 z = normalize(target - eye);
    vec3 up{0, 1, 0};
    if (std::fabs(dot(z, up)) > 0.999f) up = {0, 0, 1};
    vec3 x = normalize(cross(up, z));
    vec3 y = cross(z, x);
    mat4 v;
    v.m[0][0] = x.x, v.m[1][0] = x.y, v.m[2][0] = x.z, v.m[3][0] = -dot(x, eye);
    v.m[0][1] = y.x, v.m[1][1] = y.y, v.m[2][1] = y.z, v.m[3][1] = -dot(y, eye);
    v.m[0][2] = z.x, v.m[1][2] = z.y, v.m[2][2] = z.z, v.m[3][2] = -dot(z, eye);
    return v;
}

void software_renderer::draw(const draw_model& model, const camera& view) {
    if (!model.data || !model.mesh || width_ == 0) return;
    const model_data& data = *model.data;
    const skinned_mesh& mesh = *model.mesh;
    if (mesh.positions.size() != data.vertices.size()) return;
    eye_ = view.position;
    float near_plane = std::max(view.near_plane, 1e-4f), far_plane = std::max(view.far_plane, near_plane * 1.001f);
    mat4 world = mat4_rigid(model.position, quat_from_euler(model.rotation));
    mat4 view_matrix = look_at(view.position, view.target);
    float y_scale = 1.0f / std::tan(view.field_of_view * 0.5f), x_scale = y_scale * height_ / width_;
    float z_scale = far_plane / (far_plane - near_plane), z_offset = -near_plane * far_plane / (far_plane - near_plane);

    // Vertices once per draw: clip position, world normal, view normal.
    std::vector<clip_vertex> vertices(data.vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vec3 w = transform_point(world, mesh.positions[i]);
        vec3 e = transform_point(view_matrix, w);
        vec3 n = transform_vector(world, mesh.normals[i]);
        vertices[i] = {{e.x * x_scale, e.y * y_scale, e.z * z_scale + z_offset, e.z}, n,
                       transform_vector(view_matrix, n), mesh.uvs[i], w};
    }

    std::size_t first = 0;
    for (std::size_t mi = 0; mi < data.materials.size(); ++mi) {
        const material& mat = data.materials[mi];
        std::size_t count = static_cast<std::size_t>(std::max(0, mat.index_count));
        if (first + count > data.indices.size()) break;
        auto texture_of = [&](std::int32_t index) -> const image* {
            if (!model.textures || index < 0 || static_cast<std::size_t>(index) >= model.textures->size()) return nullptr;
            const image* picture = (*model.textures)[static_cast<std::size_t>(index)];
            return picture && picture->width > 0 ? picture : nullptr;
        };
        material_context context{&mat,
                                 mi < mesh.materials.size() ? &mesh.materials[mi] : nullptr,
                                 texture_of(mat.texture),
                                 texture_of(mat.sphere_texture),
                                 mat.shared_toon ? (mat.toon >= 0 && mat.toon < 10 ? &shared_toons_[static_cast<std::size_t>(mat.toon)] : nullptr)
                                                 : texture_of(mat.toon),
                                 mat.sphere,
                                 !(mat.flags & material_double_sided)};
        material_values fallback{mat.diffuse, mat.specular, mat.specular_power, mat.ambient, mat.edge_color, mat.edge_size};
        if (!context.values) context.values = &fallback;
        if (context.values->diffuse.w <= 0) {
            first += count;
            continue;
        }
        for (std::size_t t = first; t + 2 < first + count; t += 3) {
            clip_vertex tri[3] = {vertices[data.indices[t]], vertices[data.indices[t + 1]], vertices[data.indices[t + 2]]};
            // Clip against the near plane (clip z >= 0); a triangle may become two.
            clip_vertex polygon[4];
            int n = 0;
            for (int i = 0; i < 3; ++i) {
                const clip_vertex& p = tri[i];
                const clip_vertex& q = tri[(i + 1) % 3];
                bool p_in = p.position.z >= 0, q_in = q.position.z >= 0;
                if (p_in) polygon[n++] = p;
                if (p_in != q_in) polygon[n++] = lerp(p, q, p.position.z / (p.position.z - q.position.z));
            }
            for (int i = 1; i + 1 < n; ++i) {
                const clip_vertex piece[3] = {polygon[0], polygon[i], polygon[i + 1]};
                if (piece[0].position.w <= 0 || piece[1].position.w <= 0 || piece[2].position.w <= 0) continue;
                raster_triangle(piece, context);
            }
        }
        first += count;
    }
}

}  // namespace

std::unique_ptr<renderer> make_software_renderer() { return std::make_unique<software_renderer>(); }

}  // namespace modelkit
