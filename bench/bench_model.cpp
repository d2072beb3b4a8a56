/*
 * Builds a benchmark character from the figure builder and splits the triangles of its biggest
 * materials four ways until a face budget is reached. It then gives each material a texture slot
 * by its name and writes everything into a folder. textured_character produces only the model
 * data. write_textured_character stores that model with write_pmx, adds pictures made by pattern
 * and sphere_glow, and adds every motion from figure::all_motions. subdivide appends its new
 * vertices straight onto the model, so the index list is rebuilt only after every material has
 * been split.
 */
#include "bench_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

#include "figure_builder.h"
#include "modelkit_writer.h"
#include "motions.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace bench_model {

using namespace modelkit;

namespace {

figure::style look() {
    return {"ベンチ",
            "Bench",
            "A textured figure for benchmarks.",
            {1.0f, 0.88f, 0.8f},
            {0.6f, 0.35f, 0.7f},
            {0.4f, 0.2f, 0.5f},
            {0.8f, 0.3f, 0.2f},
            {0.2f, 0.3f, 0.6f},
            {0.95f, 0.95f, 0.9f},
            {0.2f, 0.2f, 0.25f},
            {0.3f, 0.15f, 0.1f},
            {0.9f, 0.2f, 0.3f},
            true,
            5.0f};
}

// The point halfway along an edge; weights follow the first end unless both
// ends hang from the same bones, where they are averaged.
vertex midpoint(const vertex& a, const vertex& b) {
    vertex v = a;
    v.position = (a.position + b.position) * 0.5f;
    v.normal = normalize(a.normal + b.normal);
    v.uv = {(a.uv.x + b.uv.x) * 0.5f, (a.uv.y + b.uv.y) * 0.5f};
    // Both the weighting type and all four bone slots must match in order, so a vertex bound to
    // bones {1,2,…} and one bound to {2,1,…} leave v with a's weights unchanged.
    bool same_bones = a.weighting == b.weighting && std::equal(a.bones, a.bones + 4, b.bones);
    if (same_bones)
        for (int i = 0; i < 4; ++i) v.weights[i] = (a.weights[i] + b.weights[i]) * 0.5f;
    return v;
}

// Splits every triangle of [first, first + count) indices into four, sharing
// the new edge points between neighbours so that no cracks open.
std::vector<std::uint32_t> subdivide(model_data& m, std::size_t first, std::size_t count) {
    // Keyed by the smaller and then the larger end, so edge 7–3 seen from one triangle and 3–7
    // from its neighbour give the same new vertex.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> edge_points;
    auto point = [&](std::uint32_t a, std::uint32_t b) {
        auto key = std::minmax(a, b);
        auto found = edge_points.find(key);
        if (found != edge_points.end()) return found->second;
        // midpoint reads through references into m.vertices, but it has returned its copy before
        // push_back can reallocate.
        m.vertices.push_back(midpoint(m.vertices[a], m.vertices[b]));
        std::uint32_t index = static_cast<std::uint32_t>(m.vertices.size() - 1);
        edge_points[key] = index;
        return index;
    };
    std::vector<std::uint32_t> out;
    // Only whole triangles are split: with count 7, the triangles at first and first + 3 are taken
    // and the seventh index is dropped.
    for (std::size_t t = first; t + 2 < first + count; t += 3) {
        std::uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        std::uint32_t ab = point(a, b), bc = point(b, c), ca = point(c, a);
        // Three corner triangles and the centre one, each keeping the winding of a, b, c: 12
        // indices per input triangle, so one face becomes four.
        out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    return out;
}

// RGBA pictures made from a few patterns.
std::vector<std::uint8_t> pattern(int w, int h, int kind) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 1;
            if (kind == 0) v = 0.8f + 0.2f * std::sin(x * 0.05f) * std::sin(y * 0.07f);                 // skin
            else if (kind == 1) v = 0.7f + 0.3f * std::fabs(std::sin(x * 0.4f + std::sin(y * 0.02f)));  // hair strands
            else if (kind == 2) v = ((x / 16 + y / 16) % 2) ? 1.0f : 0.75f;                             // cloth check
            else v = 0.85f + 0.15f * std::sin((x + y) * 0.2f);                                          // trim weave
            std::uint8_t* o = &p[(static_cast<std::size_t>(y) * w + x) * 4];
            o[0] = static_cast<std::uint8_t>(255 * v);
            // Green is nudged up and blue down, each clamped to 1; at v = 1 the pixel is 255, 255,
            // 249 because the cast truncates 249.9.
            o[1] = static_cast<std::uint8_t>(255 * std::min(1.0f, v * 1.02f));
            o[2] = static_cast<std::uint8_t>(255 * std::min(1.0f, v * 0.98f));
            o[3] = 255;
        }
    return p;
}

// A grey spot centred 35% across and 30% down that peaks at half brightness: d = 0 gives 127, and
// d = 0.2 gives (1 − 0.6) · 0.5 = 0.2.
std::vector<std::uint8_t> sphere_glow(int side) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float dx = (x + 0.5f) / side - 0.35f, dy = (y + 0.5f) / side - 0.3f;
            float v = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy) * 3) * 0.5f;
            std::uint8_t* o = &p[(static_cast<std::size_t>(y) * side + x) * 4];
            o[0] = o[1] = o[2] = static_cast<std::uint8_t>(255 * v);
            o[3] = 255;
        }
    return p;
}

}  // namespace

model_data textured_character(int target_faces) {
    model_data m = figure::build(look());
    // Subdivide the materials with the most faces first while the total stays
    // within the target.
    std::vector<std::size_t> first(m.materials.size());
    // Running totals of index_count, valid while each material owns a consecutive run of m.indices
    // in material order: with counts 300 and 600, the second material starts at 300.
    std::size_t at = 0;
    for (std::size_t i = 0; i < m.materials.size(); ++i)
        first[i] = at, at += static_cast<std::size_t>(m.materials[i].index_count);
    std::vector<std::size_t> order(m.materials.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return m.materials[a].index_count > m.materials[b].index_count; });
    std::size_t faces = m.indices.size() / 3;
    std::vector<std::vector<std::uint32_t>> per_material(m.materials.size());
    for (std::size_t i = 0; i < m.materials.size(); ++i)
        per_material[i].assign(m.indices.begin() + static_cast<std::ptrdiff_t>(first[i]),
                               m.indices.begin() + static_cast<std::ptrdiff_t>(first[i] + m.materials[i].index_count));
    for (std::size_t i : order) {
        std::size_t count = per_material[i].size() / 3;
        // Splitting adds three faces per face, and an overshooting material is skipped rather than
        // ending the search. At 8000 faces and a target of 30000, a 6000-face material brings the
        // total to 26000, a 2000-face one (32000) is passed over, and a 1000-face one still fits
        // at 29000.
        if (faces + 3 * count > static_cast<std::size_t>(target_faces)) continue;
        // subdivide reads the untouched original m.indices; they are cleared only after the loop.
        per_material[i] = subdivide(m, first[i], per_material[i].size());
        faces += 3 * count;
    }
    // Rebuilt in material order so that each run again matches its new index_count.
    m.indices.clear();
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
        m.materials[i].index_count = static_cast<std::int32_t>(per_material[i].size());
        m.indices.insert(m.indices.end(), per_material[i].begin(), per_material[i].end());
    }

    // Textures by kind of surface; a sphere map shines on the hair.
    m.textures = {"skin.png", "hair.png", "cloth.png", "trim.png", "hair.spa"};
    // Indices into m.textures: 1 and 4 are hair.png and hair.spa, 2 is cloth.png, 3 is trim.png,
    // and any other name gets 0, skin.png.
    for (material& mat : m.materials) {
        const std::string& n = mat.name;
        if (n == "髪" || n == "眉") mat.texture = 1, mat.sphere_texture = 4, mat.sphere = sphere_mode::add;
        else if (n == "服" || n == "タイツ" || n == "靴") mat.texture = 2;
        else if (n == "フリル" || n == "リボン") mat.texture = 3;
        else mat.texture = 0;
    }
    return m;
}

bool write_textured_character(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A failure here shows up only later, as a failed stream or stb write.
    fs::create_directories(folder, error);
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(fs::path(folder) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };
    bool ok = write("model.pmx", write_pmx(textured_character()));
    const struct {
        const char* name;
        int w, h, kind;
    } pictures[] = {
        {"skin.png", 512, 512, 0}, {"hair.png", 512, 1024, 1}, {"cloth.png", 1024, 1024, 2}, {"trim.png", 256, 256, 3}};
    for (const auto& p : pictures) {
        std::string path = (fs::path(folder) / p.name).string();
        // Once ok is false, the short-circuit means no further pictures are generated or written.
        ok = ok && stbi_write_png(path.c_str(), p.w, p.h, 4, pattern(p.w, p.h, p.kind).data(), p.w * 4);
    }
    // Sphere maps are BMP pictures under another name.
    std::string sphere = (fs::path(folder) / "hair.spa").string();
    ok = ok && stbi_write_bmp(sphere.c_str(), 64, 64, 4, sphere_glow(64).data());
    auto motions = figure::all_motions();
    for (std::size_t i = 0; i < motions.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "model%03zu.vmd", i);
        ok = ok && write(file, write_vmd(motions[i]));
    }
    return ok;
}

}  // namespace bench_model
