// Rendering through the facade, the way the host drives it: models written to
// a temporary folder, loaded, posed, drawn and read back pixel by pixel.  Each
// scene is also compared with its golden picture in golden/ (regenerate them
// with MODELKIT_UPDATE_GOLDEN=1 after a deliberate change, and look at them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fixtures.h"
#include "modelkit_facade.h"
#include "modelkit_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace modelkit;
namespace fs = std::filesystem;

namespace {

constexpr int W = 96, H = 96;
const colour key{1, 1, 1};

using fixture::card;
using fixture::scene;

void write_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
}

// A 2x2 texture: red, green / blue, white (top row first).
void write_checker(const std::string& path) {
    write_png(path, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

struct rendered {
    bgra_image picture;
    int r(int x, int y) const { return (picture.at(x, y) >> 16) & 0xFF; }
    int g(int x, int y) const { return (picture.at(x, y) >> 8) & 0xFF; }
    int b(int x, int y) const { return picture.at(x, y) & 0xFF; }
};

struct view {
    vec3 camera{0, 0, -20}, target{0, 0, 0};
    vec3 model_position, model_rotation;
    int samples = 1;
    int quality = -1;  // the anti-aliasing quality; -1 leaves the kit's default
};

rendered render(const model_data& model, const view& v = {}, const std::string& folder = fixture::temp_dir()) {
    fixture::write_bytes(folder + "/model.pmx", write_pmx(model));
    kit k;
    k.set_background(key);
    if (v.quality >= 0) k.set_antialiasing_quality(v.quality);
    EXPECT_EQ(k.initialise(W, H, v.samples), 1);
    int handle = k.model_load(folder + "/model.pmx");
    EXPECT_GE(handle, 0);
    k.clear();
    k.camera_set_near_far(0.1f, 250);
    k.camera_set_position_target(v.camera, v.target);
    k.model_set_position(handle, v.model_position);
    k.model_set_rotation(handle, v.model_rotation);
    k.model_draw(handle);
    rendered out{k.present()};
    fs::remove_all(folder);
    return out;
}

// Compares with golden/<name>.png (max channel difference 6 on 99% of pixels).
void expect_golden(const rendered& image, const std::string& name) {
    std::string path = std::string(GOLDEN_DIR) + "/" + name + ".png";
    std::vector<std::uint8_t> rgba(image.picture.pixels.size() * 4);
    for (std::size_t i = 0; i < image.picture.pixels.size(); ++i) {
        std::uint32_t p = image.picture.pixels[i];
        rgba[i * 4] = static_cast<std::uint8_t>(p >> 16), rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p), rgba[i * 4 + 3] = 255;
    }
    if (std::getenv("MODELKIT_UPDATE_GOLDEN")) {
        write_png(path, image.picture.width, image.picture.height, rgba);
        return;
    }
    modelkit::image golden;
    std::string error;
    ASSERT_TRUE(load_image(path, golden, error)) << name << ": " << error;
    ASSERT_EQ(golden.width, image.picture.width);
    std::size_t off = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgba[i + c]) - int(golden.rgba[i + c])) > 6) {
                ++off;
                break;
            }
    EXPECT_LE(off, rgba.size() / 4 / 100) << name << ": " << off << " pixels differ from the golden picture";
}

// Nothing drawn on the pixel: exactly the clear colour, alpha 0.
bool is_key(const rendered& image, int x, int y) { return image.picture.at(x, y) == pack_bgra(key, 0); }

int alpha_of(std::uint32_t p) { return static_cast<int>(p >> 24); }

// The model's own colour of an edge pixel: its mix with the clear colour
// taken apart by the share (alpha) the model covers.
int unmixed_red(std::uint32_t p) {
    int a = alpha_of(p);
    return a ? ((static_cast<int>((p >> 16) & 0xFF) - (255 - a) * key.r / 255) * 255 + a / 2) / a : 0;
}

}  // namespace

TEST(Render, ShadedCardAndExactClearColourAtEverySampleCount) {
    for (int samples : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(samples);
        view v;
        v.samples = samples;
        v.model_rotation = {0, 0, 0.3f};  // slanted edges cross the sample rows
        card c;
        c.diffuse = {0.5f, 0.5f, 0.5f, 1};
        c.ambient = {0.2f, 0.2f, 0.2f};
        rendered image = render(scene({c}, {}), v);
        // The card (10 units wide at 20 units, 60 degree view) covers the middle.
        int lit = 0, cleared = 0, fringe = 0;
        const int lit_red = image.r(W / 2, H / 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint32_t p = image.picture.at(x, y);
                if (is_key(image, x, y)) {
                    ++cleared;
                } else if (image.r(x, y) == lit_red) {
                    ++lit;
                    EXPECT_EQ(alpha_of(p), 255) << x << "," << y << ": covered wholly";
                } else {
                    ++fringe;
                    // An edge pixel says how much of it the card covers, and
                    // its colour less the clear colour's share is the card's.
                    EXPECT_GT(alpha_of(p), 0) << x << "," << y;
                    EXPECT_LT(alpha_of(p), 255) << x << "," << y;
                    EXPECT_NEAR(unmixed_red(p), lit_red, 255 / samples + 3) << x << "," << y;
                }
            }
        EXPECT_GT(cleared, W * H / 2);
        EXPECT_GT(lit, 500);
        // Colour: diffuse * 154/255 + ambient, no light term beyond that.
        EXPECT_NEAR(image.r(W / 2, H / 2), std::lround((0.5f * 154 / 255 + 0.2f) * 255), 2);
        // Without anti-aliasing there are no in-between pixels; with it the edges blend.
        if (samples == 1) EXPECT_EQ(fringe, 0);
        else EXPECT_GT(fringe, 0);
        // Far from the card every pixel is exactly the key colour.
        for (int x = 0; x < W; ++x) EXPECT_TRUE(is_key(image, x, 2));
        expect_golden(image, "card_samples_" + std::to_string(samples));
    }
}

TEST(Render, TexturedToonAndSphereMaps) {
    std::string folder = fixture::temp_dir();
    write_checker(folder + "/checker.png");
    write_png(folder + "/grey.sph", 1, 1, {128, 128, 128, 255});
    write_png(folder + "/glow.spa", 1, 1, {60, 60, 60, 255});
    auto base = [] {
        card c;
        c.diffuse = {1, 1, 1, 1};
        c.ambient = {0.4f, 0.4f, 0.4f};  // 0.6 + 0.4: full brightness
        return c;
    };
    card textured = base();
    textured.texture = 0;
    rendered t = render(scene({textured}, {"checker.png", "grey.sph", "glow.spa"}), {}, folder);
    // At the texel centres (a quarter of the card from its middle, about 10
    // pixels) the filtered texture shows the texel colours.
    EXPECT_GT(t.r(W / 2 - 11, H / 2 - 11), 225);
    EXPECT_LT(t.g(W / 2 - 11, H / 2 - 11), 30);
    EXPECT_GT(t.g(W / 2 + 10, H / 2 - 11), 225);
    EXPECT_GT(t.b(W / 2 - 11, H / 2 + 10), 225);
    EXPECT_GT(t.r(W / 2 + 10, H / 2 + 10), 225);
    EXPECT_GT(t.g(W / 2 + 10, H / 2 + 10), 225);
    expect_golden(t, "textured");

    card multiply = base();
    multiply.sphere = 1;
    multiply.sphere_kind = sphere_mode::multiply;
    card add = base();
    add.diffuse = {0.5f, 0.5f, 0.5f, 1};
    add.ambient = {0, 0, 0};
    add.sphere = 2;
    add.sphere_kind = sphere_mode::add;
    add.x = 0;
    folder = fixture::temp_dir();
    write_checker(folder + "/checker.png");
    write_png(folder + "/grey.sph", 1, 1, {128, 128, 128, 255});
    write_png(folder + "/glow.spa", 1, 1, {60, 60, 60, 255});
    rendered m = render(scene({multiply}, {"checker.png", "grey.sph", "glow.spa"}), {}, folder);
    EXPECT_NEAR(m.r(W / 2, H / 2), 128, 3) << "white times a grey sphere map";
    expect_golden(m, "sphere_multiply");
    folder = fixture::temp_dir();
    write_png(folder + "/glow.spa", 1, 1, {60, 60, 60, 255});
    rendered a = render(scene({add}, {"", "", "glow.spa"}), {}, folder);
    EXPECT_NEAR(a.r(W / 2, H / 2), std::lround(0.5f * 154 + 60), 3) << "the sphere map adds";
    expect_golden(a, "sphere_add");

    // Toon: the light falls from above, (-0.5, -1, 0.5).  A surface whose
    // normal points down reads the shaded bottom of the ramp; one turned to
    // the light reads its lit top.
    card shaded = base();
    shaded.toon = 9;
    shaded.normal = {0, -1, 0};
    card lit = shaded;
    lit.normal = {0, 1, 0};
    rendered dark = render(scene({shaded}, {}));
    rendered bright = render(scene({lit}, {}));
    EXPECT_NEAR(dark.r(W / 2, H / 2), 160, 3) << "toon10's shade";
    EXPECT_EQ(bright.r(W / 2, H / 2), 255);
    expect_golden(dark, "toon");
}

// The anti-aliasing quality filters the model's textures: texel by texel at
// 0, smoothed from the full-size picture at 1, from a halved copy where the
// surface is drawn small at 2 (the default, the golden pictures' look) and 3.
TEST(Render, AntialiasingQualityFiltersTextures) {
    std::string folder = fixture::temp_dir();
    write_checker(folder + "/checker.png");
    // Stripes one texel wide: a small card reads them averaged from a halved copy.
    std::vector<std::uint8_t> stripes;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t v = x % 2 ? 255 : 0;
            stripes.insert(stripes.end(), {v, v, v, 255});
        }
    write_png(folder + "/stripes.png", 64, 64, stripes);
    card checker;
    checker.diffuse = {1, 1, 1, 1}, checker.ambient = {0.4f, 0.4f, 0.4f}, checker.texture = 0;
    card small = checker;
    small.texture = 1;
    const model_data near_card = scene({checker}, {"checker.png", "stripes.png"});
    const model_data far_card = scene({small}, {"checker.png", "stripes.png"});
    auto draw = [&](const model_data& m, int quality, vec3 camera) {
        std::string copy = fixture::temp_dir();
        fs::copy(folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        view v;
        v.camera = camera, v.quality = quality, v.samples = 4;
        return render(m, v, copy).picture.pixels;
    };
    const vec3 close{0, 0, -20}, far{0, 0, -90};
    struct quality_case {
        const char* name;
        const model_data& model;
        vec3 camera;
        int a, b;  // two qualities
        bool same;
    } cases[] = {
        {"unset is the default, 2", near_card, close, -1, 2, true},
        {"unset is the default, 2, on a small card", far_card, far, -1, 2, true},
        {"3 draws as 2", far_card, far, 3, 2, true},
        {"values out of range count as 2", far_card, far, 7, 2, true},
        {"texel by texel against smoothed", near_card, close, 0, 2, false},
        {"full-size picture against its halved copy", far_card, far, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = draw(c.model, c.a, c.camera), b = draw(c.model, c.b, c.camera);
        EXPECT_EQ(a == b, c.same);
    }
    // Texel by texel, a pixel just off the card's middle shows its texel's own
    // colour; smoothed, it mixes the four texels.
    rendered sharp{}, smooth{};
    sharp.picture.width = smooth.picture.width = W, sharp.picture.height = smooth.picture.height = H;
    sharp.picture.pixels = draw(near_card, 0, close);
    smooth.picture.pixels = draw(near_card, 2, close);
    EXPECT_GT(sharp.r(W / 2 - 2, H / 2 - 2), 225);
    EXPECT_LT(sharp.g(W / 2 - 2, H / 2 - 2), 30);
    EXPECT_LT(sharp.b(W / 2 - 2, H / 2 - 2), 30);
    EXPECT_GT(smooth.g(W / 2 - 2, H / 2 - 2) + smooth.b(W / 2 - 2, H / 2 - 2), 60);
    fs::remove_all(folder);
}

TEST(Render, AlphaBlendsInMaterialOrder) {
    card back;
    back.diffuse = {1, 0, 0, 1};
    back.ambient = {0.4f, 0, 0};
    back.depth = 2;
    card front;
    front.diffuse = {0, 0, 1, 0.5f};
    front.ambient = {0, 0, 0.4f};
    front.half = 3;
    rendered image = render(scene({back, front}, {}));
    // Half the blue over the red.
    EXPECT_NEAR(image.r(W / 2, H / 2), 128, 3);
    EXPECT_NEAR(image.b(W / 2, H / 2), 128, 3);
    EXPECT_GT(image.r(W / 2 + 13, H / 2), 250) << "red alone outside the blue card";
    // Drawn first, the translucent card blends with the key colour and then
    // hides the red behind it by depth: the order is the model's.
    rendered swapped = render(scene({front, back}, {}));
    EXPECT_LT(swapped.r(W / 2, H / 2), 10);
    expect_golden(image, "alpha_order");
}

TEST(Render, BackFacesCulledUnlessDoubleSided) {
    card away;
    away.facing_away = true;
    EXPECT_TRUE(is_key(render(scene({away}, {})), W / 2, H / 2));
    away.double_sided = true;
    rendered both = render(scene({away}, {}));
    EXPECT_FALSE(is_key(both, W / 2, H / 2));
    expect_golden(both, "double_sided");
}

TEST(Render, CameraAndModelPlacement) {
    card small;
    small.half = 1;
    small.diffuse = {0, 1, 0, 1};
    view v;
    v.model_position = {5, 0, 0};  // right of centre by a quarter of the half-width at 20 units
    rendered moved = render(scene({small}, {}), v);
    // Half-width of the view at 20 units: 20 * tan(30 deg) = 11.55; 5 units -> 0.433 of it.
    int expected_x = static_cast<int>(W / 2 + 0.433f * W / 2);
    EXPECT_FALSE(is_key(moved, expected_x, H / 2));
    EXPECT_TRUE(is_key(moved, W / 2, H / 2));
    // Turning the model half a turn about y swings a card that stands right of
    // the model's origin over to the left.
    view turn;
    turn.model_rotation = {0, pi, 0};
    small.double_sided = true;
    small.x = 5;
    rendered turned = render(scene({small}, {}), turn);
    EXPECT_FALSE(is_key(turned, W - expected_x, H / 2));
    EXPECT_TRUE(is_key(turned, expected_x, H / 2));
    small.x = 0;
    // Moving the camera up moves the picture down.
    view up;
    up.camera = {0, 5, -20};
    up.target = {0, 5, 0};
    rendered lower = render(scene({small}, {}), up);
    EXPECT_TRUE(is_key(lower, W / 2, H / 2));
    EXPECT_FALSE(is_key(lower, W / 2, expected_x));
    expect_golden(moved, "placement");
}

TEST(Facade, DrivesAModelAsTheHostDoes) {
    std::string folder = fixture::temp_dir();
    fixture::write_bytes(folder + "/model.pmx", write_pmx(fixture::leg_model()));
    fixture::write_bytes(folder + "/model000.vmd",
                         write_vmd(fixture::motion_of({{"センター", 0, {}, {}}, {"センター", 30, {4, 0, 0}, {}}})));
    fixture::write_bytes(
        folder + "/model001.vmd",
        write_vmd(fixture::motion_of({{"センター", 0, {-4, 0, 0}, {}}, {"センター", 20, {-4, 0, 0}, {}}})));
    kit k;
    ASSERT_EQ(k.initialise(64, 64, 4), 1);
    int handle = k.model_load(folder + "/model.pmx");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(k.motion_count(handle), 2);
    EXPECT_EQ(k.motion_total_time(handle, 0), 30.0f);
    EXPECT_EQ(k.motion_total_time(handle, 1), 20.0f);
    EXPECT_LE(k.motion_total_time(handle, 2), 0.0f) << "a motion that does not exist";
    EXPECT_EQ(k.material_count(handle), 1);
    EXPECT_EQ(k.material_set_outline(handle, 0, 0, 0), 1);
    EXPECT_EQ(k.model_load(folder + "/missing.pmx"), -1);

    int walk = k.motion_attach(handle, 0);
    ASSERT_GE(walk, 0);
    EXPECT_EQ(k.attached_total_time(handle, walk), 30.0f);
    k.attachment_set_time(handle, walk, 15);
    k.model_draw(handle);
    EXPECT_NEAR(k.model(handle) ? 1 : 0, 1, 0);
    // Cross-fade: the new motion at 0.25, the old at 0.75.
    int step = k.motion_attach(handle, 1);
    ASSERT_GE(step, 0);
    EXPECT_NE(step, walk);
    k.attachment_set_blend_rate(handle, step, 0.25f);
    k.attachment_set_blend_rate(handle, walk, 0.75f);
    k.attachment_set_time(handle, walk, 30);
    EXPECT_EQ(k.model_draw(handle), 1);
    EXPECT_EQ(k.motion_detach(handle, walk), 1);
    EXPECT_EQ(k.motion_detach(handle, walk), 0) << "detached once";
    EXPECT_EQ(k.attachment_set_time(handle, walk, 1), 0);
    EXPECT_EQ(k.motion_attach(handle, 0), walk) << "the slot is reused";
    EXPECT_EQ(k.model_delete(handle), 1);
    EXPECT_EQ(k.model_draw(handle), 0);
    EXPECT_EQ(k.motion_count(handle), 0);
    fs::remove_all(folder);
}

// Only the pixels a frame changed need presenting: the rectangle of what was
// drawn now and in the frame before, every pixel outside it still exact.
TEST(Facade, PresentsOnlyTheRectangleThatChanged) {
    card small;
    small.half = 1;
    std::string folder = fixture::temp_dir();
    fixture::write_bytes(folder + "/model.pmx", write_pmx(scene({small}, {})));
    kit k;
    k.set_background(key);
    ASSERT_EQ(k.initialise(W, H, 4), 1);
    int handle = k.model_load(folder + "/model.pmx");
    ASSERT_GE(handle, 0);
    k.camera_set_near_far(0.1f, 250);
    k.camera_set_position_target({0, 0, -20}, {0, 0, 0});
    auto frame = [&](vec3 position, bool draw) {
        k.clear();
        k.model_set_position(handle, position);
        if (draw) k.model_draw(handle);
        return k.present();
    };
    auto covered = [](const bgra_image& p) {
        pixel_rect r{W, H, 0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (p.at(x, y) != pack_bgra(key, 0))
                    r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
        return r;
    };
    auto contains = [](pixel_rect outer, pixel_rect inner) {
        return inner.empty() ||
               (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1);
    };
    frame({}, true);  // the first frame after start changes everything
    bgra_image left = frame({-5, 0, 0}, true);
    pixel_rect left_area = covered(left), area = k.present_area();
    EXPECT_FALSE(left_area.empty());
    EXPECT_TRUE(contains(area, left_area));
    EXPECT_LT((area.x1 - area.x0) * (area.y1 - area.y0), W * H / 4) << "a small card changes a small rectangle";
    bgra_image right = frame({5, 0, 0}, true);
    area = k.present_area();
    EXPECT_TRUE(contains(area, covered(right)));
    EXPECT_TRUE(contains(area, left_area)) << "where the card was must be presented again, now cleared";
    EXPECT_EQ(right.at((left_area.x0 + left_area.x1) / 2, (left_area.y0 + left_area.y1) / 2), pack_bgra(key, 0));
    bgra_image empty = frame({}, false);
    EXPECT_TRUE(covered(empty).empty()) << "no model: the clear colour everywhere";
    EXPECT_TRUE(contains(k.present_area(), covered(right)));
    fs::remove_all(folder);
}
