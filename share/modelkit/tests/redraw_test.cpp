// Redrawing only what moved: a renderer that keeps its last picture and draws
// again only where vertices moved must give, frame after frame, the picture a
// renderer drawing every frame whole gives, and present only the pixels that
// changed.  Scenes of cards, moved vertex by vertex in the skinned mesh.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "modelkit_pose.h"
#include "modelkit_redraw.h"
#include "modelkit_render.h"

using namespace modelkit;

namespace {

constexpr int W = 160, H = 96;
// The camera 20 units in front of the cards: about 4.2 pixels a unit.
constexpr float pixels_per_unit = 48.0f / 0.57735f / 20.0f;

// Three cards far apart (left, right, and a small one at the top) and what
// both renderers draw them from.
struct redraw_scene {
    model_data data;
    skinned_mesh mesh;
    std::vector<const image*> textures;
    camera view;
    colour background{1, 1, 1};
    std::unique_ptr<renderer> partial = make_software_renderer(), whole = make_software_renderer();

    redraw_scene() {
        fixture::card left, right, top;
        left.x = -10, left.half = 3, right.x = 10, right.half = 3, top.y = 8, top.half = 1;
        right.diffuse = {0.2f, 0.6f, 1, 1};
        data = fixture::scene({left, right, top}, {});
        model_pose pose(data);
        pose.evaluate();
        skin_model(pose, mesh);
        view.position = {0, 0, -20};
        view.target = {0, 0, 0};
        partial->resize(W, H, 4);
        whole->resize(W, H, 4);
        partial->redraw_only_what_moves(true);
    }
    void move_card(int card, vec3 by) {
        for (int v = card * 4; v < card * 4 + 4; ++v) mesh.positions[static_cast<std::size_t>(v)] += by;
    }
    draw_model model() const { return {&data, &mesh, &textures, {}, {}}; }
    const bgra_image& draw(renderer& r, int draws = 1) {
        r.clear(background);
        for (int i = 0; i < draws; ++i) r.draw(model(), view);
        return r.resolve();
    }
};

// Pixels that differ between two pictures.
int differing(const bgra_image& a, const bgra_image& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

bool inside(const pixel_rect& r, int x, int y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

}  // namespace

// Each change, applied to both renderers' scene, then one frame drawn by
// each: the pictures are the same, and every pixel that differs from the
// frame before lies in the area the redrawing renderer says it changed.
TEST(Redraw, EveryFrameMatchesAWholeDrawAndPresentsWhatChanged) {
    struct change {
        const char* what;
        std::function<void(redraw_scene&)> apply;
        int draws;
        bool nothing_presented;  // the picture stands as it was
        bool as_whole = true;    // false: a drift below the tolerance, not shown yet
    };
    const float far_below_tolerance = 0.1f * redraw_pixel_tolerance / pixels_per_unit;
    const change changes[] = {
        {"the first frame", [](redraw_scene&) {}, 1, false},
        {"nothing moves", [](redraw_scene&) {}, 1, true},
        {"the left card moves right",
         [](redraw_scene& s) {
             s.move_card(0, {2, 0, 0});
         },
         1, false},
        {"the right card drifts far below the tolerance",
         [&](redraw_scene& s) {
             s.move_card(1, {far_below_tolerance, 0, 0});
         },
         1, true, false},
        {"the top card moves up",
         [](redraw_scene& s) {
             s.move_card(2, {0, 1, 0});
         },
         1, false},
        {"a corner of the left card goes behind the eye", [](redraw_scene& s) { s.mesh.positions[0].z = -25; }, 1,
         false},
        {"and comes back", [](redraw_scene& s) { s.mesh.positions[0].z = 0; }, 1, false},
        {"the right card's colour changes",
         [](redraw_scene& s) {
             s.mesh.materials[1].diffuse = {1, 0.3f, 0.1f, 1};
         },
         1, false},
        {"the camera moves", [](redraw_scene& s) { s.view.position.x = 1; }, 1, false},
        {"the clear colour changes",
         [](redraw_scene& s) {
             s.background = {0, 40, 0};
         },
         1, false},
        {"the model is drawn twice in a frame", [](redraw_scene&) {}, 2, false},
        {"once again, after that frame",
         [](redraw_scene& s) {
             s.move_card(2, {0, -1, 0});
         },
         1, false},
        {"nothing moves once more", [](redraw_scene&) {}, 1, true},
    };
    redraw_scene s;
    bgra_image before;
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(s);
        const bgra_image& whole = s.draw(*s.whole, c.draws);
        const bgra_image& partial = s.draw(*s.partial, c.draws);
        if (c.as_whole) {
            EXPECT_EQ(differing(whole, partial), 0);
        }
        pixel_rect area = s.partial->changed_area();
        EXPECT_EQ(area.empty(), c.nothing_presented);
        for (int y = 0; y < H && !before.pixels.empty(); ++y)
            for (int x = 0; x < W; ++x) {
                if (inside(area, x, y)) continue;
                ASSERT_EQ(partial.at(x, y), before.at(x, y)) << x << "," << y;
            }
        before = partial;
    }
}

// A part that moves draws again only around itself; a slow drift is kept
// until it reaches the tolerance, then drawn where it has got to.
TEST(Redraw, OnlyAroundWhatMovedAndSlowDriftsArrive) {
    redraw_scene s;
    s.draw(*s.partial);
    s.move_card(2, {0, 0.5f, 0});  // the small card at the top, the middle of the picture
    s.draw(*s.partial);
    pixel_rect area = s.partial->changed_area();
    ASSERT_FALSE(area.empty());
    EXPECT_GT(area.x0, W / 4) << "the left card is not drawn again";
    EXPECT_LT(area.x1, W * 3 / 4) << "nor the right one";

    const float step = 0.4f * redraw_pixel_tolerance / pixels_per_unit;
    int still = 0, redrawn = 0;
    for (int frame = 0; frame < 8; ++frame) {
        s.move_card(0, {step, 0, 0});
        const bgra_image& partial = s.draw(*s.partial);
        if (s.partial->changed_area().empty()) {
            ++still;
            continue;
        }
        ++redrawn;
        // The whole card moved together: where it is now, exactly.
        EXPECT_EQ(differing(s.draw(*s.whole), partial), 0) << "frame " << frame;
    }
    EXPECT_GT(still, 0) << "drifts below the tolerance are not drawn";
    EXPECT_GT(redrawn, 0) << "drifts that add up to it are";
}
