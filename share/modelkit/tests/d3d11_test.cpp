// The Direct3D 11 renderer against the software renderer, under Wine here:
// its shaders compile with the compiler the machine has, it draws the kit's
// test scenes as the software renderer does (every channel within 8 on 99% of
// the pixels either covers, the rest exactly the clear colour in both), and
// the automatic choice falls back to software on a software Direct3D device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fixtures.h"
#include "modelkit_facade.h"
#include "modelkit_render_d3d11.h"
#include "modelkit_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace modelkit;
using fixture::card;
namespace fs = std::filesystem;

namespace {

// Every render and comparison uses this 96 by 96 frame, so compare walks 9216 pixels per scene.
constexpr int W = 96, H = 96;
// The background both renderers clear to; is_key tests a pixel against pack_bgra(key, 0), so "not
// covered" means an exact match with this packed value.
const colour key{1, 1, 1};

// Defaults put the camera 20 units out on -z, looking at the origin, with the model unrotated.
struct view {
    vec3 camera{0, 0, -20}, target{0, 0, 0};
    vec3 model_rotation;
};

// A ball of latitude rings: curved normals for the toon ramp and the
// specular highlight, a texture wrapped around it.
model_data ball() {
    // The scene starts with no cards and one texture name, so material texture 0 is stripes.png,
    // which write_textures creates in the same folder.
    model_data m = fixture::scene({}, {"stripes.png"});
    // This gives 17 rings of 25 vertices, 425 in all; the extra column s = sectors repeats s = 0
    // at u = 1, so the texture wraps without jumping back across the sphere.
    const int rings = 16, sectors = 24;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= sectors; ++s) {
            // theta runs from the top pole (y = +7) at r = 0 to the bottom pole at r = rings; phi
            // makes one full turn.
            float theta = pi * r / rings, phi = 2 * pi * s / sectors;
            vertex v;
            v.normal = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            // The unit normal scaled by 7 puts every vertex on a sphere of radius 7, which the
            // 96-pixel frame shows from 20 units away.
            v.position = v.normal * 7.0f;
            v.uv = {static_cast<float>(s) / sectors, static_cast<float>(r) / rings};
            v.bones[0] = 0;
            m.vertices.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            // a and b are neighbours on ring r, and c and d are the same two sectors on ring r +
            // 1, with a row stride of sectors + 1; for r = 0, s = 0 this gives 0, 1, 25, 26.
            std::uint32_t a = static_cast<std::uint32_t>(r * (sectors + 1) + s), b = a + 1, c = a + sectors + 1,
                          d = c + 1;
            // Clockwise as seen from outside.
            m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
        }
    material mat;
    mat.name = "ball";
    mat.diffuse = {0.8f, 0.6f, 0.5f, 1};
    mat.ambient = {0.3f, 0.25f, 0.2f};
    mat.specular = {0.4f, 0.4f, 0.4f};
    mat.specular_power = 20;
    mat.texture = 0;
    mat.shared_toon = true;
    mat.toon = 2;
    // One material draws every index: 16 rings x 24 sectors x 6 = 2304.
    mat.index_count = static_cast<std::int32_t>(m.indices.size());
    m.materials.push_back(mat);
    return m;
}

void write_textures(const std::string& folder) {
    // Writes 4-channel rows with a stride of w * 4 bytes; the result of stbi_write_png is not
    // checked.
    auto png = [&](const char* name, int w, int h, const std::vector<std::uint8_t>& rgba) {
        stbi_write_png((folder + "/" + name).c_str(), w, h, 4, rgba.data(), w * 4);
    };
    // A 2x2 picture whose texels are red, green, blue and white, so a texel-by-texel draw and a
    // filtered draw give visibly different pixels.
    png("checker.png", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    // The sphere-map and sphere-add textures are single flat texels, so their effect is the same
    // over the whole card.
    png("grey.sph", 1, 1, {128, 128, 128, 255});
    png("glow.spa", 1, 1, {60, 60, 60, 255});
    std::vector<std::uint8_t> stripes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Columns switch every 4 pixels between 160 and 255 in red and green, with blue always
            // 255, giving four bands across the 16-pixel width.
            std::uint8_t v = (x / 4) % 2 ? 255 : 160;
            stripes.insert(stripes.end(), {v, v, 255, 255});
        }
    png("stripes.png", 16, 16, stripes);
}

// Lends one renderer to several kits, so that the scenes share one device
// (making a Direct3D device under Wine takes seconds).
class borrowed final : public renderer {
public:
    // Only a reference is held: the kit owns and destroys this wrapper, while the wrapped renderer
    // must outlive every kit it is lent to. Every override forwards unchanged.
    explicit borrowed(renderer& r) : r_(r) {}
    bool resize(int width, int height, int samples) override { return r_.resize(width, height, samples); }
    void clear(colour c) override { r_.clear(c); }
    void draw(const draw_model& model, const camera& view) override { r_.draw(model, view); }
    const bgra_image& resolve() override { return r_.resolve(); }
    pixel_rect changed_area() const override { return r_.changed_area(); }
    void release_model(const model_data& model) override { r_.release_model(model); }
    void set_texture_quality(int quality) override { r_.set_texture_quality(quality); }

private:
    renderer& r_;
};

// Each call builds a new kit, loads folder/model.pmx, draws one frame and returns what present()
// gives; a failed initialise or load is recorded as a test failure but the function still returns
// an image.
bgra_image render(std::unique_ptr<renderer> backend, const std::string& folder, const view& v, int samples,
                  int quality = default_texture_quality) {
    kit k;
    k.set_background(key);
    k.set_antialiasing_quality(quality);
    EXPECT_EQ(k.initialise(W, H, samples, std::move(backend)), 1);
    int handle = k.model_load(folder + "/model.pmx");
    EXPECT_GE(handle, 0);
    k.clear();
    // Near 0.1 and far 250 comfortably contain models about 20 units from the camera.
    k.camera_set_near_far(0.1f, 250);
    k.camera_set_position_target(v.camera, v.target);
    k.model_set_rotation(handle, v.model_rotation);
    k.model_draw(handle);
    return k.present();
}

struct agreement {
    int covered = 0;  // pixels either renderer covers
    int close = 0;    // of those, every channel within 8
    int stray = 0;    // pixels one leaves at the clear colour and the other does not, away from any edge
};

bool is_key(const bgra_image& p, int x, int y) { return p.at(x, y) == pack_bgra(key, 0); }

// Counts over the whole frame: a pixel counts as covered when either renderer leaves the clear
// colour, close when every compared channel differs by at most 8 (100 against 108 passes, against
// 109 it fails), and stray when only one renderer covers it and no neighbour is covered by the
// other.
agreement compare(const bgra_image& software, const bgra_image& gpu) {
    agreement a;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool s = !is_key(software, x, y), g = !is_key(gpu, x, y);
            if (!s && !g) continue;
            ++a.covered;
            std::uint32_t p = software.at(x, y), q = gpu.at(x, y);
            bool near = true;
            // Shifts 0, 8 and 16 take the three low bytes of the packed pixel; the top byte is not
            // compared.
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) <= 8;
            if (near) ++a.close;
            if (s != g) {
                // Coverage may differ only along an edge: the renderer that
                // leaves this pixel clear covers one of its neighbours.
                const bgra_image& bare = s ? gpu : software;
                // The 3x3 neighbourhood is clipped at the image border; the centre pixel itself is
                // clear in bare, so only a true neighbour can set edge.
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < W && ny < H && !is_key(bare, nx, ny)) edge = true;
                    }
                if (!edge) ++a.stray;
            }
        }
    return a;
}

}  // namespace

TEST(Direct3D11, MakesADeviceAndCompilesItsShaders) {
    renderer_report report;
    auto gpu = make_d3d11_renderer(&report);
    ASSERT_TRUE(gpu) << report.why;
    EXPECT_FALSE(report.adapter.empty());
    EXPECT_TRUE(gpu->resize(W, H, 4));
    // Asking for 16 samples must still succeed, because resize falls back to a sample count the
    // device supports.
    EXPECT_TRUE(gpu->resize(W, H, 16)) << "more samples than the device has fall back to fewer";
}

TEST(Direct3D11, DrawsTheTestScenesAsTheSoftwareRendererDoes) {
    // A mid-grey, untextured card is the base that the other cards change one field at a time.
    auto plain = [] {
        card c;
        c.diffuse = {0.5f, 0.5f, 0.5f, 1};
        c.ambient = {0.2f, 0.2f, 0.2f};
        return c;
    };
    card textured = plain();
    // Texture indices refer to the textures list below: 0 is checker.png, 1 grey.sph and 2
    // glow.spa.
    textured.diffuse = {1, 1, 1, 1}, textured.ambient = {0.4f, 0.4f, 0.4f}, textured.texture = 0;
    card multiply = textured;
    multiply.texture = -1, multiply.sphere = 1, multiply.sphere_kind = sphere_mode::multiply;
    card add = plain();
    // Ambient is zeroed so that the added sphere colour stands out against a darker base.
    add.ambient = {0, 0, 0}, add.sphere = 2, add.sphere_kind = sphere_mode::add;
    card toon = textured;
    toon.texture = -1, toon.toon = 9, toon.normal = {0, -1, 0};
    card red = plain();
    red.diffuse = {1, 0, 0, 1}, red.ambient = {0.4f, 0, 0}, red.depth = 2;
    card blue = plain();
    // Half-transparent blue drawn after the red card, so blending depends on material order being
    // kept.
    blue.diffuse = {0, 0, 1, 0.5f}, blue.ambient = {0, 0, 0.4f}, blue.half = 3;
    card away = plain();
    away.facing_away = true, away.double_sided = true;
    card shiny = plain();
    shiny.specular = {0.5f, 0.5f, 0.5f}, shiny.specular_power = 8, shiny.normal = {0.3f, 0.4f, -0.8f};
    const std::vector<std::string> textures{"checker.png", "grey.sph", "glow.spa"};
    // slanted turns the model 0.3 about z; turned also moves the camera off the axis and rotates
    // the model about x and y.
    const view slanted{{0, 0, -20}, {0, 0, 0}, {0, 0, 0.3f}};
    const view turned{{3, 4, -18}, {0, 0, 0}, {0.2f, 0.5f, 0}};
    struct scene_case {
        const char* name;
        model_data model;
        view v;
        int samples;
    } cases[] = {
        {"shaded card, 1 sample", fixture::scene({plain()}, {}), slanted, 1},
        {"shaded card, 4 samples", fixture::scene({plain()}, {}), slanted, 4},
        {"textured", fixture::scene({textured}, textures), {}, 4},
        {"sphere multiply", fixture::scene({multiply}, textures), {}, 4},
        {"sphere add", fixture::scene({add}, textures), {}, 4},
        {"toon", fixture::scene({toon}, textures), {}, 4},
        {"alpha in material order", fixture::scene({red, blue}, {}), {}, 4},
        {"double-sided back face", fixture::scene({away}, {}), {}, 4},
        {"specular", fixture::scene({shiny}, {}), {}, 4},
        {"textured toon ball", ball(), turned, 4},
        {"culled back faces",
         fixture::scene({[] {
                            card c;
                            c.facing_away = true;
                            return c;
                        }()},
                        {}),
         {},
         4},
    };
    renderer_report report;
    // One device serves every case through borrowed, since creating a Direct3D device under Wine
    // takes seconds.
    auto direct3d = make_d3d11_renderer(&report);
    ASSERT_TRUE(direct3d) << report.why;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder with the textures and its own model.pmx; the folder is
        // removed once both images have been rendered.
        std::string folder = fixture::temp_dir();
        write_textures(folder);
        fixture::write_bytes(folder + "/model.pmx", write_pmx(c.model));
        bgra_image gpu = render(std::make_unique<borrowed>(*direct3d), folder, c.v, c.samples);
        bgra_image software = render(make_software_renderer(), folder, c.v, c.samples);
        fs::remove_all(folder);
        agreement a = compare(software, gpu);
        // Both renderers must cull the away-facing card, so the only check is that nothing is
        // covered.
        if (std::string(c.name) == "culled back faces") {
            EXPECT_EQ(a.covered, 0) << "nothing drawn by either";
            continue;
        }
        EXPECT_GT(a.covered, 200) << "the scene is drawn";
        // An integer form of at least 99% close: with 1000 covered pixels, at least 990 must be
        // close.
        EXPECT_GE(a.close * 100, a.covered * 99)
            << a.covered - a.close << " of " << a.covered << " pixels differ by more than 8";
        EXPECT_EQ(a.stray, 0) << "pixels off the model's edges that only one renderer covers";
        // The corners are far from every scene's model: exactly the clear colour in both.
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}}) {
            EXPECT_TRUE(is_key(gpu, x, y));
            EXPECT_TRUE(is_key(software, x, y));
        }
    }
}

// Anti-aliasing quality 0 draws the model's textures texel by texel on the
// GPU too: a picture of its own, drawn as the software renderer draws it.
TEST(Direct3D11, AntialiasingQualityZeroDrawsTexelByTexel) {
    card textured;
    textured.diffuse = {1, 1, 1, 1}, textured.ambient = {0.4f, 0.4f, 0.4f}, textured.texture = 0;
    renderer_report report;
    auto direct3d = make_d3d11_renderer(&report);
    ASSERT_TRUE(direct3d) << report.why;
    std::string folder = fixture::temp_dir();
    write_textures(folder);
    fixture::write_bytes(folder + "/model.pmx", write_pmx(fixture::scene({textured}, {"checker.png"})));
    // The same device draws at quality 0 and at quality 2; the two results must differ, and the
    // quality-0 image must match the software renderer at quality 0.
    bgra_image sharp = render(std::make_unique<borrowed>(*direct3d), folder, {}, 4, 0);
    bgra_image smooth = render(std::make_unique<borrowed>(*direct3d), folder, {}, 4, 2);
    bgra_image software = render(make_software_renderer(), folder, {}, 4, 0);
    fs::remove_all(folder);
    EXPECT_NE(sharp.pixels, smooth.pixels);
    agreement a = compare(software, sharp);
    EXPECT_GT(a.covered, 200) << "the scene is drawn";
    EXPECT_GE(a.close * 100, a.covered * 99)
        << a.covered - a.close << " of " << a.covered << " pixels differ by more than 8";
    EXPECT_EQ(a.stray, 0);
}

TEST(RendererChoice, EachSettingMakesItsRenderer) {
    renderer_report report;
    auto software = make_renderer(renderer_choice::software, &report);
    ASSERT_TRUE(software);
    EXPECT_FALSE(report.gpu);

    auto gpu = make_renderer(renderer_choice::gpu, &report);
    ASSERT_TRUE(gpu);
    EXPECT_TRUE(report.gpu) << "the GPU setting keeps Direct3D even on a software device: " << report.why;

    auto automatic = make_renderer(renderer_choice::automatic, &report);
    ASSERT_TRUE(automatic);
    // Whatever the machine, the automatic choice keeps the GPU exactly when the device is not a
    // software one.
    EXPECT_EQ(report.gpu, !report.software_device) << report.why;
    // This suite runs under Wine on a machine without a GPU: Wine draws
    // Direct3D through Mesa's software OpenGL, although DXGI names a made-up
    // hardware adapter.
    if (std::getenv("WINEPREFIX")) {
        EXPECT_TRUE(report.software_device) << "adapter " << report.adapter;
        EXPECT_FALSE(report.gpu);
        EXPECT_NE(report.why.find("software"), std::string::npos) << report.why;
    }
}
