// make_character <program-folder> [corvelle|maple]
//
// Writes a character folder (everything but the engine library, which the
// build copies in): the model, its motions and view, click areas, document,
// scripts, word list and its two pictures rendered from the model.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "character_texts.h"
#include "figure_builder.h"
#include "modelkit_facade.h"
#include "modelkit_writer.h"
#include "motions.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;
using namespace modelkit;

namespace {

// Creates any missing parent folders before opening, so callers can write into nested paths
// directly; std::filesystem throws if a folder cannot be made, while a failed open or write shows
// up only as a false return. Binary mode keeps every "\r\n" exactly as written.
bool write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Copies the bytes into a string so that both overloads share one way of writing and reporting
// failure.
bool write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    return write(path, std::string(bytes.begin(), bytes.end()));
}

// The view in which she stands on the bottom of a landscape window.
const char* const view_lines =
    "@MODEL:0,0,0,0,0,0\r\n"
    "@CAMERA:0,8.3,-15.5,0,8.3,0\r\n"
    "@NEARFAR:0.5,200\r\n"
    "@BACKGROUND:1,1,1\r\n";

// Builds the list file the engine reads for the view and the named motions. The everyday loop
// plays breathing, then one motion from a $select of three idle motions, and repeats that pair
// once more.
std::string model_txt() {
    using namespace figure;
    auto n = [](int m) { return std::to_string(m); };
    std::string idle = "$select{" + n(idle_weight_shift) + "|" + n(idle_look_around) + "|" + n(idle_proud) + "}";
    // The leading EF BB BF is the UTF-8 byte order mark. Every line ends in "\r\n", like the other
    // text files this program writes.
    return std::string("\xEF\xBB\xBF; Corvelle's view and motion lists.\r\n") + view_lines + "#everyday:LOOP," +
           n(idle_breathing) + "," + idle + "," + n(idle_breathing) + "," + idle + "\r\n" + "#talk:ONCE," + n(talking) +
           "\r\n" + "#greeting:ONCE," + n(greeting) + "\r\n" + "#goodbye:ONCE," + n(goodbye) + "\r\n" +
           "#click_face:ONCE," + n(click_face) + "\r\n" + "#click_head:ONCE," + n(click_head) + "\r\n" +
           "#click_body:ONCE," + n(click_body) + "\r\n" + "#click_hand:ONCE," + n(click_hand) + "\r\n" +
           "#click_leg:ONCE," + n(click_leg) + "\r\n" + "#stroke:ONCE," + n(stroke_pleased) + "\r\n" + "#sleepy:ONCE," +
           n(sleepy) + "\r\n" + "#surprised:ONCE," + n(surprised) + "\r\n" + "#happy:ONCE," + n(happy) + "\r\n" +
           "#proud:ONCE," + n(idle_proud) + "\r\n";
}

// Click areas in percent of the window's height, for the view above.
const char* const click_areas =
    "; label: left, top, right, bottom (percent of the window height)\r\n"
    "#FACE:9,17,9,35\r\n"
    "#HEAD:14,7,14,25\r\n"
    "#BODY:8,35,8,62\r\n"
    "#HAND:21,36,21,62\r\n"
    "#LEG:12,62,12,98\r\n";

// Renders the model at rest into a PNG picture.
bool render_picture(const fs::path& model, const fs::path& out, int width, int height, vec3 eye, vec3 target) {
    kit k;
    k.set_background({255, 255, 255});
    if (!k.initialise(width, height, 16)) return false;
    std::string path = model.string();
    int handle = k.model_load(path);
    if (handle < 0) return false;
    // The camera's near and far planes repeat the @NEARFAR values from the view, so the pictures
    // are clipped the same way as the view.
    k.clear();
    k.camera_set_near_far(0.5f, 200);
    k.camera_set_position_target(eye, target);
    k.model_draw(handle);
    const bgra_image& picture = k.present();
    // The pixels come packed as 32-bit values with red in bits 16 to 23, green in 8 to 15 and blue
    // in 0 to 7. For example, 0xFF336699 becomes r 0x33, g 0x66, b 0x99. Alpha is always set to
    // 255, so the PNG is opaque over the white background.
    std::vector<std::uint8_t> rgba(picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        std::uint32_t p = picture.pixels[i];
        rgba[i * 4] = static_cast<std::uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba[i * 4 + 3] = 255;
    }
    return stbi_write_png(out.string().c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

// Only "corvelle" picks the Japanese style and texts; any other name gets Maple's. The model is
// written first because render_picture loads it back from disk. Each "ok = ok && ..." skips every
// later write once one fails.
bool make(const fs::path& program, const std::string& name) {
    bool japanese = name == "corvelle";
    figure::style look = japanese ? figure::corvelle_style() : figure::maple_style();
    fs::path base = program / "character" / name;
    fs::path model = base / "model" / "model.pmx";
    bool ok = write(model, write_pmx(figure::build(look)));
    auto motions = figure::all_motions();
    // Each motion at index i gets modelNNN.vmd plus a modelNNN.txt copy of the click areas with
    // the same number. For example, i = 7 gives model007.vmd and model007.txt.
    for (std::size_t i = 0; i < motions.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "model%03zu.vmd", i);
        ok = ok && write(base / "model" / file, write_vmd(motions[i]));
        std::snprintf(file, sizeof file, "model%03zu.txt", i);
        ok = ok && write(base / "model" / file, click_areas);
    }
    ok = ok && write(base / "model" / "model.txt", model_txt());
    const character_texts& texts = japanese ? corvelle_texts() : maple_texts();
    ok = ok && write(base / "document.xml", texts.document);
    ok = ok && write(base / "intelligence.txt", texts.intelligence);
    // The engine's starting settings: script mode, chatbot mode, a balanced personality.
    if (!fs::exists(base / "config.ini"))
        ok = ok && write(base / "config.ini", "[CONFIG]\r\nTWEETMODE=1\r\nCHATMODE=1\r\nPERSONALITY=2\r\n");
    for (std::size_t i = 0; i < texts.scripts.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "script%03zu.xml", i);
        ok = ok && write(base / "scripts" / file, texts.scripts[i]);
    }
    // The icon is a 64×64 close-up from 6.5 units in front at height 13. The image is 180×240 from
    // 20 units back at height 8. Both cameras look straight along the z axis.
    ok = ok && render_picture(model, base / "icon.png", 64, 64, {0, 13.0f, -6.5f}, {0, 13.0f, 0});
    ok = ok && render_picture(model, base / "image.png", 180, 240, {0, 8.0f, -20.0f}, {0, 8.0f, 0});
    return ok;
}

}  // namespace

// Exit codes are 2 for bad arguments, 1 when writing fails and 0 on success. With no second
// argument the character is corvelle.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_character <program-folder> [corvelle|maple]\n");
        return 2;
    }
    std::string name = argc > 2 ? argv[2] : "corvelle";
    if (name != "corvelle" && name != "maple") {
        std::fprintf(stderr, "make_character: unknown character %s\n", name.c_str());
        return 2;
    }
    if (!make(argv[1], name)) {
        std::fprintf(stderr, "make_character: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
