// make_theme <program-folder> [magician|meadow]
//
// Writes a theme folder: document.xml and the pictures background (a speech
// bubble cut into nine slices, its corners in the key colour so they show the
// desktop), menu and ok (the control window's buttons), icon and image.  The
// pictures are drawn at twice their size on a 96-DPI screen (scale 200), so
// they stay sharp at 192 DPI.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace {

struct rgb {
    int r, g, b;
};

struct theme_look {
    std::string name, comment;
    rgb paper, border, accent, text, light, shadow;
    bool stars;
};

const rgb key{255, 0, 255};

struct canvas {
    int w, h;
    std::vector<unsigned char> px;
    canvas(int width, int height, rgb fill) : w(width), h(height), px(static_cast<std::size_t>(width * height * 4)) {
        for (int i = 0; i < w * h; ++i) set(i % w, i / w, fill);
    }
    void set(int x, int y, rgb c, float a = 1) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
        p[0] = static_cast<unsigned char>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<unsigned char>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<unsigned char>(p[2] + (c.b - p[2]) * a);
        p[3] = 255;
    }
    bool save(const fs::path& path) const {
        return stbi_write_png(path.string().c_str(), w, h, 4, px.data(), w * 4) != 0;
    }
};

// Distance from the edge of a rounded rectangle (negative inside).
float rounded(float x, float y, float left, float top, float right, float bottom, float radius) {
    float cx = std::fmax(left + radius, std::fmin(x, right - radius));
    float cy = std::fmax(top + radius, std::fmin(y, bottom - radius));
    return std::hypot(x - cx, y - cy) - radius;
}

void star(canvas& c, float x, float y, float size, rgb colour) {
    for (int j = static_cast<int>(y - size); j <= static_cast<int>(y + size); ++j)
        for (int i = static_cast<int>(x - size); i <= static_cast<int>(x + size); ++i) {
            float dx = std::fabs(i + 0.5f - x), dy = std::fabs(j + 0.5f - y);
            if (dx * dy < size * 0.5f && dx + dy < size) c.set(i, j, colour, 1);
        }
}

// The speech bubble: inside paper, a border, outside exactly the key colour
// (no blending at the outer edge, or the corners would show a fringe).
canvas bubble(const theme_look& look) {
    const int size = 96;
    canvas c(size, size, key);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = rounded(x + 0.5f, y + 0.5f, 1, 1, size - 1, size - 1, 22);
            if (d > 0) continue;
            float border = std::fmin(1.0f, std::fmax(0.0f, d + 6));  // 1 at the outer rim, 0 inside
            rgb fill = border > 0 ? look.border : look.paper;
            c.set(x, y, fill);
            if (border > 0 && border < 1) c.set(x, y, look.paper, 1 - border);
        }
    if (look.stars) {
        star(c, 14, 14, 6, look.accent);
        star(c, size - 14, size - 14, 6, look.accent);
    }
    return c;
}

canvas button(const theme_look& look, bool ok) {
    const int size = 40;
    canvas c(size, size, key);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f) - (size / 2.0f - 1);
            if (d > 0) continue;
            c.set(x, y, ok ? look.accent : look.border);
        }
    rgb mark = look.paper;
    if (ok) {  // a tick
        for (int i = 0; i < 8; ++i)
            for (int t = -2; t <= 2; ++t) c.set(11 + i, 19 + i + t, mark);
        for (int i = 0; i < 14; ++i)
            for (int t = -2; t <= 2; ++t) c.set(18 + i, 26 - i + t, mark);
    } else {  // three bars
        for (int bar = 0; bar < 3; ++bar)
            for (int y = 12 + bar * 7; y < 15 + bar * 7; ++y)
                for (int x = 11; x < 29; ++x) c.set(x, y, mark);
    }
    return c;
}

canvas preview(const theme_look& look, int w, int h) {
    canvas c(w, h, {255, 255, 255});
    canvas b = bubble(look);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Nine-slice stretch of the bubble with 24-pixel borders.
            auto map = [](int v, int n, int src) {
                if (v < 24) return v;
                if (v >= n - 24) return src - (n - v);
                return 24 + (v - 24) * (src - 48) / std::max(1, n - 48);
            };
            int sx = map(x, w, b.w), sy = map(y, h, b.h);
            const unsigned char* p = &b.px[static_cast<std::size_t>((sy * b.w + sx) * 4)];
            rgb colour{p[0], p[1], p[2]};
            if (colour.r == key.r && colour.g == key.g && colour.b == key.b) colour = {255, 255, 255};
            c.set(x, y, colour);
        }
    return c;
}

std::string document(const theme_look& l) {
    auto colour = [](const char* label, rgb c) {
        return std::string("<design label=\"") + label + "\"><color><red>" + std::to_string(c.r) + "</red><green>" +
               std::to_string(c.g) + "</green><blue>" + std::to_string(c.b) + "</blue></color></design>\r\n";
    };
    auto position = [](const char* label, int l, int t, int r, int b) {
        return std::string("<position label=\"") + label + "\"><rect><left>" + std::to_string(l) + "</left><top>" +
               std::to_string(t) + "</top><right>" + std::to_string(r) + "</right><bottom>" + std::to_string(b) +
               "</bottom></rect></position>\r\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document>\r\n<information>\r\n<name>" + l.name +
           "</name>\r\n<version>1.0</version>\r\n<craftsman>Nivo Mascot</craftsman>\r\n<comment>" + l.comment +
           "</comment>\r\n</information>\r\n<configuration>\r\n<theme>\r\n<designs>\r\n" + colour("text", l.text) +
           colour("border-light", l.light) + colour("border-shadow", l.shadow) + colour("key", key) +
           "</designs>\r\n<positions>\r\n<position label=\"scale\">200</position>\r\n" +
           position("client", 24, 24, 24, 24) + position("menu", 4, 4, 4, 4) + position("ok", 4, 4, 4, 4) +
           "</positions>\r\n</theme>\r\n</configuration>\r\n</document>\r\n";
}

theme_look magician() {
    return {"Magician",
            "A night-blue speech bubble with golden stars.\\nThe default theme of Nivo Mascot.",
            {250, 247, 255},
            {72, 52, 140},
            {236, 190, 60},
            {40, 30, 70},
            {160, 140, 220},
            {50, 36, 100},
            true};
}

theme_look meadow() {
    return {"Meadow",
            "A fresh green bubble, soft as a spring meadow.",
            {252, 255, 244},
            {84, 150, 80},
            {230, 120, 60},
            {30, 60, 30},
            {170, 220, 160},
            {50, 100, 50},
            false};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_theme <program-folder> [magician|meadow]\n");
        return 2;
    }
    std::string name = argc > 2 ? argv[2] : "magician";
    if (name != "magician" && name != "meadow") {
        std::fprintf(stderr, "make_theme: unknown theme %s\n", name.c_str());
        return 2;
    }
    theme_look look = name == "magician" ? magician() : meadow();
    fs::path folder = fs::path(argv[1]) / "theme" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "document.xml", std::ios::binary) << document(look);
    bool ok = bubble(look).save(folder / "background.png") && button(look, false).save(folder / "menu.png") &&
              button(look, true).save(folder / "ok.png") && preview(look, 48, 48).save(folder / "icon.png") &&
              preview(look, 200, 120).save(folder / "image.png");
    if (!ok) {
        std::fprintf(stderr, "make_theme: cannot write %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
