// The software backend of the renderer: a multisampling triangle rasterizer
// that splits its work across the machine's cores.
//
// Each pixel has n depth and colour samples.  A triangle is shaded once per
// pixel (at the pixel centre) and its colour written to the samples it covers
// and passes the depth test on; resolving averages the samples.  Coverage uses
// the top-left rule on a 1/256-pixel grid, so triangles that share an edge
// never both cover a sample.
//
// A draw runs in three stages, each spread over the worker pool:
//   1. vertices: model, view and projection transforms, once per vertex;
//   2. set-up: triangles clipped (near plane and a guard band), culled, their
//      edge functions and depth planes made, and binned into 32x32 tiles;
//      triangles are cut into consecutive runs, each run binned on its own;
//   3. raster: each tile draws its bins run after run, so every pixel sees its
//      triangles in the model's order (alpha blends in material order) while
//      different tiles run on different cores.
// Threads: the renderer belongs to the thread that draws; the workers only
// run inside draw(), clear() and resolve() and touch disjoint tiles or rows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>

#include "modelkit_redraw.h"
#include "modelkit_render.h"
#include "modelkit_simd.h"
#include "modelkit_workers.h"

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

mat4 perspective(const camera& view, int width, int height) {
    float near_plane = std::max(view.near_plane, 1e-4f), far_plane = std::max(view.far_plane, near_plane * 1.001f);
    float y_scale = 1.0f / std::tan(view.field_of_view * 0.5f), x_scale = y_scale * height / width;
    mat4 p;
    p.m[0][0] = x_scale;
    p.m[1][1] = y_scale;
    p.m[2][2] = far_plane / (far_plane - near_plane);
    p.m[3][2] = -near_plane * far_plane / (far_plane - near_plane);
    p.m[2][3] = 1;
    p.m[3][3] = 0;
    return p;
}

namespace {

constexpr int tile_size = 32;
// Triangles are clipped to this many half-widths around the picture, so that
// the fixed-point edge functions of vertices close to the eye cannot overflow.
constexpr float guard_band = 8.0f;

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

struct rgb {
    float r, g, b;
};

// A picture ready for sampling: bilinear filtering (or the nearest texel)
// with wrapped or clamped coordinates, channels 0..255 until the final scale.
struct texture_view {
    const std::uint8_t* rgba = nullptr;
    int width = 0, height = 0;
    bool nearest = false;  // the texel under the point, unfiltered

    explicit operator bool() const { return rgba != nullptr; }

    static int wrap(int i, int n) {
        if (static_cast<unsigned>(i) < static_cast<unsigned>(n)) return i;
        i %= n;
        return i < 0 ? i + n : i;
    }
    static int floor_int(float f) {
        int i = static_cast<int>(f);
        return f < static_cast<float>(i) ? i - 1 : i;
    }

    // Red, green, blue, alpha in 0..1.
    void sample(float u, float v, bool clamp, float out[4]) const {
        // Far-away or broken coordinates (NaN) are pulled into a range the
        // integer conversion can hold; wrapping keeps their look.
        u = u == u ? std::clamp(u, -65536.0f, 65536.0f) : 0.0f;
        v = v == v ? std::clamp(v, -65536.0f, 65536.0f) : 0.0f;
        float x = u * width - 0.5f, y = v * height - 0.5f;
        if (nearest) x += 0.5f, y += 0.5f;
        int x0 = floor_int(x), y0 = floor_int(y);
        // The nearest texel is the first corner at its full weight.
        float fx = nearest ? 0.0f : x - x0, fy = nearest ? 0.0f : y - y0;
        int x1 = x0 + 1, y1 = y0 + 1;
        if (clamp) {
            x0 = std::clamp(x0, 0, width - 1), x1 = std::clamp(x1, 0, width - 1);
            y0 = std::clamp(y0, 0, height - 1), y1 = std::clamp(y1, 0, height - 1);
        } else {
            x0 = wrap(x0, width), x1 = wrap(x1, width), y0 = wrap(y0, height), y1 = wrap(y1, height);
        }
        const std::uint8_t* row0 = rgba + static_cast<std::size_t>(y0) * width * 4;
        const std::uint8_t* row1 = rgba + static_cast<std::size_t>(y1) * width * 4;
        const std::uint8_t *a = row0 + x0 * 4, *b = row0 + x1 * 4, *c = row1 + x0 * 4, *d = row1 + x1 * 4;
        float w_a = (1 - fx) * (1 - fy), w_b = fx * (1 - fy), w_c = (1 - fx) * fy, w_d = fx * fy;
        constexpr float scale = 1.0f / 255.0f;
#if MODELKIT_SSE2
        // The four channels of a texel in the four lanes: the same sums, one
        // vector operation per texel.
        const __m128i zero = _mm_setzero_si128();
        auto texel = [zero](const std::uint8_t* at) {
            std::int32_t bits;
            std::memcpy(&bits, at, 4);
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero));
        };
        __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(texel(a), _mm_set1_ps(w_a)), _mm_mul_ps(texel(b), _mm_set1_ps(w_b))),
                       _mm_mul_ps(texel(c), _mm_set1_ps(w_c))),
            _mm_mul_ps(texel(d), _mm_set1_ps(w_d)));
        _mm_storeu_ps(out, _mm_mul_ps(sum, _mm_set1_ps(scale)));
#else
        for (int k = 0; k < 4; ++k) out[k] = (a[k] * w_a + b[k] * w_b + c[k] * w_c + d[k] * w_d) * scale;
#endif
    }
};

// A texture and its halved copies down to 1x1.  Far-away surfaces read the
// copy whose texels are about the size of a pixel: the look of a filtered
// texture, and a small picture stays in the cache.
struct mip_chain {
    std::vector<image> halves;  // level 1, 2, ...; level 0 is the picture itself
    const std::uint8_t* source = nullptr;
    int width = 0, height = 0;
    std::uint32_t fingerprint = 0;
    unsigned long last_used = 0;
};

// A few texels: tells a picture from another that reuses its memory.
std::uint32_t fingerprint_of(const image& picture) {
    std::uint32_t h = 2166136261u;
    std::size_t size = picture.rgba.size();
    for (std::size_t i = 0; i < 64 && size; ++i) {
        h ^= picture.rgba[(i * 2654435761u) % size];
        h *= 16777619u;
    }
    return h;
}

image half_of(const image& picture) {
    image half;
    half.width = std::max(1, picture.width / 2);
    half.height = std::max(1, picture.height / 2);
    half.rgba.resize(static_cast<std::size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            int x0 = std::min(x * 2, picture.width - 1), x1 = std::min(x * 2 + 1, picture.width - 1);
            int y0 = std::min(y * 2, picture.height - 1), y1 = std::min(y * 2 + 1, picture.height - 1);
            for (int k = 0; k < 4; ++k) {
                auto at = [&](int px, int py) {
                    return picture.rgba[(static_cast<std::size_t>(py) * picture.width + px) * 4 + k];
                };
                half.rgba[(static_cast<std::size_t>(y) * half.width + x) * 4 + k] =
                    static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
    return half;
}

texture_view view_of(const image* picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return {};
    return {picture->rgba.data(), picture->width, picture->height};
}

// x to the power y for x in (0, 1] and y > 0, within about 1e-4 of std::pow
// (far below one step of an 8-bit channel) at a fraction of its cost:
// 2^(y * log2 x) with log2 and 2^ from short polynomials.
inline float fast_pow(float x, float y) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;  // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, 4);
    // log2 m with m moved into [0.707, 1.414): 2 / ln 2 * atanh s, s = (m - 1) / (m + 1), |s| < 0.172.
    if (m > 1.41421356f) m *= 0.5f, exponent += 1;
    float s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    float log2_m = 2.8853901f * s * (1.0f + s2 * (0.33333333f + s2 * (0.2f + s2 * 0.14285714f)));
    float power = y * (static_cast<float>(exponent) + log2_m);
    if (power < -126.0f) return 0.0f;
    // 2^power = 2^integer * 2^fraction.
    int whole_int = static_cast<int>(power);
    if (power < static_cast<float>(whole_int)) --whole_int;  // floor, without a library call
    float whole = static_cast<float>(whole_int);
    float f = power - whole;
    float two_f =
        1.0f +
        f * (0.6931472f + f * (0.2402265f + f * (0.0555041f + f * (0.0096181f + f * (0.0013334f + f * 0.0001540f)))));
    std::uint32_t scale = static_cast<std::uint32_t>(whole_int + 127) << 23;
    float factor;
    std::memcpy(&factor, &scale, 4);
    return two_f * factor;
}

// v / |v|, or zero for a vector too short to have a direction.  1 / sqrt
// comes from the processor's estimate and one Newton step (about 2e-7 off):
// far below one step of an 8-bit channel, and much shorter than a division.
inline vec3 unit(vec3 v) {
    float length_squared = dot(v, v);
    if (!(length_squared > 1e-24f)) return {};
#if MODELKIT_SSE2
    __m128 x = _mm_set_ss(length_squared), estimate = _mm_rsqrt_ss(x);
    __m128 refined = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), estimate),
                                _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(_mm_mul_ss(x, estimate), estimate)));
    return v * _mm_cvtss_f32(refined);
#else
    return v * (1.0f / std::sqrt(length_squared));
#endif
}

// Specular powers from 1 to this read d^power from a table of the material's
// power instead of working it out per pixel; larger ones rise too steeply
// near 1 for the table's steps.
constexpr float table_power_limit = 256.0f;
constexpr int specular_steps = 1024;

// The default light of model authoring tools.
const vec3 light_direction = normalize(vec3{-0.5f, -1.0f, 0.5f});
constexpr float light_colour = 154.0f / 255.0f;

#if MODELKIT_SSE2
// Four pixels side by side, one in each lane.  Every helper does, lane for
// lane, the same operations in the same order as its one-pixel counterpart,
// so both give the same bits.
struct lanes3 {
    __m128 x, y, z;
};

inline lanes3 broadcast(vec3 v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }
inline lanes3 operator-(const lanes3& a, const lanes3& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline lanes3 negated(const lanes3& a) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    return {_mm_xor_ps(a.x, sign), _mm_xor_ps(a.y, sign), _mm_xor_ps(a.z, sign)};
}
inline __m128 lanes_dot(const lanes3& a, const lanes3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// unit() of four vectors.
inline lanes3 lanes_unit(const lanes3& v) {
    __m128 length_squared = lanes_dot(v, v), estimate = _mm_rsqrt_ps(length_squared);
    __m128 refined =
        _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), estimate),
                   _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(length_squared, estimate), estimate)));
    __m128 long_enough = _mm_cmpgt_ps(length_squared, _mm_set1_ps(1e-24f));
    return {_mm_and_ps(long_enough, _mm_mul_ps(v.x, refined)), _mm_and_ps(long_enough, _mm_mul_ps(v.y, refined)),
            _mm_and_ps(long_enough, _mm_mul_ps(v.z, refined))};
}

// a * p0 + b * p1 + c * p2 of one vertex value.
inline __m128 blend(float a, float b, float c, __m128 p0, __m128 p1, __m128 p2) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a), p0), _mm_mul_ps(_mm_set1_ps(b), p1)),
                      _mm_mul_ps(_mm_set1_ps(c), p2));
}
inline lanes3 blend(vec3 a, vec3 b, vec3 c, __m128 p0, __m128 p1, __m128 p2) {
    return {blend(a.x, b.x, c.x, p0, p1, p2), blend(a.y, b.y, c.y, p0, p1, p2), blend(a.z, b.z, c.z, p0, p1, p2)};
}

// texture_view::floor_int of four values.
inline __m128i lanes_floor(__m128 f) {
    __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));  // -1 where truncation went up
}

// texture_view::sample of four coordinates: red, green, blue and alpha of the
// four lanes in out[0..3].
inline void sample_four(const texture_view& picture, __m128 u, __m128 v, bool clamp, __m128 out[4]) {
    const __m128 low = _mm_set1_ps(-65536.0f), high = _mm_set1_ps(65536.0f);
    u = _mm_and_ps(_mm_cmpord_ps(u, u), _mm_min_ps(_mm_max_ps(u, low), high));
    v = _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, low), high));
    __m128 x = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(static_cast<float>(picture.width))), _mm_set1_ps(0.5f));
    __m128 y = _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(picture.height))), _mm_set1_ps(0.5f));
    if (picture.nearest) x = _mm_add_ps(x, _mm_set1_ps(0.5f)), y = _mm_add_ps(y, _mm_set1_ps(0.5f));
    __m128i x0 = lanes_floor(x), y0 = lanes_floor(y);
    __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(x0)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(y0));
    if (picture.nearest) fx = fy = _mm_setzero_ps();
    alignas(16) std::int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
    const std::uint8_t* corner[4][4];  // lane, corner
    const int width = picture.width, height = picture.height;
    for (int lane = 0; lane < 4; ++lane) {
        int left = xs[lane], right = left + 1, top = ys[lane], bottom = top + 1;
        if (clamp) {
            left = std::clamp(left, 0, width - 1), right = std::clamp(right, 0, width - 1);
            top = std::clamp(top, 0, height - 1), bottom = std::clamp(bottom, 0, height - 1);
        } else {
            left = texture_view::wrap(left, width), right = texture_view::wrap(right, width);
            top = texture_view::wrap(top, height), bottom = texture_view::wrap(bottom, height);
        }
        const std::uint8_t* row0 = picture.rgba + static_cast<std::size_t>(top) * width * 4;
        const std::uint8_t* row1 = picture.rgba + static_cast<std::size_t>(bottom) * width * 4;
        corner[lane][0] = row0 + left * 4, corner[lane][1] = row0 + right * 4;
        corner[lane][2] = row1 + left * 4, corner[lane][3] = row1 + right * 4;
    }
    // Each corner's four texels put together in a register, not through
    // memory: four small stores read back as one wide load would stall.
    auto texel = [](const std::uint8_t* at) {
        std::int32_t bits;
        std::memcpy(&bits, at, 4);
        return _mm_cvtsi32_si128(bits);
    };
    __m128i texels[4];
    for (int c = 0; c < 4; ++c)
        texels[c] = _mm_unpacklo_epi64(_mm_unpacklo_epi32(texel(corner[0][c]), texel(corner[1][c])),
                                       _mm_unpacklo_epi32(texel(corner[2][c]), texel(corner[3][c])));
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 weight[4] = {_mm_mul_ps(_mm_sub_ps(one, fx), _mm_sub_ps(one, fy)), _mm_mul_ps(fx, _mm_sub_ps(one, fy)),
                        _mm_mul_ps(_mm_sub_ps(one, fx), fy), _mm_mul_ps(fx, fy)};
    const __m128i byte = _mm_set1_epi32(0xFF);
    __m128 sum[4];
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) {
            __m128 channel = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels[c], 8 * k), byte));
            __m128 term = _mm_mul_ps(channel, weight[c]);
            sum[k] = c == 0 ? term : _mm_add_ps(sum[k], term);
        }
    }
    const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
    for (int k = 0; k < 4; ++k) out[k] = _mm_mul_ps(sum[k], scale);
}
#endif

// Asks for the cache lines of an object that is about to be read.
inline void prefetch(const void* object, std::size_t size) {
#if MODELKIT_SSE2
    const char* bytes = static_cast<const char*>(object);
    for (std::size_t at = 0; at < size; at += 64) _mm_prefetch(bytes + at, _MM_HINT_T0);
#else
    (void)object, (void)size;
#endif
}

// Per-vertex values carried through clipping and interpolation, and the
// vertex's place on the screen.
struct clip_vertex {
    float x, y, z, w;  // clip space
    vec3 normal;       // world
    vec3 view_normal;
    vec2 uv;
    vec3 world;
    // Screen: pixels (float and on the 1/256 grid), depth, 1/w.
    float sx, sy, sz, inv_w;
    std::int64_t fx, fy;
};

// What shading reads of the vertices, interpolated to one pixel: the same
// values in the same order as in clip_vertex, so four at a time can be
// blended straight from the vertices.
struct surface {
    vec3 normal, view_normal;
    vec2 uv;
    vec3 world;
    float unused;
};
static_assert(offsetof(clip_vertex, view_normal) == offsetof(clip_vertex, normal) + 12 &&
                  offsetof(clip_vertex, uv) == offsetof(clip_vertex, normal) + 24 &&
                  offsetof(clip_vertex, world) == offsetof(clip_vertex, normal) + 32 &&
                  sizeof(clip_vertex) >= offsetof(clip_vertex, normal) + 48,
              "the interpolated vertex values lie together");
static_assert(offsetof(surface, view_normal) == 12 && offsetof(surface, uv) == 24 && offsetof(surface, world) == 32 &&
                  sizeof(surface) == 48,
              "a surface matches the vertex values");

// a * p[0] + b * p[1] + c * p[2] for every value shading reads.
inline void interpolate(const clip_vertex& a, const clip_vertex& b, const clip_vertex& c, const float p[3],
                        surface& out) {
#if MODELKIT_SSE2
    const float *from_a = &a.normal.x, *from_b = &b.normal.x, *from_c = &c.normal.x;
    __m128 pa = _mm_set1_ps(p[0]), pb = _mm_set1_ps(p[1]), pc = _mm_set1_ps(p[2]);
    float* to = &out.normal.x;
    for (int i = 0; i < 12; i += 4)
        _mm_storeu_ps(to + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(from_a + i), pa),
                                                    _mm_mul_ps(_mm_loadu_ps(from_b + i), pb)),
                                         _mm_mul_ps(_mm_loadu_ps(from_c + i), pc)));
#else
    out.normal = a.normal * p[0] + b.normal * p[1] + c.normal * p[2];
    out.view_normal = a.view_normal * p[0] + b.view_normal * p[1] + c.view_normal * p[2];
    out.uv = {a.uv.x * p[0] + b.uv.x * p[1] + c.uv.x * p[2], a.uv.y * p[0] + b.uv.y * p[1] + c.uv.y * p[2]};
    out.world = a.world * p[0] + b.world * p[1] + c.world * p[2];
#endif
}

clip_vertex lerp(const clip_vertex& a, const clip_vertex& b, float t) {
    auto l = [t](float p, float q) { return p + (q - p) * t; };
    clip_vertex v{};
    v.x = l(a.x, b.x), v.y = l(a.y, b.y), v.z = l(a.z, b.z), v.w = l(a.w, b.w);
    v.normal = lerp(a.normal, b.normal, t);
    v.view_normal = lerp(a.view_normal, b.view_normal, t);
    v.uv = {l(a.uv.x, b.uv.x), l(a.uv.y, b.uv.y)};
    v.world = lerp(a.world, b.world, t);
    return v;
}

// The nearest integer, halves away from zero, as std::llround gives it (a
// library call on some targets, and this runs for every vertex): exact for
// the values of a picture's grid, as x + 0.5 is then exact; far-away and
// broken values are held to 2^40 first.
inline std::int64_t round_to_grid(double x) {
    x = x == x ? std::clamp(x, -1099511627776.0, 1099511627776.0) : 0.0;
    return static_cast<std::int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

void project(clip_vertex& v, int width, int height) {
    float inv_w = 1.0f / v.w;
    v.sx = (v.x * inv_w * 0.5f + 0.5f) * width;
    v.sy = (0.5f - v.y * inv_w * 0.5f) * height;
    v.sz = v.z * inv_w;
    v.inv_w = inv_w;
    v.fx = round_to_grid(v.sx * 256.0);
    v.fy = round_to_grid(v.sy * 256.0);
}

// Signed distances to the clipping planes: near (z >= 0) and the guard band.
constexpr int clip_planes = 5;
float plane_distance(const clip_vertex& v, int plane) {
    switch (plane) {
    case 0: return v.z;
    case 1: return guard_band * v.w - v.x;
    case 2: return guard_band * v.w + v.x;
    case 3: return guard_band * v.w - v.y;
    default: return guard_band * v.w + v.y;
    }
}

bool inside_all(const clip_vertex& v) {
    for (int p = 0; p < clip_planes; ++p)
        if (plane_distance(v, p) < 0) return false;
    return true;
}

// A material's shading, worked out once per draw.
struct material_shading {
    rgb base;     // diffuse * light + ambient, clamped
    float alpha;  // diffuse alpha
    texture_view texture;
    std::vector<texture_view> texture_levels;  // texture, then its halves
    float texture_factor[4];
    texture_view sphere;
    bool sphere_adds;
    float sphere_factor[3];
    bool toon;
    std::array<rgb, 257> toon_ramp;  // ramp colour * toon factor for v = i / 256 down the ramp
    vec3 specular;
    float specular_power;
    const float* specular_table;  // d^power * light for d = i / specular_steps, or null
    bool cull;
};

// One triangle ready to raster.  Edge function i is A*X + B*Y + C on the
// 1/256 grid; C carries the top-left rule, so a sample is covered when all
// three are above 0.
struct triangle {
    triangle() {}       // every field is set by set_up(): nothing to zero first
    int texture_level;  // which copy of the material's texture suits the triangle's size
    const clip_vertex* v[3];
    std::int64_t A[3], B[3], C[3];
    double inv_area_fixed;
    float inv_area;
    // The depth plane's steps on the 1/256 grid, and 1 / (each edge's step
    // from one pixel to the next) for rows cut to their spans (0 when the
    // triangle is too narrow for that, or the edge is vertical).
    double dz_dx, dz_dy;
    double inverse_step[3];
    float bary_dx[3], bary_dy[3];  // barycentric steps from one pixel to the next
    int x0, y0, x1, y1;            // pixel bounds, inclusive
    int material;
    bool back;
};

// Walking the pixels where one triangle meets one tile: the block, each
// sample's edge offsets, the values at the block's first pixel and those of
// the current row.
struct tile_walk {
    int x0, y0, x1, y1;  // inclusive
    bool wide;           // rows cut to their spans
    std::int64_t offset[3][16], best_offset[3], worst_offset[3];
    float sample_dz[16];
    float dz_pixel_x;
    double z_corner;
    int row;  // from y0
    std::int64_t e_row[3];
    float bary_row[3];
    float z_row;
#if MODELKIT_SSE2
    __m128i sample_edge_offset[3][2], edge_step[3];
    __m128 sample_dz4;
#endif
};

// Pixels of one triangle waiting to be shaded together: their barycentric
// weights (pixel, weight; the fourth unused), where their samples start,
// which samples to write and those samples' depths.  A pixel's weights are
// written and read as one vector: the processor cannot hand four single
// stores on to one wide load without waiting for them.
struct pixel_batch {
    int count = 0;
    alignas(16) float bary[4][4];
    std::size_t base[4];
    std::uint32_t mask[4];
    float depth[4][16];

    // True when the batch is full.
    bool add(const float weights[3], std::size_t at, std::uint32_t samples, const float* sample_depth, int n) {
#if MODELKIT_SSE2
        _mm_store_ps(bary[count], _mm_setr_ps(weights[0], weights[1], weights[2], 0.0f));
#else
        for (int i = 0; i < 3; ++i) bary[count][i] = weights[i];
#endif
        return add_place(at, samples, sample_depth, n);
    }
#if MODELKIT_SSE2
    bool add(__m128 weights, std::size_t at, std::uint32_t samples, const float* sample_depth, int n) {
        _mm_store_ps(bary[count], weights);
        return add_place(at, samples, sample_depth, n);
    }
#endif

private:
    bool add_place(std::size_t at, std::uint32_t samples, const float* sample_depth, int n) {
        base[count] = at, mask[count] = samples;
        std::memcpy(depth[count], sample_depth, sizeof(float) * static_cast<std::size_t>(n));
        return ++count == 4;
    }
};

// One consecutive run of the model's triangles: its set-up triangles, the
// vertices clipping made, and the triangles' numbers in each tile they touch.
struct triangle_run {
    std::vector<triangle> triangles;
    std::deque<clip_vertex> clipped;
    std::vector<std::vector<std::uint32_t>> bins;
    int x0, y0, x1, y1;  // what the run covers
};

// A draw's placement of the model, the camera and the projection.
struct frame_matrices {
    mat4 world, view, world_view_projection;
};

frame_matrices matrices_of(const draw_model& model, const camera& view, int width, int height) {
    frame_matrices m;
    m.world = mat4_rigid(model.position, quat_from_euler(model.rotation));
    m.view = look_at(view.position, view.target);
    m.world_view_projection = perspective(view, width, height) * m.view * m.world;
    return m;
}

class software_renderer final : public renderer {
public:
    bool resize(int width, int height, int samples) override {
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
        if (samples != 1 && samples != 2 && samples != 4 && samples != 8 && samples != 16) samples = 4;
        width_ = width;
        height_ = height;
        samples_ = samples;
        std::vector<vec2> pattern = sample_pattern(samples);
        for (int k = 0; k < samples; ++k) {
            sample_x_[k] = std::llround(pattern[static_cast<std::size_t>(k)].x * 256);
            sample_y_[k] = std::llround(pattern[static_cast<std::size_t>(k)].y * 256);
        }
        std::size_t n = static_cast<std::size_t>(width) * height * samples;
        colour_.assign(n, 0);
        depth_.assign(n, 1.0f);
        output_.width = width;
        output_.height = height;
        output_.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        tiles_x_ = (width + tile_size - 1) / tile_size;
        tiles_y_ = (height + tile_size - 1) / tile_size;
        stale_.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, pixel_rect{});
        dirty_known_ = false;
        dirty_ = {};
        output_area_ = {0, 0, width, height};
        changed_ = {0, 0, width, height};
        redraw_.forget();
        clear_waiting_ = false;
        tiles_resolved_ = false;
        return true;
    }

    // Only what was drawn since the last clear needs clearing again: the rest
    // of the surface still holds the clear colour.  A small character on a
    // large window then costs little per frame.  That part is only noted per
    // tile here; a tile is cleared just before it is drawn again (so its
    // samples are then in the cache) or, if nothing covers it, before the
    // picture is resolved.
    void clear(colour c) override {
        std::uint32_t value = pack_bgra(c, 0);  // alpha 0: nothing covers the pixel yet
        draws_since_clear_ = 0;
        frame_partial_ = false;
        tiles_resolved_ = false;
        ++clears_since_resolve_;
        // Redrawing only what moves keeps the last picture until the frame's
        // draw has seen what moved; the clear waits for it.
        if (redraw_on_ && redraw_.remembers() && dirty_known_ && value == clear_value_) {
            clear_waiting_ = true;
            return;
        }
        clear_now(value);
    }

    void draw(const draw_model& model, const camera& view) override;

    const bgra_image& resolve() override {
        if (clear_waiting_) clear_now(clear_value_);  // nothing was drawn since the clear
        // Tiles alone are enough when the picture before was resolved too.
        bool last_frame_resolved = clears_since_resolve_ <= 1;
        clears_since_resolve_ = 0;
        if (frame_partial_ && draws_since_clear_ == 1 && last_frame_resolved) {
            resolve_redrawn_tiles();
            return output_;
        }
        if (tiles_resolved_ && draws_since_clear_ == 1 && !frame_partial_) {
            // The frame's one draw resolved its tiles as it went.
            tiles_resolved_ = false;
            changed_ = unite(output_area_, dirty_);
            fill_outside(output_area_, dirty_);
            output_area_ = dirty_;
            return output_;
        }
        tiles_resolved_ = false;
        // Tiles left from an earlier picture that this one did not draw over.
        if (!dirty_.empty())
            workers_.run(static_cast<int>(stale_.size()), [&](int tile, int) {
                if (!intersect(tile_area(tile), dirty_).empty()) clear_stale(tile);
            });
        // Pixels drawn in the last picture but not now go back to the clear colour.
        changed_ = unite(output_area_, dirty_);
        for_rows(output_area_, [&](int y) {
            std::uint32_t* row = &output_.pixels[static_cast<std::size_t>(y) * width_];
            std::fill(row + output_area_.x0, row + output_area_.x1, clear_value_);
        });
        for_rows(dirty_, [&](int y) {
            for (int x = dirty_.x0; x < dirty_.x1; ++x) resolve_pixel(static_cast<std::size_t>(y) * width_ + x);
        });
        output_area_ = dirty_;
        return output_;
    }

    pixel_rect changed_area() const override { return changed_; }
    void release_model(const model_data&) override {
        mips_.clear();
        redraw_.forget();  // the next model may live at the same address
    }
    void redraw_only_what_moves(bool on) override {
        redraw_on_ = on;
        if (!on) redraw_.forget();
    }
    void set_texture_quality(int quality) override {
        if (quality != texture_quality_) redraw_.forget();  // the next frame is drawn whole
        texture_quality_ = quality;
    }

private:
    void clear_now(std::uint32_t value) {
        clear_waiting_ = false;
        redraw_.forget();
        if (value != clear_value_ || !dirty_known_) {
            std::fill(colour_.begin(), colour_.end(), value);
            std::fill(depth_.begin(), depth_.end(), 1.0f);
            std::fill(stale_.begin(), stale_.end(), pixel_rect{});
            clear_value_ = value;
            dirty_known_ = true;
            output_area_ = {0, 0, width_, height_};  // the whole picture changes colour
        } else if (!dirty_.empty()) {
            for (int ty = dirty_.y0 / tile_size; ty <= (dirty_.y1 - 1) / tile_size; ++ty)
                for (int tx = dirty_.x0 / tile_size; tx <= (dirty_.x1 - 1) / tile_size; ++tx) {
                    pixel_rect& stale = stale_[static_cast<std::size_t>(ty * tiles_x_ + tx)];
                    stale = unite(stale, intersect(dirty_, tile_area(tx + ty * tiles_x_)));
                }
        }
        dirty_ = {};
    }

    // A frame that redrew some tiles over the last picture: only they are
    // resolved and presented again.
    void resolve_redrawn_tiles() {
        changed_ = {};
        for (int tile = 0; tile < tiles_x_ * tiles_y_; ++tile)
            if (redraw_tiles_[static_cast<std::size_t>(tile)]) changed_ = unite(changed_, tile_area(tile));
        workers_.run(tiles_x_ * tiles_y_, [&](int tile, int) {
            if (redraw_tiles_[static_cast<std::size_t>(tile)]) resolve_area(tile_area(tile));
        });
        output_area_ = unite(output_area_, changed_);
    }

    // Gives the pixels of area that lie outside keep the clear colour in the
    // resolved picture.
    void fill_outside(const pixel_rect& area, const pixel_rect& keep) {
        for_rows(area, [&](int y) {
            std::uint32_t* row = &output_.pixels[static_cast<std::size_t>(y) * width_];
            if (y < keep.y0 || y >= keep.y1 || keep.empty()) {
                std::fill(row + area.x0, row + area.x1, clear_value_);
                return;
            }
            std::fill(row + area.x0, row + std::max(area.x0, std::min(area.x1, keep.x0)), clear_value_);
            std::fill(row + std::min(area.x1, std::max(area.x0, keep.x1)), row + area.x1, clear_value_);
        });
    }

    // Resolves the part of a tile that a whole frame drew, while its samples
    // are still in the cache.
    void resolve_tile(int tile) { resolve_area(intersect(tile_area(tile), dirty_)); }

    void resolve_area(const pixel_rect& area) {
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) resolve_pixel(static_cast<std::size_t>(y) * width_ + x);
    }

    // Gives a whole tile the clear colour and the far depth.
    void clear_tile(int tile) {
        clear_samples(tile_area(tile));
        stale_[static_cast<std::size_t>(tile)] = {};
    }

    // Whether a triangle within these pixel bounds (inclusive) is drawn this
    // frame: always, unless the frame redraws only some tiles.
    bool drawn_this_frame(int x0, int y0, int x1, int y1) const {
        if (!frame_partial_) return true;
        for (int ty = y0 / tile_size; ty <= y1 / tile_size; ++ty)
            for (int tx = x0 / tile_size; tx <= x1 / tile_size; ++tx)
                if (redraw_tiles_[static_cast<std::size_t>(ty * tiles_x_ + tx)]) return true;
        return false;
    }

    static pixel_rect unite(const pixel_rect& a, const pixel_rect& b) {
        if (a.empty()) return b;
        if (b.empty()) return a;
        return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    }
    static pixel_rect intersect(const pixel_rect& a, const pixel_rect& b) {
        pixel_rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
        return r.empty() ? pixel_rect{} : r;
    }
    pixel_rect tile_area(int tile) const {
        int tx = tile % tiles_x_, ty = tile / tiles_x_;
        return {tx * tile_size, ty * tile_size, std::min(width_, (tx + 1) * tile_size),
                std::min(height_, (ty + 1) * tile_size)};
    }

    // Gives a tile's stale part the clear colour and the far depth.
    void clear_stale(int tile) {
        pixel_rect& stale = stale_[static_cast<std::size_t>(tile)];
        if (stale.empty()) return;
        clear_samples(stale);
        stale = {};
    }

    // Gives every sample of an area the clear colour and the far depth.
    void clear_samples(const pixel_rect& area) {
        std::size_t count = static_cast<std::size_t>(area.x1 - area.x0) * samples_;
        for (int y = area.y0; y < area.y1; ++y) {
            std::size_t from = (static_cast<std::size_t>(y) * width_ + area.x0) * samples_;
            std::fill_n(colour_.begin() + static_cast<std::ptrdiff_t>(from), count, clear_value_);
            std::fill_n(depth_.begin() + static_cast<std::ptrdiff_t>(from), count, 1.0f);
        }
    }

    // Runs row(y) for every row of area, the rows shared among the workers.
    template <class Row>
    void for_rows(const pixel_rect& area, const Row& row) {
        if (area.empty()) return;
        int rows = area.y1 - area.y0;
        int bands = std::min(rows, workers_.thread_count() * 4);
        workers_.run(bands, [&](int band, int) {
            for (int y = area.y0 + rows * band / bands; y < area.y0 + rows * (band + 1) / bands; ++y) row(y);
        });
    }

    void resolve_pixel(std::size_t p) {
        const std::uint32_t* s = &colour_[p * samples_];
#if MODELKIT_SSE2
        if (samples_ == 4) {
            // The four samples in one register: equal ones are copied, others
            // averaged per channel with the same rounding as below.
            __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_shuffle_epi32(all, 0))) == 0xFFFF) {
                output_.pixels[p] = s[0];
                return;
            }
            const __m128i zero = _mm_setzero_si128();
            __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi8(all, zero), _mm_unpackhi_epi8(all, zero));
            __m128i sums = _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));
            __m128i mean = _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
            // The alpha byte's mean is the share of the samples drawn on.
            output_.pixels[p] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mean, zero)));
            return;
        }
#endif
        bool uniform = true;
        for (int i = 1; i < samples_ && uniform; ++i) uniform = s[i] == s[0];
        if (uniform) {
            output_.pixels[p] = s[0];  // exact: untouched pixels keep the clear colour
            return;
        }
        unsigned a = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < samples_; ++i) {
            a += s[i] >> 24;
            r += (s[i] >> 16) & 0xFF;
            g += (s[i] >> 8) & 0xFF;
            b += s[i] & 0xFF;
        }
        unsigned n = static_cast<unsigned>(samples_), half = n / 2;
        output_.pixels[p] =
            (((a + half) / n) << 24) | (((r + half) / n) << 16) | (((g + half) / n) << 8) | ((b + half) / n);
    }

    material_shading shading_of(const draw_model& model, std::size_t index);
    void set_up(const clip_vertex& a, const clip_vertex& b, const clip_vertex& c, int material, triangle_run& run);
    void transform_vertices(const skinned_mesh& mesh, const frame_matrices& matrices);
    std::size_t gather_materials(const draw_model& model);
    int set_up_runs(const model_data& data, std::size_t triangle_count);
    void set_up_clipped(const clip_vertex& p0, const clip_vertex& p1, const clip_vertex& p2, int material,
                        triangle_run& run);
    void raster_tiles(int run_count);
    bool choose_tiles(const draw_model& model, const frame_matrices& m, std::size_t triangle_count);
    redraw_key key_of(const draw_model& model, const frame_matrices& m) const;
    void raster(const triangle& t, const pixel_rect& tile);
    bool begin_walk(const triangle& t, const pixel_rect& tile, tile_walk& w) const;
    void next_row(const triangle& t, tile_walk& w) const;
    bool row_span(const triangle& t, const tile_walk& w, int& span0, int& span1) const;
    void walk_row_four(const triangle& t, const tile_walk& w, int y, int span0, int span1, pixel_batch& batch);
    void walk_row(const triangle& t, const tile_walk& w, int y, int span0, int span1, pixel_batch& batch);
    void flush(const triangle& t, pixel_batch& batch);
    // One pixel at a time, for processors without SSE2 (compiled everywhere, so it stays in step).
    [[maybe_unused]] void fill_pixel(const triangle& t, const float bary[3], std::size_t base, std::uint32_t mask,
                                     const float* sample_depth);
    void store_shaded(std::size_t base, std::uint32_t mask, rgb colour, float alpha, const float* sample_depth);
#if MODELKIT_SSE2
    void shade_four(const triangle& t, const __m128 bary[3], __m128 out[4]) const;
    bool store_opaque_four(const pixel_batch& batch, const __m128 shaded[4]);
#endif
    void store_opaque(std::size_t base, std::uint32_t mask, std::uint32_t packed, const float* sample_depth);
    rgb shade(const material_shading& m, const triangle& t, const surface& at, float& alpha) const;

    int width_ = 0, height_ = 0, samples_ = 1;
    std::int64_t sample_x_[16] = {}, sample_y_[16] = {};
    std::vector<std::uint32_t> colour_;
    std::vector<float> depth_;
    bgra_image output_;
    std::uint32_t clear_value_ = 0;
    bool dirty_known_ = false;  // false until the first full clear
    pixel_rect dirty_;          // drawn since the last clear
    pixel_rect output_area_;    // not the clear colour in output_
    pixel_rect changed_;        // what the last resolve changed
    int tiles_x_ = 0, tiles_y_ = 0;
    std::vector<pixel_rect> stale_;  // per tile: what still holds an earlier picture
    // Redrawing only what moved: whether the owner asked for it, what the
    // last picture was drawn from, and for this frame the points, the tiles
    // drawn again and whether only those are (frame_partial_).
    bool redraw_on_ = false;
    redraw_memory redraw_;
    std::vector<redraw_point> redraw_points_;
    std::vector<std::uint8_t> redraw_tiles_;
    bool frame_partial_ = false;
    bool clear_waiting_ = false;   // a clear not yet made: the frame's draw decides
    bool tiles_resolved_ = false;  // the frame's one whole draw resolved its tiles as it drew them
    int draws_since_clear_ = 0;
    int clears_since_resolve_ = 0;
    int texture_quality_ = default_texture_quality;  // see texture_quality() in modelkit_render.h
    std::array<image, 10> shared_toons_ = [] {
        std::array<image, 10> toons;
        for (int i = 0; i < 10; ++i) toons[static_cast<std::size_t>(i)] = make_shared_toon(i);
        return toons;
    }();
    vec3 eye_;
    // Halved copies of the textures drawn lately, by picture.
    std::map<const image*, mip_chain> mips_;
    // Specular tables by power (its bits); morphs that sweep a power make new
    // ones, so the draw starts over when there are many.
    std::map<std::uint32_t, std::vector<float>> specular_tables_;
    unsigned long draws_ = 0;
    void texture_levels_of(const image* picture, std::vector<texture_view>& levels);
    // Per draw, kept for their memory.
    std::vector<clip_vertex> vertices_;
    std::vector<material_shading> materials_;
    std::vector<triangle_run> runs_;
    std::vector<std::size_t> material_end_;  // index past each drawn material's triangles
    worker_pool workers_;
};

void software_renderer::texture_levels_of(const image* picture, std::vector<texture_view>& levels) {
    levels.clear();
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    levels.push_back(view_of(picture));
    if (picture->width <= 2 && picture->height <= 2) return;
    mip_chain& chain = mips_[picture];
    std::uint32_t fingerprint = fingerprint_of(*picture);
    if (chain.source != picture->rgba.data() || chain.width != picture->width || chain.height != picture->height ||
        chain.fingerprint != fingerprint) {
        chain = {};
        chain.source = picture->rgba.data(), chain.width = picture->width, chain.height = picture->height;
        chain.fingerprint = fingerprint;
        chain.halves.reserve(32);
        const image* last = picture;
        while (last->width > 1 || last->height > 1) {
            chain.halves.push_back(half_of(*last));
            last = &chain.halves.back();
        }
    }
    chain.last_used = draws_;
    for (const image& half : chain.halves) levels.push_back(view_of(&half));
}

material_shading software_renderer::shading_of(const draw_model& model, std::size_t index) {
    const model_data& data = *model.data;
    const material& mat = data.materials[index];
    const skinned_mesh& mesh = *model.mesh;
    material_values fallback{mat.diffuse, mat.specular, mat.specular_power, mat.ambient, mat.edge_color, mat.edge_size};
    const material_values& v = index < mesh.materials.size() ? mesh.materials[index] : fallback;
    auto texture_of = [&](std::int32_t i) -> const image* {
        if (!model.textures || i < 0 || static_cast<std::size_t>(i) >= model.textures->size()) return nullptr;
        const image* picture = (*model.textures)[static_cast<std::size_t>(i)];
        return picture && picture->width > 0 ? picture : nullptr;
    };
    material_shading s{};
    s.base = {std::clamp(v.diffuse.x * light_colour + v.ambient.x, 0.0f, 1.0f),
              std::clamp(v.diffuse.y * light_colour + v.ambient.y, 0.0f, 1.0f),
              std::clamp(v.diffuse.z * light_colour + v.ambient.z, 0.0f, 1.0f)};
    s.alpha = v.diffuse.w;
    s.texture = view_of(texture_of(mat.texture));
    texture_levels_of(texture_of(mat.texture), s.texture_levels);
    // Below quality 2 the full-size picture only, at 0 texel by texel.
    if (texture_quality_ < 2 && s.texture_levels.size() > 1) s.texture_levels.resize(1);
    for (texture_view& level : s.texture_levels) level.nearest = texture_quality_ == 0;
    s.texture_factor[0] = v.texture_factor.x, s.texture_factor[1] = v.texture_factor.y;
    s.texture_factor[2] = v.texture_factor.z, s.texture_factor[3] = v.texture_factor.w;
    if (mat.sphere == sphere_mode::multiply || mat.sphere == sphere_mode::add) {
        s.sphere = view_of(texture_of(mat.sphere_texture));
        s.sphere_adds = mat.sphere == sphere_mode::add;
        s.sphere_factor[0] = v.sphere_factor.x, s.sphere_factor[1] = v.sphere_factor.y,
        s.sphere_factor[2] = v.sphere_factor.z;
    }
    const image* toon =
        mat.shared_toon
            ? (mat.toon >= 0 && mat.toon < 10 ? &shared_toons_[static_cast<std::size_t>(mat.toon)] : nullptr)
            : texture_of(mat.toon);
    texture_view toon_view = view_of(toon);
    s.toon = static_cast<bool>(toon_view);
    if (s.toon) {
        // The ramp is read down its middle column; sampled at 1/256 steps and
        // interpolated, it equals the filtered picture for ramps up to 256 high.
        for (int i = 0; i <= 256; ++i) {
            float t[4];
            toon_view.sample(0.5f, i / 256.0f, true, t);
            s.toon_ramp[static_cast<std::size_t>(i)] = {t[0] * v.toon_factor.x, t[1] * v.toon_factor.y,
                                                        t[2] * v.toon_factor.z};
        }
    }
    s.specular = v.specular;
    s.specular_power = v.specular_power;
    s.specular_table = nullptr;
    if (s.specular_power >= 1.0f && s.specular_power <= table_power_limit) {
        std::uint32_t key;
        std::memcpy(&key, &s.specular_power, 4);
        std::vector<float>& table = specular_tables_[key];
        if (table.empty()) {
            table.resize(specular_steps + 1);
            table[0] = 0.0f;
            for (int i = 1; i <= specular_steps; ++i)
                table[static_cast<std::size_t>(i)] =
                    fast_pow(static_cast<float>(i) / specular_steps, s.specular_power) * light_colour;
        }
        s.specular_table = table.data();
    }
    s.cull = !(mat.flags & material_double_sided);
    return s;
}

// Makes the edge functions and bounds of one clipped, projected triangle and
// bins it, or drops it when it is culled, degenerate or off the picture.
void software_renderer::set_up(const clip_vertex& a0, const clip_vertex& b0, const clip_vertex& c0, int material,
                               triangle_run& run) {
    float area = (b0.sx - a0.sx) * (c0.sy - a0.sy) - (c0.sx - a0.sx) * (b0.sy - a0.sy);
    if (std::fabs(area) < 1e-12f) return;
    // Front faces run clockwise on screen (rows grow downwards): positive area.
    bool back = area < 0;
    if (back && materials_[static_cast<std::size_t>(material)].cull) return;
    const clip_vertex& a = a0;
    const clip_vertex& b = back ? c0 : b0;
    const clip_vertex& c = back ? b0 : c0;

    int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.sx, b.sx, c.sx}))));
    int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.sx, b.sx, c.sx}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.sy, b.sy, c.sy}))));
    int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.sy, b.sy, c.sy}))));
    if (x0 > x1 || y0 > y1 || !drawn_this_frame(x0, y0, x1, y1)) return;

    std::int64_t area_fixed = (b.fx - a.fx) * (c.fy - a.fy) - (b.fy - a.fy) * (c.fx - a.fx);
    if (area_fixed <= 0) return;

    // Made where it is kept: a copy from the stack would read back in wide
    // loads what was just written in single stores, which stalls.
    std::uint32_t number = static_cast<std::uint32_t>(run.triangles.size());
    triangle& t = run.triangles.emplace_back();
    t.v[0] = &a, t.v[1] = &b, t.v[2] = &c;
    // Edge i lies opposite vertex i: (b, c), (c, a), (a, b).
    const clip_vertex* from[3] = {&b, &c, &a};
    const clip_vertex* to[3] = {&c, &a, &b};
    for (int i = 0; i < 3; ++i) {
        const clip_vertex& p = *from[i];
        const clip_vertex& q = *to[i];
        t.A[i] = p.fy - q.fy;
        t.B[i] = q.fx - p.fx;
        t.C[i] = (q.fy - p.fy) * p.fx - (q.fx - p.fx) * p.fy;
        // Top or left edge of a clockwise triangle (y down): samples exactly on it are inside.
        bool top_left = (p.fy == q.fy && q.fx > p.fx) || q.fy < p.fy;
        if (top_left) t.C[i] += 1;
    }
    t.inv_area_fixed = 1.0 / static_cast<double>(area_fixed);
    t.inv_area = 1.0f / std::fabs(area);
    // Depth and barycentric steps: the same for every tile the triangle touches.
    t.dz_dx = (t.A[0] * double(a.sz) + t.A[1] * double(b.sz) + t.A[2] * double(c.sz)) * t.inv_area_fixed;
    t.dz_dy = (t.B[0] * double(a.sz) + t.B[1] * double(b.sz) + t.B[2] * double(c.sz)) * t.inv_area_fixed;
    for (int i = 0; i < 3; ++i) {
        t.inverse_step[i] = x1 - x0 >= 4 && t.A[i] != 0 ? 1.0 / (double(t.A[i]) * 256.0) : 0.0;
        t.bary_dx[i] = (from[i]->sy - to[i]->sy) * t.inv_area;
        t.bary_dy[i] = (to[i]->sx - from[i]->sx) * t.inv_area;
    }
    t.x0 = x0, t.y0 = y0, t.x1 = x1, t.y1 = y1;
    t.material = material;
    t.back = back;
    t.texture_level = 0;
    const material_shading& shading = materials_[static_cast<std::size_t>(material)];
    if (shading.texture_levels.size() > 1) {
        // Texels per pixel over the triangle: half the log2 of the area ratio.
        float texel_area = std::fabs((b.uv.x - a.uv.x) * (c.uv.y - a.uv.y) - (c.uv.x - a.uv.x) * (b.uv.y - a.uv.y)) *
                           static_cast<float>(shading.texture.width) * static_cast<float>(shading.texture.height);
        float ratio = texel_area / std::fabs(area);
        if (ratio > 2.0f) {
            int level = static_cast<int>(0.5f * std::log2(ratio) + 0.5f);
            t.texture_level = std::clamp(level, 0, static_cast<int>(shading.texture_levels.size()) - 1);
        }
    }

    for (int ty = y0 / tile_size; ty <= y1 / tile_size; ++ty)
        for (int tx = x0 / tile_size; tx <= x1 / tile_size; ++tx)
            run.bins[static_cast<std::size_t>(ty * tiles_x_ + tx)].push_back(number);
    run.x0 = std::min(run.x0, x0), run.y0 = std::min(run.y0, y0);
    run.x1 = std::max(run.x1, x1 + 1), run.y1 = std::max(run.y1, y1 + 1);
}

rgb software_renderer::shade(const material_shading& m, const triangle& t, const surface& at, float& alpha) const {
    const clip_vertex& a = *t.v[0];
    rgb colour = m.base;
    alpha = m.alpha;
    if (m.texture) {
        float s[4];
        m.texture_levels[static_cast<std::size_t>(t.texture_level)].sample(at.uv.x, at.uv.y, false, s);
        colour.r *= s[0] * m.texture_factor[0];
        colour.g *= s[1] * m.texture_factor[1];
        colour.b *= s[2] * m.texture_factor[2];
        alpha *= s[3] * m.texture_factor[3];
    }
    if (alpha <= 0.0f) return colour;
    vec3 normal = at.normal;
    if (a.normal.x == 0 && a.normal.y == 0 && a.normal.z == 0) normal = {0, 0, -1};
    if (t.back) normal = -normal;
    vec3 n = unit(normal);
    if (m.sphere) {
        vec3 view_normal = at.view_normal;
        if (t.back) view_normal = -view_normal;
        vec3 vn = unit(view_normal);
        float s[4];
        m.sphere.sample(vn.x * 0.5f + 0.5f, 0.5f - vn.y * 0.5f, true, s);
        if (m.sphere_adds) {
            colour.r += s[0] * m.sphere_factor[0], colour.g += s[1] * m.sphere_factor[1],
                colour.b += s[2] * m.sphere_factor[2];
        } else {
            colour.r *= s[0] * m.sphere_factor[0], colour.g *= s[1] * m.sphere_factor[1],
                colour.b *= s[2] * m.sphere_factor[2];
        }
    }
    if (m.toon) {
        // Lit surfaces read the top of the ramp, surfaces turned away the bottom.
        float lit = dot(n, -light_direction);
        float ramp = std::clamp(0.5f - lit * 0.5f, 0.0f, 1.0f) * 256.0f;
        int i = std::min(255, static_cast<int>(ramp));
        float f = ramp - i;
        const rgb &lo = m.toon_ramp[static_cast<std::size_t>(i)], &hi = m.toon_ramp[static_cast<std::size_t>(i) + 1];
        colour.r *= lo.r + (hi.r - lo.r) * f;
        colour.g *= lo.g + (hi.g - lo.g) * f;
        colour.b *= lo.b + (hi.b - lo.b) * f;
    }
    if (m.specular_power > 0) {
        vec3 half_vector = unit(unit(eye_ - at.world) - light_direction);
        float d = dot(n, half_vector);
        if (d > 0) {
            float s;
            if (m.specular_table) {
                float step = std::min(d, 1.0f) * specular_steps;
                int i = std::min(specular_steps - 1, static_cast<int>(step));
                s = m.specular_table[i] +
                    (m.specular_table[i + 1] - m.specular_table[i]) * (step - static_cast<float>(i));
            } else {
                s = fast_pow(std::min(d, 1.0f), m.specular_power) * light_colour;
            }
            colour.r += m.specular.x * s, colour.g += m.specular.y * s, colour.b += m.specular.z * s;
        }
    }
    return colour;
}

// The first (or last) pixel of a row where an edge may hold samples, from the
// crossing point worked out in double: q is where the edge value reaches zero,
// in pixels from the row's first pixel.  Rounding can move q by far less than
// a pixel, so one pixel of margin keeps the span a superset of the exact one;
// the per-pixel coverage test then decides exactly.
inline int span_bound(double q, int limit) {
    q = std::clamp(q, -2.0, static_cast<double>(limit) + 2.0);
    return static_cast<int>(q + 2.0) - 2;  // floor, q + 2 being positive
}

#if MODELKIT_SSE2
// Lane masks for the sample bits 0..15 of a four-sample pixel.
alignas(16) const std::uint32_t lane_masks[16][4] = {
    {0, 0, 0, 0},     {~0u, 0, 0, 0},     {0, ~0u, 0, 0},     {~0u, ~0u, 0, 0},    {0, 0, ~0u, 0},   {~0u, 0, ~0u, 0},
    {0, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, 0}, {0, 0, 0, ~0u},     {~0u, 0, 0, ~0u},    {0, ~0u, 0, ~0u}, {~0u, ~0u, 0, ~0u},
    {0, 0, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u}};
#endif

void software_renderer::raster(const triangle& t, const pixel_rect& tile) {
    tile_walk w;
    if (!begin_walk(t, tile, w)) return;
    pixel_batch batch;
    for (int y = w.y0; y <= w.y1; ++y) {
        if (y > w.y0) next_row(t, w);
        int span0, span1;
        if (!row_span(t, w, span0, span1)) continue;
#if MODELKIT_SSE2
        if (samples_ == 4) {
            walk_row_four(t, w, y, span0, span1, batch);
            continue;
        }
#endif
        walk_row(t, w, y, span0, span1, batch);
    }
    flush(t, batch);
}

// The block where a triangle meets a tile, its samples' edge offsets, and the
// depth and barycentric values at the block's first pixel.
bool software_renderer::begin_walk(const triangle& t, const pixel_rect& tile, tile_walk& w) const {
    w.x0 = std::max(t.x0, tile.x0), w.x1 = std::min(t.x1, tile.x1 - 1);
    w.y0 = std::max(t.y0, tile.y0), w.y1 = std::min(t.y1, tile.y1 - 1);
    if (w.x0 > w.x1 || w.y0 > w.y1) return false;
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &c = *t.v[2];
    const int n = samples_;

    // Edge values of each sample relative to the pixel's corner.
    for (int i = 0; i < 3; ++i) {
        w.best_offset[i] = INT64_MIN, w.worst_offset[i] = INT64_MAX;
        for (int k = 0; k < n; ++k) {
            w.offset[i][k] = t.A[i] * sample_x_[k] + t.B[i] * sample_y_[k];
            w.best_offset[i] = std::max(w.best_offset[i], w.offset[i][k]);
            w.worst_offset[i] = std::min(w.worst_offset[i], w.offset[i][k]);
        }
    }
    // Depth at the block's first pixel corner from the exact edge functions,
    // computed without the top-left bias: the bias of at most 1 per edge
    // shifts the depth by less than 1/area_fixed, which is negligible.
    std::int64_t X0 = std::int64_t(w.x0) * 256, Y0 = std::int64_t(w.y0) * 256;
    double w0 = double(t.A[0] * X0 + t.B[0] * Y0 + t.C[0]);
    double w1 = double(t.A[1] * X0 + t.B[1] * Y0 + t.C[1]);
    double w2 = double(t.A[2] * X0 + t.B[2] * Y0 + t.C[2]);
    w.z_corner = (w0 * a.sz + w1 * b.sz + w2 * c.sz) * t.inv_area_fixed;
    for (int k = 0; k < n; ++k)
        w.sample_dz[k] = static_cast<float>(t.dz_dx * double(sample_x_[k]) + t.dz_dy * double(sample_y_[k]));
    w.dz_pixel_x = static_cast<float>(t.dz_dx * 256);
    // Rows of a few pixels are simply walked; wider ones are cut to the span
    // their edges allow.
    w.wide = w.x1 - w.x0 >= 4;

#if MODELKIT_SSE2
    // Four samples test together: per edge two pairs of 64-bit lanes hold
    // e + offset - 1, whose sign bits are the samples outside that edge.
    if (n == 4) {
        for (int i = 0; i < 3; ++i) {
            w.sample_edge_offset[i][0] = _mm_set_epi64x(w.offset[i][1] - 1, w.offset[i][0] - 1);
            w.sample_edge_offset[i][1] = _mm_set_epi64x(w.offset[i][3] - 1, w.offset[i][2] - 1);
            w.edge_step[i] = _mm_set1_epi64x(t.A[i] * 256);
        }
        w.sample_dz4 = _mm_setr_ps(w.sample_dz[0], w.sample_dz[1], w.sample_dz[2], w.sample_dz[3]);
    }
#endif

    // Barycentric weights at the first pixel centre from the float screen
    // positions, and the edge values at its corner.
    const clip_vertex* from[3] = {&b, &c, &a};
    const clip_vertex* to[3] = {&c, &a, &b};
    for (int i = 0; i < 3; ++i) {
        w.bary_row[i] = ((to[i]->sx - from[i]->sx) * (w.y0 + 0.5f - from[i]->sy) -
                         (to[i]->sy - from[i]->sy) * (w.x0 + 0.5f - from[i]->sx)) *
                        t.inv_area;
        w.e_row[i] = t.A[i] * X0 + t.B[i] * Y0 + t.C[i];
    }
    w.z_row = static_cast<float>(w.z_corner);
    w.row = 0;
    return true;
}

void software_renderer::next_row(const triangle& t, tile_walk& w) const {
    for (int i = 0; i < 3; ++i) w.e_row[i] += t.B[i] * 256, w.bary_row[i] += t.bary_dy[i];
    ++w.row;
    w.z_row = static_cast<float>(w.z_corner + t.dz_dy * double(w.row * 256));
}

// The row's span: about the pixels where some sample may be inside all three
// edges (a pixel wider than exact at each end).  False when it is empty.
bool software_renderer::row_span(const triangle& t, const tile_walk& w, int& span0, int& span1) const {
    span0 = w.x0, span1 = w.x1;
    if (!w.wide) return true;
    for (int i = 0; i < 3; ++i) {
        std::int64_t v = w.e_row[i] + w.best_offset[i];
        if (t.A[i] > 0) span0 = std::max(span0, w.x0 + span_bound(-double(v) * t.inverse_step[i], w.x1 - w.x0));
        else if (t.A[i] < 0)
            span1 = std::min(span1, w.x0 + span_bound(-double(v) * t.inverse_step[i], w.x1 - w.x0) + 1);
        else if (v <= 0) span1 = span0 - 1;
    }
    return span0 <= span1;
}

// Edge values and barycentric weights at the span's first pixel.
inline void start_span(const triangle& t, const tile_walk& w, int span0, std::int64_t e[3], float bary[3]) {
    for (int i = 0; i < 3; ++i) e[i] = w.e_row[i], bary[i] = w.bary_row[i];
    if (span0 > w.x0)
        for (int i = 0; i < 3; ++i)
            e[i] += t.A[i] * 256 * (span0 - w.x0), bary[i] += t.bary_dx[i] * static_cast<float>(span0 - w.x0);
}

#if MODELKIT_SSE2
// One row of four-sample pixels: coverage and depth of the four samples in
// one register each.
void software_renderer::walk_row_four(const triangle& t, const tile_walk& w, int y, int span0, int span1,
                                      pixel_batch& batch) {
    std::int64_t e[3];
    float start[3];
    start_span(t, w, span0, e, start);
    // The three weights in the first three lanes step together.
    __m128 bary = _mm_setr_ps(start[0], start[1], start[2], 0.0f);
    const __m128 bary_dx = _mm_setr_ps(t.bary_dx[0], t.bary_dx[1], t.bary_dx[2], 0.0f);
    __m128i sample_edge[3][2];
    for (int i = 0; i < 3; ++i) {
        __m128i value = _mm_set1_epi64x(e[i]);
        sample_edge[i][0] = _mm_add_epi64(value, w.sample_edge_offset[i][0]);
        sample_edge[i][1] = _mm_add_epi64(value, w.sample_edge_offset[i][1]);
    }
    const __m128 zero4 = _mm_setzero_ps(), one4 = _mm_set1_ps(1.0f);
    std::size_t base = (static_cast<std::size_t>(y) * width_ + span0) * 4;
    for (int x = span0; x <= span1; ++x, base += 4) {
        int outside = 0;
        for (int i = 0; i < 3; ++i) {
            outside |= _mm_movemask_pd(_mm_castsi128_pd(sample_edge[i][0])) |
                       (_mm_movemask_pd(_mm_castsi128_pd(sample_edge[i][1])) << 2);
            sample_edge[i][0] = _mm_add_epi64(sample_edge[i][0], w.edge_step[i]);
            sample_edge[i][1] = _mm_add_epi64(sample_edge[i][1], w.edge_step[i]);
        }
        if (outside != 0xF) {
            // Depth test of the covered samples, all four at once.
            float z_pixel = w.z_row + w.dz_pixel_x * static_cast<float>(x - w.x0);
            __m128 z4 = _mm_add_ps(_mm_set1_ps(z_pixel), w.sample_dz4);
            __m128 stored = _mm_loadu_ps(&depth_[base]);
            __m128 pass =
                _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(z4, zero4), _mm_cmple_ps(z4, one4)), _mm_cmplt_ps(z4, stored));
            std::uint32_t mask = static_cast<std::uint32_t>(_mm_movemask_ps(pass) & ~outside & 0xF);
            if (mask) {
                float sample_depth[4];
                _mm_storeu_ps(sample_depth, z4);
                if (batch.add(bary, base, mask, sample_depth, 4)) flush(t, batch);
            }
        }
        bary = _mm_add_ps(bary, bary_dx);
    }
}
#endif

// One row of pixels of any sample count.
void software_renderer::walk_row(const triangle& t, const tile_walk& w, int y, int span0, int span1,
                                 pixel_batch& batch) {
    const int n = samples_;
    std::int64_t e[3];
    float bary[3];
    start_span(t, w, span0, e, bary);
    std::size_t base = (static_cast<std::size_t>(y) * width_ + span0) * n;
    for (int x = span0; x <= span1; ++x, base += n) {
        if (e[0] + w.best_offset[0] > 0 && e[1] + w.best_offset[1] > 0 && e[2] + w.best_offset[2] > 0) {
            std::uint32_t mask = 0;
            float sample_depth[16];
            float z_pixel = w.z_row + w.dz_pixel_x * static_cast<float>(x - w.x0);
            if (n == 1) {
                // The one sample is the pixel centre, inside as just tested.
                float z = z_pixel + w.sample_dz[0];
                if (z >= 0 && z <= 1 && z < depth_[base]) sample_depth[0] = z, mask = 1;
            } else {
                // Inside pixels (every sample inside every edge) skip the edge tests.
                bool all_inside =
                    e[0] + w.worst_offset[0] > 0 && e[1] + w.worst_offset[1] > 0 && e[2] + w.worst_offset[2] > 0;
                for (int k = 0; k < n; ++k) {
                    if (!all_inside &&
                        (e[0] + w.offset[0][k] <= 0 || e[1] + w.offset[1][k] <= 0 || e[2] + w.offset[2][k] <= 0))
                        continue;
                    float z = z_pixel + w.sample_dz[k];
                    if (z < 0 || z > 1 || z >= depth_[base + k]) continue;
                    sample_depth[k] = z;
                    mask |= 1u << k;
                }
            }
            if (mask && batch.add(bary, base, mask, sample_depth, n)) flush(t, batch);
        }
        for (int i = 0; i < 3; ++i) e[i] += t.A[i] * 256, bary[i] += t.bary_dx[i];
    }
}

// Shades one pixel at its centre and writes the colour and depth of the
// samples in mask (those covered and in front).
void software_renderer::fill_pixel(const triangle& t, const float bary[3], std::size_t base, std::uint32_t mask,
                                   const float* sample_depth) {
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &c = *t.v[2];
    // Perspective-correct attributes at the pixel centre (clamped into the triangle).
    float b0 = std::max(0.0f, bary[0]), b1 = std::max(0.0f, bary[1]), b2 = std::max(0.0f, bary[2]);
    float sum = b0 + b1 + b2;
    if (sum <= 0) b0 = 1, sum = 1;
    float p[3] = {b0 * a.inv_w, b1 * b.inv_w, b2 * c.inv_w};
    float inv = 1.0f / (p[0] + p[1] + p[2]);
    p[0] *= inv, p[1] *= inv, p[2] *= inv;
    surface here;
    interpolate(a, b, c, p, here);
    float alpha;
    rgb colour = shade(materials_[static_cast<std::size_t>(t.material)], t, here, alpha);
    store_shaded(base, mask, colour, alpha, sample_depth);
}

// Writes a shaded colour to the samples in mask: opaque colours replace the
// samples, translucent ones blend over them.
void software_renderer::store_shaded(std::size_t base, std::uint32_t mask, rgb colour, float alpha,
                                     const float* sample_depth) {
    if (!(alpha > 0.0f)) return;
    colour.r = std::clamp(colour.r, 0.0f, 1.0f);
    colour.g = std::clamp(colour.g, 0.0f, 1.0f);
    colour.b = std::clamp(colour.b, 0.0f, 1.0f);
    if (alpha >= 1.0f) {
        std::uint32_t packed = 0xFF000000u | (static_cast<std::uint32_t>(colour.r * 255.0f + 0.5f) << 16) |
                               (static_cast<std::uint32_t>(colour.g * 255.0f + 0.5f) << 8) |
                               static_cast<std::uint32_t>(colour.b * 255.0f + 0.5f);
        store_opaque(base, mask, packed, sample_depth);
        return;
    }
    float keep = 1 - alpha;
    float r = colour.r * alpha * 255.0f + 0.5f, g = colour.g * alpha * 255.0f + 0.5f,
          bl = colour.b * alpha * 255.0f + 0.5f, a = alpha * 255.0f + 0.5f;
    auto mix = [keep](float src, std::uint32_t dst) {
        return static_cast<std::uint32_t>(src + static_cast<float>(dst) * keep);
    };
    // The sample's alpha gathers how much it covers, as the colours mix:
    // a translucent material over nothing covers only by its own alpha.
    for (int k = 0; k < samples_; ++k) {
        if (!(mask & (1u << k))) continue;
        std::uint32_t d = colour_[base + k];
        colour_[base + k] = (std::min(mix(a, d >> 24), 255u) << 24) | (mix(r, (d >> 16) & 0xFF) << 16) |
                            (mix(g, (d >> 8) & 0xFF) << 8) | mix(bl, d & 0xFF);
        depth_[base + k] = sample_depth[k];
    }
}

#if MODELKIT_SSE2
// The colour and alpha of four pixels, one per lane, as shading builds them up.
struct colour_four {
    __m128 r, g, b, alpha;
};

// Perspective-correct weights at four pixel centres (clamped into the
// triangle) from their screen-space barycentric weights.
inline void perspective_weights(const triangle& t, const __m128 bary[3], __m128 p[3]) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 b0 = _mm_max_ps(bary[0], zero), b1 = _mm_max_ps(bary[1], zero), b2 = _mm_max_ps(bary[2], zero);
    __m128 sum = _mm_add_ps(_mm_add_ps(b0, b1), b2);
    b0 = select(_mm_cmple_ps(sum, zero), one, b0);
    p[0] = _mm_mul_ps(b0, _mm_set1_ps(t.v[0]->inv_w));
    p[1] = _mm_mul_ps(b1, _mm_set1_ps(t.v[1]->inv_w));
    p[2] = _mm_mul_ps(b2, _mm_set1_ps(t.v[2]->inv_w));
    __m128 inv = _mm_div_ps(one, _mm_add_ps(_mm_add_ps(p[0], p[1]), p[2]));
    p[0] = _mm_mul_ps(p[0], inv), p[1] = _mm_mul_ps(p[1], inv), p[2] = _mm_mul_ps(p[2], inv);
}

// The material's colour times its texture.
inline colour_four textured_colour(const material_shading& m, const triangle& t, const __m128 p[3]) {
    colour_four c{_mm_set1_ps(m.base.r), _mm_set1_ps(m.base.g), _mm_set1_ps(m.base.b), _mm_set1_ps(m.alpha)};
    if (!m.texture) return c;
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &v2 = *t.v[2];
    __m128 s[4];
    sample_four(m.texture_levels[static_cast<std::size_t>(t.texture_level)],
                blend(a.uv.x, b.uv.x, v2.uv.x, p[0], p[1], p[2]), blend(a.uv.y, b.uv.y, v2.uv.y, p[0], p[1], p[2]),
                false, s);
    c.r = _mm_mul_ps(c.r, _mm_mul_ps(s[0], _mm_set1_ps(m.texture_factor[0])));
    c.g = _mm_mul_ps(c.g, _mm_mul_ps(s[1], _mm_set1_ps(m.texture_factor[1])));
    c.b = _mm_mul_ps(c.b, _mm_mul_ps(s[2], _mm_set1_ps(m.texture_factor[2])));
    c.alpha = _mm_mul_ps(c.alpha, _mm_mul_ps(s[3], _mm_set1_ps(m.texture_factor[3])));
    return c;
}

// The unit surface normal, turned towards the eye on back faces; a model
// without normals faces the eye.
inline lanes3 surface_normal(const triangle& t, const __m128 p[3]) {
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &c = *t.v[2];
    lanes3 normal = a.normal.x == 0 && a.normal.y == 0 && a.normal.z == 0
                        ? broadcast({0, 0, -1})
                        : blend(a.normal, b.normal, c.normal, p[0], p[1], p[2]);
    if (t.back) normal = negated(normal);
    return lanes_unit(normal);
}

// The sphere map, read where the view-space normal points, added or multiplied.
inline void apply_sphere(const material_shading& m, const triangle& t, const __m128 p[3], colour_four& c) {
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &v2 = *t.v[2];
    lanes3 view_normal = blend(a.view_normal, b.view_normal, v2.view_normal, p[0], p[1], p[2]);
    if (t.back) view_normal = negated(view_normal);
    lanes3 vn = lanes_unit(view_normal);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 s[4];
    sample_four(m.sphere, _mm_add_ps(_mm_mul_ps(vn.x, half), half), _mm_sub_ps(half, _mm_mul_ps(vn.y, half)), true, s);
    __m128 f0 = _mm_mul_ps(s[0], _mm_set1_ps(m.sphere_factor[0])),
           f1 = _mm_mul_ps(s[1], _mm_set1_ps(m.sphere_factor[1])),
           f2 = _mm_mul_ps(s[2], _mm_set1_ps(m.sphere_factor[2]));
    if (m.sphere_adds) c.r = _mm_add_ps(c.r, f0), c.g = _mm_add_ps(c.g, f1), c.b = _mm_add_ps(c.b, f2);
    else c.r = _mm_mul_ps(c.r, f0), c.g = _mm_mul_ps(c.g, f1), c.b = _mm_mul_ps(c.b, f2);
}

// min(a, b) of four integers (SSE2 has no such instruction).
inline __m128i lanes_min(__m128i a, __m128i b) {
    __m128i a_larger = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(a_larger, b), _mm_andnot_si128(a_larger, a));
}

// The toon ramp: lit surfaces read its top, surfaces turned away its bottom.
inline void apply_toon(const material_shading& m, const lanes3& n, colour_four& c) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    __m128 lit = lanes_dot(n, broadcast(-light_direction));
    // In [0, 256]: a NaN is taken to 0 by the max.
    __m128 ramp =
        _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(half, _mm_mul_ps(lit, half)), zero), one), _mm_set1_ps(256.0f));
    __m128i step = lanes_min(_mm_cvttps_epi32(ramp), _mm_set1_epi32(255));
    alignas(16) std::int32_t steps[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(steps), step);
    const rgb* lo[4];
    for (int lane = 0; lane < 4; ++lane) lo[lane] = &m.toon_ramp[static_cast<std::size_t>(steps[lane])];
    // The lanes' ramp entries gathered in registers (through memory, four
    // single stores read back as one wide load would stall).
    auto gather = [&lo](float rgb::*channel, int next) {
        return _mm_setr_ps(lo[0][next].*channel, lo[1][next].*channel, lo[2][next].*channel, lo[3][next].*channel);
    };
    __m128 f = _mm_sub_ps(ramp, _mm_cvtepi32_ps(step));
    float rgb::*channels[3] = {&rgb::r, &rgb::g, &rgb::b};
    __m128* colour[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k) {
        __m128 low = gather(channels[k], 0), high = gather(channels[k], 1);
        *colour[k] = _mm_mul_ps(*colour[k], _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), f)));
    }
}

// The specular highlight of the default light seen from eye, on the lanes
// facing it.
inline void apply_specular(const material_shading& m, const triangle& t, const __m128 p[3], const lanes3& n, vec3 eye,
                           colour_four& c) {
    const clip_vertex &a = *t.v[0], &b = *t.v[1], &v2 = *t.v[2];
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    lanes3 world = blend(a.world, b.world, v2.world, p[0], p[1], p[2]);
    lanes3 half_vector = lanes_unit(lanes_unit(broadcast(eye) - world) - broadcast(light_direction));
    __m128 d = lanes_dot(n, half_vector);
    __m128 facing = _mm_cmpgt_ps(d, zero);
    if (!_mm_movemask_ps(facing)) return;
    __m128 s;
    if (m.specular_table) {
        __m128 step = _mm_mul_ps(_mm_min_ps(d, one), _mm_set1_ps(static_cast<float>(specular_steps)));
        // Clamped to the table (lanes not facing the light are not used).
        __m128i index = _mm_cvttps_epi32(step);
        index = _mm_and_si128(index, _mm_cmpgt_epi32(index, _mm_setzero_si128()));
        index = lanes_min(index, _mm_set1_epi32(specular_steps - 1));
        alignas(16) std::int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        const float* table = m.specular_table;
        __m128 low = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        __m128 high = _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
        s = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), _mm_sub_ps(step, _mm_cvtepi32_ps(index))));
    } else {
        alignas(16) float ds[4], power[4];
        _mm_store_ps(ds, d);
        for (int lane = 0; lane < 4; ++lane)
            power[lane] = ds[lane] > 0 ? fast_pow(std::min(ds[lane], 1.0f), m.specular_power) * light_colour : 0.0f;
        s = _mm_setr_ps(power[0], power[1], power[2], power[3]);
    }
    c.r = select(facing, _mm_add_ps(c.r, _mm_mul_ps(_mm_set1_ps(m.specular.x), s)), c.r);
    c.g = select(facing, _mm_add_ps(c.g, _mm_mul_ps(_mm_set1_ps(m.specular.y), s)), c.g);
    c.b = select(facing, _mm_add_ps(c.b, _mm_mul_ps(_mm_set1_ps(m.specular.z), s)), c.b);
}

// shade() of four pixels of one triangle from their barycentric weights: the
// colours' channels and alphas in out[0..3], lane for lane what
// fill_pixel() and shade() give.
void software_renderer::shade_four(const triangle& t, const __m128 bary[3], __m128 out[4]) const {
    const material_shading& m = materials_[static_cast<std::size_t>(t.material)];
    __m128 p[3];
    perspective_weights(t, bary, p);
    colour_four c = textured_colour(m, t, p);
    if (_mm_movemask_ps(_mm_cmpgt_ps(c.alpha, _mm_setzero_ps())) != 0) {  // else nothing of these pixels is drawn
        lanes3 n = surface_normal(t, p);
        if (m.sphere) apply_sphere(m, t, p, c);
        if (m.toon) apply_toon(m, n, c);
        if (m.specular_power > 0) apply_specular(m, t, p, n, eye_, c);
    }
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.alpha;
}
#endif

// Shades the batch's pixels and writes their samples.
void software_renderer::flush(const triangle& t, pixel_batch& batch) {
    if (batch.count == 0) return;
#if MODELKIT_SSE2
    // One pixel per lane; unused lanes repeat the first.
    __m128 first = _mm_load_ps(batch.bary[0]);
    __m128 bary[3] = {first, batch.count > 1 ? _mm_load_ps(batch.bary[1]) : first,
                      batch.count > 2 ? _mm_load_ps(batch.bary[2]) : first};
    __m128 fourth = batch.count > 3 ? _mm_load_ps(batch.bary[3]) : first;
    _MM_TRANSPOSE4_PS(bary[0], bary[1], bary[2], fourth);  // weight per register, pixel per lane
    __m128 shaded[4];
    shade_four(t, bary, shaded);
    if (store_opaque_four(batch, shaded)) {
        batch.count = 0;
        return;
    }
    alignas(16) float channel[4][4];
    for (int k = 0; k < 4; ++k) _mm_store_ps(channel[k], shaded[k]);
    for (int lane = 0; lane < batch.count; ++lane)
        store_shaded(batch.base[lane], batch.mask[lane], {channel[0][lane], channel[1][lane], channel[2][lane]},
                     channel[3][lane], batch.depth[lane]);
#else
    for (int lane = 0; lane < batch.count; ++lane) {
        float weights[3] = {batch.bary[lane][0], batch.bary[lane][1], batch.bary[lane][2]};
        fill_pixel(t, weights, batch.base[lane], batch.mask[lane], batch.depth[lane]);
    }
#endif
    batch.count = 0;
}

#if MODELKIT_SSE2
// store_shaded() of a batch whose four lanes are all opaque and none a NaN:
// the colours packed together, each step what store_shaded() does to one.
// False, having written nothing, for any other batch.
bool software_renderer::store_opaque_four(const pixel_batch& batch, const __m128 shaded[4]) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    if (_mm_movemask_ps(_mm_cmpge_ps(shaded[3], one)) != 0xF) return false;
    __m128 broken = _mm_or_ps(_mm_cmpunord_ps(shaded[0], shaded[1]), _mm_cmpunord_ps(shaded[2], shaded[2]));
    if (_mm_movemask_ps(broken)) return false;
    __m128i channel[3];
    for (int k = 0; k < 3; ++k) {
        // std::clamp(v, 0, 1): min and max take the second operand when
        // they compare false, as std::clamp keeps v.
        __m128 clamped = _mm_min_ps(one, _mm_max_ps(zero, shaded[k]));
        channel[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    }
    __m128i packed =
        _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(channel[0], 16)),
                     _mm_or_si128(_mm_slli_epi32(channel[1], 8), channel[2]));
    alignas(16) std::uint32_t colours[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(colours), packed);
    for (int lane = 0; lane < batch.count; ++lane)
        store_opaque(batch.base[lane], batch.mask[lane], colours[lane], batch.depth[lane]);
    return true;
}
#endif

inline void software_renderer::store_opaque(std::size_t base, std::uint32_t mask, std::uint32_t packed,
                                            const float* sample_depth) {
#if MODELKIT_SSE2
    if (samples_ == 4) {
        // Both writes as selects between the old and new values.
        __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_masks[mask]));
        __m128i* colours = reinterpret_cast<__m128i*>(&colour_[base]);
        __m128i keep = _mm_loadu_si128(colours);
        _mm_storeu_si128(colours, _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(static_cast<int>(packed))),
                                               _mm_andnot_si128(lanes, keep)));
        __m128 pass = _mm_castsi128_ps(lanes), stored = _mm_loadu_ps(&depth_[base]);
        _mm_storeu_ps(&depth_[base],
                      _mm_or_ps(_mm_and_ps(pass, _mm_loadu_ps(sample_depth)), _mm_andnot_ps(pass, stored)));
        return;
    }
#endif
    for (int k = 0; k < samples_; ++k)
        if (mask & (1u << k)) colour_[base + k] = packed, depth_[base + k] = sample_depth[k];
}

void software_renderer::draw(const draw_model& model, const camera& view) {
    if (!model.data || !model.mesh || width_ == 0) return;
    const model_data& data = *model.data;
    const skinned_mesh& mesh = *model.mesh;
    if (mesh.positions.size() != data.vertices.size() || mesh.normals.size() != data.vertices.size() ||
        mesh.uvs.size() != data.vertices.size())
        return;
    eye_ = view.position;
    const frame_matrices m = matrices_of(model, view, width_, height_);
    transform_vertices(mesh, m);
    std::size_t triangle_count = gather_materials(model);
    if (!choose_tiles(model, m, triangle_count)) return;  // nothing moved: the picture stands
    int run_count = set_up_runs(data, triangle_count);
    raster_tiles(run_count);
}

// Which tiles this draw draws: all of them, or (the frame's only draw, with
// redrawing only what moves) those where something moved since the last
// frame.  False when that is none.
bool software_renderer::choose_tiles(const draw_model& model, const frame_matrices& m, std::size_t triangle_count) {
    ++draws_since_clear_;
    if (!redraw_on_ || draws_since_clear_ > 1) {
        // A further draw goes over the whole picture the first one left; a
        // frame of several draws is drawn whole next time.
        frame_partial_ = false;
        redraw_.forget();
        return true;
    }
    redraw_key key = key_of(model, m);
    const tile_grid grid{tile_size, tiles_x_, tiles_y_};
    bool waiting = clear_waiting_;
    clear_waiting_ = false;
    frame_partial_ = waiting && redraw_.moved_tiles(key, redraw_points_, model.data->indices.data(), triangle_count * 3,
                                                    grid, redraw_tiles_);
    if (frame_partial_) return std::find(redraw_tiles_.begin(), redraw_tiles_.end(), 1) != redraw_tiles_.end();
    if (waiting) clear_now(clear_value_);
    redraw_.remember(std::move(key), redraw_points_);
    return true;
}

redraw_key software_renderer::key_of(const draw_model& model, const frame_matrices& m) const {
    redraw_key key;
    key.model = model.data;
    key.vertex_count = model.mesh->positions.size();
    key.index_count = model.data->indices.size();
    key.view = m.view;
    key.world_view_projection = m.world_view_projection;
    key.eye = eye_;
    key.clear_value = clear_value_;
    key.materials = model.mesh->materials;
    if (model.textures) key.textures = *model.textures;
    return key;
}

// 1. Vertices: model, view and projection transforms, once per vertex.
void software_renderer::transform_vertices(const skinned_mesh& mesh, const frame_matrices& matrices) {
    const mat4& world = matrices.world;
    const mat4& view_matrix = matrices.view;
    const mat4& world_view_projection = matrices.world_view_projection;
    const std::size_t vertex_count = mesh.positions.size();
    vertices_.resize(vertex_count);
    if (redraw_on_) redraw_points_.resize(vertex_count);
    int vertex_blocks =
        static_cast<int>(std::min<std::size_t>(workers_.thread_count() * 4, (vertex_count + 1023) / 1024));
    workers_.run(vertex_blocks, [&](int block, int) {
        std::size_t first = vertex_count * block / vertex_blocks, last = vertex_count * (block + 1) / vertex_blocks;
        for (std::size_t i = first; i < last; ++i) {
            clip_vertex& v = vertices_[i];
            vec3 p = mesh.positions[i];
            const auto& m = world_view_projection.m;
            v.x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
            v.y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
            v.z = m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2];
            v.w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
            v.world = transform_point(world, p);
            v.normal = transform_vector(world, mesh.normals[i]);
            v.view_normal = transform_vector(view_matrix, v.normal);
            v.uv = mesh.uvs[i];
            if (v.w > 0) project(v, width_, height_);
            if (redraw_on_) {
                bool drawable = v.w > 0 && inside_all(v);
                redraw_points_[i] = {drawable ? v.sx : v.x, drawable ? v.sy : v.y, mesh.normals[i], v.uv, drawable};
            }
        }
    });
}

// Materials in order and the index past each one's triangles; the number of
// triangles drawn.  Texture copies not drawn for a few seconds' worth of
// frames are let go.
std::size_t software_renderer::gather_materials(const draw_model& model) {
    const model_data& data = *model.data;
    ++draws_;
    for (auto i = mips_.begin(); i != mips_.end();)
        i = draws_ - i->second.last_used > 600 ? mips_.erase(i) : std::next(i);
    materials_.clear();
    material_end_.clear();
    if (specular_tables_.size() > 64) specular_tables_.clear();
    std::size_t first = 0;
    for (std::size_t mi = 0; mi < data.materials.size(); ++mi) {
        std::size_t count = static_cast<std::size_t>(std::max(0, data.materials[mi].index_count));
        if (first + count > data.indices.size()) break;
        materials_.push_back(shading_of(model, mi));
        first += count;
        material_end_.push_back(first);
    }
    return first / 3;
}

// 2. Set-up and binning, in consecutive runs of triangles; the number of runs.
int software_renderer::set_up_runs(const model_data& data, std::size_t triangle_count) {
    int run_count = static_cast<int>(
        std::clamp<std::size_t>(triangle_count / 2048, 1, static_cast<std::size_t>(workers_.thread_count() * 2)));
    if (runs_.size() < static_cast<std::size_t>(run_count)) runs_.resize(static_cast<std::size_t>(run_count));
    const std::size_t tiles = static_cast<std::size_t>(tiles_x_) * tiles_y_;
    workers_.run(run_count, [&](int r, int) {
        triangle_run& run = runs_[static_cast<std::size_t>(r)];
        run.triangles.clear();
        run.clipped.clear();
        run.bins.resize(tiles);
        for (auto& bin : run.bins) bin.clear();
        run.x0 = width_, run.y0 = height_, run.x1 = 0, run.y1 = 0;
        std::size_t t_first = triangle_count * r / run_count, t_last = triangle_count * (r + 1) / run_count;
        std::size_t material = static_cast<std::size_t>(
            std::upper_bound(material_end_.begin(), material_end_.end(), t_first * 3) - material_end_.begin());
        for (std::size_t t = t_first; t < t_last; ++t) {
            while (material < material_end_.size() && t * 3 >= material_end_[material]) ++material;
            if (materials_[material].alpha <= 0) continue;
            const std::uint32_t* index = &data.indices[t * 3];
            if (index[0] >= vertices_.size() || index[1] >= vertices_.size() || index[2] >= vertices_.size()) continue;
            set_up_clipped(vertices_[index[0]], vertices_[index[1]], vertices_[index[2]], static_cast<int>(material),
                           run);
        }
    });
    for (int r = 0; r < run_count; ++r) {
        const triangle_run& run = runs_[static_cast<std::size_t>(r)];
        if (run.x1 > run.x0) dirty_ = unite(dirty_, {run.x0, run.y0, run.x1, run.y1});
    }
    return run_count;
}

// Sets up one triangle, first clipped against the near plane and the guard
// band when a corner lies outside them (a polygon of up to 8 corners, drawn
// as a fan).
void software_renderer::set_up_clipped(const clip_vertex& p0, const clip_vertex& p1, const clip_vertex& p2,
                                       int material, triangle_run& run) {
    if (inside_all(p0) && inside_all(p1) && inside_all(p2)) {
        set_up(p0, p1, p2, material, run);
        return;
    }
    clip_vertex polygon[2][8];
    int count = 3;
    polygon[0][0] = p0, polygon[0][1] = p1, polygon[0][2] = p2;
    int current = 0;
    for (int plane = 0; plane < clip_planes && count >= 3; ++plane) {
        const clip_vertex* in = polygon[current];
        clip_vertex* out = polygon[1 - current];
        int out_count = 0;
        for (int i = 0; i < count; ++i) {
            const clip_vertex& p = in[i];
            const clip_vertex& q = in[(i + 1) % count];
            float dp = plane_distance(p, plane), dq = plane_distance(q, plane);
            if (dp >= 0) out[out_count++] = p;
            if ((dp >= 0) != (dq >= 0) && out_count < 8) out[out_count++] = lerp(p, q, dp / (dp - dq));
        }
        count = out_count;
        current = 1 - current;
    }
    if (count < 3) return;
    std::size_t at = run.clipped.size();
    for (int i = 0; i < count; ++i) {
        clip_vertex v = polygon[current][i];
        if (v.w <= 0) {
            count = 0;
            break;
        }
        project(v, width_, height_);
        run.clipped.push_back(v);
    }
    for (int i = 1; i + 1 < count; ++i)
        set_up(run.clipped[at], run.clipped[at + static_cast<std::size_t>(i)],
               run.clipped[at + static_cast<std::size_t>(i) + 1], material, run);
}

// 3. Raster, tile by tile; each tile takes the runs in order.
void software_renderer::raster_tiles(int run_count) {
    // The first draw since a clear resolves each tile straight after drawing
    // it; resolve() then only clears what the last picture left outside.  A
    // further draw before resolve() makes resolve() go over the picture again.
    const bool resolve_here = !frame_partial_ && draws_since_clear_ == 1;
    tiles_resolved_ = resolve_here;
    workers_.run(tiles_x_ * tiles_y_, [&](int tile, int) {
        pixel_rect area = tile_area(tile);
        bool covered = false;
        for (int r = 0; r < run_count && !covered; ++r)
            covered = !runs_[static_cast<std::size_t>(r)].bins[static_cast<std::size_t>(tile)].empty();
        if (frame_partial_) {
            // Drawn again from nothing, whether or not anything covers it now.
            if (!redraw_tiles_[static_cast<std::size_t>(tile)]) return;
            clear_tile(tile);
        }
        if (!covered) {
            // Within what this frame drew, an earlier picture's leftovers go.
            if (resolve_here && !intersect(area, dirty_).empty()) {
                clear_stale(tile);
                resolve_tile(tile);
            }
            return;
        }
        clear_stale(tile);
        for (int r = 0; r < run_count; ++r) {
            const triangle_run& run = runs_[static_cast<std::size_t>(r)];
            const std::vector<std::uint32_t>& bin = run.bins[static_cast<std::size_t>(tile)];
            for (std::size_t i = 0; i < bin.size(); ++i) {
                // A tile's triangles lie far apart in memory: the next ones are
                // fetched while this one is drawn.
                if (i + 2 < bin.size()) prefetch(&run.triangles[bin[i + 2]], sizeof(triangle));
                if (i + 1 < bin.size())
                    for (const clip_vertex* v : run.triangles[bin[i + 1]].v) prefetch(v, sizeof(clip_vertex));
                raster(run.triangles[bin[i]], area);
            }
        }
        if (resolve_here) resolve_tile(tile);
    });
}

}  // namespace

std::unique_ptr<renderer> make_software_renderer() { return std::make_unique<software_renderer>(); }

}  // namespace modelkit
