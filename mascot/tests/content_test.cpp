// The shipped characters and themes in the built program folder: they load,
// their models are whole, every motion list yields motions, their scripts
// cover every event the engine handles with motion lists and click areas that
// exist, and their edges reach the window without the colour key's darkness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "mascot_character.h"
#include "mascot_document_theme.h"
#include "mascot_export.h"
#include "mascot_model.h"
#include "mascot_model_draw.h"
#include "mascot_theme_image.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// check on intelligence.txt counts as a failure.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Points a zeroed system at the built program folder before attaching it, so the exported calls
// see that folder; the destructor frees the theme's images and then detaches by attaching nullptr.
struct shipped_program {
    mascot_system system{};
    shipped_program() {
        std::strcpy(system.program_folder, PROGRAM_DIR);
        mascot_export_attach(&system);
    }
    ~shipped_program() {
        theme_release_images(&system.theme);
        mascot_export_attach(nullptr);
    }
};

// Each line that starts with '#' and holds a ':' names a motion list: "#talk:..." yields "talk".
// Other lines, including '#' lines without a colon, are skipped, and repeated names collapse in
// the set.
std::set<std::string> list_names(const std::string& model_txt) {
    std::set<std::string> names;
    std::istringstream lines(model_txt);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '#' && line.find(':') != std::string::npos)
            names.insert(line.substr(1, line.find(':') - 1));
    return names;
}

// Gives the text between the first open and close tags, or an empty string when the text cannot be
// bound or the tags are absent, so callers read empty as "not there" and can nest calls safely.
std::string element(const std::string& text, const char* open, const char* close) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return {};
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

// Callback for model_list_parse with the model as context: a motion index counts as present only
// when its total time is positive.
bool motion_exists(void* context, int motion) {
    auto* model = static_cast<mascot_model*>(context);
    return model_kit().motion_total_time(model->handle, motion) > 0;
}

}  // namespace

// Each shipped theme must pass the folder check, load, and give its client image, key colour and
// icon; the picture subsystem is started first and shut down last.
TEST(ShippedContent, ThemesLoad) {
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    shipped_program program;
    for (const char* theme : {"magician", "meadow"}) {
        EXPECT_TRUE(folder_is_valid(folder_theme, theme, &program.system)) << theme;
        ASSERT_EQ(theme_load(theme, &program.system), 1) << theme;
        EXPECT_DOUBLE_EQ(program.system.theme.scale, 2.0) << "drawn at half size on a 96-DPI screen";
        EXPECT_EQ(program.system.theme.key.value(), RGB(255, 0, 255));
        EXPECT_GT(program.system.theme.client.left, 0);
        BITMAP info{};
        GetObjectW(program.system.theme.client.image, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 96);
        HBITMAP icon = folder_get_picture(folder_theme, 1, theme, &program.system);
        EXPECT_NE(icon, nullptr) << "listed on the theme page";
        if (icon) DeleteObject(icon);
    }
    picture_shutdown(pictures);
}

TEST(ShippedContent, CharactersAreWholeAndTheirScriptsFitTheirModels) {
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    shipped_program program;
    // A renderer with no window is enough here: models must load, but nothing is drawn.
    ASSERT_EQ(renderer_start(program.system.render, nullptr, 64, 64, 2, 1), 1);
    // Compared for equality at the end, so a script for an event outside this set fails as surely
    // as a missing one.
    const std::set<std::string> events = {"START",      "EXIT",     "TWEET", "NOTSUPPORTED", "BACKSEAT",
                                          "HEALTHCARE", "RESOURCE", "CLICK", "STROKE",       "MESSAGE"};
    for (const char* name : {"corvelle", "maple"}) {
        SCOPED_TRACE(name);
        fs::path folder = fs::path(PROGRAM_DIR) / "character" / name;
        EXPECT_TRUE(folder_is_valid(folder_character, name, &program.system));
        char title[256], craftsman[256], comment[256];
        folder_get_summary(folder_character, name, title, craftsman, comment, &program.system);
        EXPECT_STRNE(title, "-");
        for (int which : {1, 2}) {
            HBITMAP picture = folder_get_picture(folder_character, which, name, &program.system);
            EXPECT_NE(picture, nullptr) << "icon and image";
            if (picture) DeleteObject(picture);
        }

        mascot_model* model = model_load((folder / "model" / "model.pmx").string().c_str());
        ASSERT_NE(model, nullptr);
        const modelkit::loaded_model* data = model_kit().model(model->handle);
        ASSERT_NE(data, nullptr);
        EXPECT_GE(data->data.bones.size(), 30u);
        int ik = 0;
        for (auto& b : data->data.bones) ik += (b.flags & modelkit::bone_ik) ? 1 : 0;
        // Exactly four bones must carry the IK flag, no more and no fewer.
        EXPECT_EQ(ik, 4) << "leg and toe IK on both sides";
        for (const char* morph : {"まばたき", "笑い", "びっくり", "怒り", "困る", "あ", "い", "う", "え", "お"})
            EXPECT_GE(data->data.find_morph(morph), 0) << morph;
        // Each expression and mouth morph must be found, with an index of zero or more.
        EXPECT_GE(model->motion_count, 16);
        for (const auto& t : data->textures) EXPECT_FALSE(t.resolved.empty()) << t.name;

        std::string model_txt = read(folder / "model" / "model.txt");
        std::set<std::string> lists = list_names(model_txt);
        EXPECT_TRUE(lists.count("everyday") && lists.count("talk"));
        for (const std::string& list : lists) {
            // The parser fills at most these sixteen entries and reports the count and loop
            // setting; only its success is checked.
            int entries[16], count = 0, loops = 0;
            EXPECT_TRUE(
                model_list_parse(model_txt.c_str(), list.c_str(), entries, &count, &loops, motion_exists, model))
                << "list " << list << " yields motions";
        }
        std::set<std::string> labels;
        // Click areas live on the first model_click_motions motions only, and their labels
        // together must be exactly these five.
        for (int m = 0; m < model->motion_count && m < model_click_motions; ++m)
            for (int a = 0; a < model->area_count[m]; ++a) labels.insert(model->areas[m][a].label);
        EXPECT_EQ(labels, (std::set<std::string>{"FACE", "HEAD", "BODY", "HAND", "LEG"}));

        std::set<std::string> covered;
        // Scripts are numbered from script000.xml; the scan stops at the first missing number, so
        // files after a gap are never checked.
        for (int n = 0; n < 256; ++n) {
            char file[32];
            std::snprintf(file, sizeof file, "script%03d.xml", n);
            fs::path path = folder / "scripts" / file;
            if (!fs::exists(path)) break;
            std::string text = read(path);
            // The inner call gives an empty string when there is no event, and the outer call then
            // gives an empty parameter too, which breaks the equality with the event set.
            std::string parameter = element(element(text, "<event>", "</event>"), "<parameter>", "</parameter>");
            std::string items = element(text, "<items>", "</items>");
            ASSERT_FALSE(items.empty()) << file;
            covered.insert(parameter);
            // Items are numbered from 1 and read until the first number with no item.
            for (int i = 1;; ++i) {
                std::string item = element(items, ("<item no=\"" + std::to_string(i) + "\">").c_str(), "</item>");
                if (item.empty()) break;
                std::string script = element(item, "<script>", "</script>");
                EXPECT_FALSE(script.empty()) << file << " item " << i;
                // Each "\m[" starts a motion list name ending at the next ']': "\m[talk]Hi" names
                // "talk", which must be a list in model.txt.
                for (std::size_t at = script.find("\\m["); at != std::string::npos; at = script.find("\\m[", at + 3)) {
                    std::string list = script.substr(at + 3, script.find(']', at) - at - 3);
                    EXPECT_TRUE(lists.count(list)) << file << " names the motion list " << list;
                }
                if (parameter == "CLICK" || parameter == "STROKE") {
                    std::string attributes = element(item, "<attribute>", "</attribute>");
                    // The click area is the attribute up to its first comma ("HEAD,1" gives
                    // "HEAD"), or the whole attribute when there is none; NORMAL is accepted for
                    // any area.
                    std::string label = attributes.substr(0, attributes.find(','));
                    EXPECT_TRUE(labels.count(label) || label == "NORMAL") << file << " uses the click area " << label;
                }
            }
        }
        EXPECT_EQ(covered, events) << "every event the engine handles has lines";
        EXPECT_FALSE(read(folder / "intelligence.txt").empty());
        model_release(model);
    }
    renderer_end(program.system.render);
    picture_shutdown(pictures);
}

namespace {

// Integer brightness from a 0x00RRGGBB pixel weighted 299, 587 and 114 per thousand: white gives
// 255, the key 0x010101 gives 1.
int luma(std::uint32_t p) { return static_cast<int>((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000; }

}  // namespace

// A frame of each character as the window gets it, both ways the window can
// be see-through.  With the colour key, an anti-aliased edge pixel mixed with
// the dark key colour would be a dark rim on a light desktop: every pixel is
// the key or the model's own colour, so the outline is no darker than her
// inside.  With the window's own alpha (where the system composes it) the
// edge is soft: premultiplied pixels, partly covered ones among them, and the
// system takes them.
TEST(ShippedContent, HerEdgesCarryNoKeyDarkness) {
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    shipped_program program;
    const int W = 640, H = 480;  // the usual window
    // Near black and the same in either byte order, so 0x010101 in the surface means the key
    // however the channels are laid out.
    const COLORREF key = RGB(1, 1, 1);
    for (const char* name : {"corvelle", "maple"})
        for (bool pixel_alpha : {false, true}) {
            SCOPED_TRACE(std::string(name) + (pixel_alpha ? ", the window's own alpha" : ", colour key"));
            HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"edges", WS_POPUP, 0, 0, W, H,
                                          nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            renderer_part& render = program.system.render;
            ASSERT_EQ(renderer_start(render, window, W, H, 2, 3), 1);  // four samples
            render.pixel_alpha = pixel_alpha;  // the system decides; here both ways are tried
            renderer_see_through(render, window, key, 255);
            ShowWindow(window, SW_SHOWNOACTIVATE);
            ASSERT_EQ(character_load_model(name, &program.system), 1);
            // Starts as the key; the character's view settings may change it.
            COLORREF background = key;
            character_read_view(name, &background, &program.system);
            mascot_model* model = program.system.model;
            ASSERT_NE(model, nullptr);
            HDC dc = GetDC(window);
            model_draw_frame(render, dc, model, view_override{}, 0);
            ReleaseDC(window, dc);
            GdiFlush();
            // The requested mode must be the one the renderer ended up using, otherwise the pixel
            // checks below test the wrong rules.
            EXPECT_EQ(renderer_uses_pixel_alpha(render), pixel_alpha) << "the system took the frame";
            const auto* bits = static_cast<const std::uint32_t*>(render.surface_bits);
            auto at = [&](int x, int y) { return bits[static_cast<std::size_t>(y) * W + x]; };
            // A see-through pixel is all zero with alpha, or has the key in its colour bits with
            // the key.
            auto clear = [&](std::uint32_t p) {
                return pixel_alpha ? p == 0 : (p & 0xFFFFFF) == 0x010101u;
            };
            int covered = 0, outline = 0, rim = 0, near_key = 0, soft = 0;
            // A two-pixel margin keeps the neighbour and the inward sample two pixels away inside
            // the surface.
            for (int y = 2; y < H - 2; ++y)
                for (int x = 2; x < W - 2; ++x) {
                    std::uint32_t p = at(x, y);
                    if (clear(p)) continue;
                    ++covered;
                    if (pixel_alpha) {
                        std::uint32_t a = p >> 24;
                        ASSERT_GT(a, 0u) << x << "," << y;
                        // Premultiplied means no colour channel exceeds alpha; a partly covered
                        // pixel with alpha under 255 counts as soft.
                        for (int shift : {0, 8, 16}) ASSERT_LE(p >> shift & 0xFF, a) << "premultiplied";
                        if (a < 255) ++soft;
                        continue;
                    }
                    // Points inward from an edge pixel: a clear left neighbour gives dx = 1, a
                    // clear right one dx = -1; vertical neighbours are looked at only when neither
                    // horizontal one is clear.
                    int dx = clear(at(x - 1, y)) ? 1 : clear(at(x + 1, y)) ? -1 : 0;
                    int dy = dx ? 0 : clear(at(x, y - 1)) ? 1 : clear(at(x, y + 1)) ? -1 : 0;
                    if (!dx && !dy) continue;
                    std::uint32_t inside = at(x + 2 * dx, y + 2 * dy);
                    // Where two pixels inward is also clear the shape is too thin to compare, so
                    // the pixel is not counted as outline.
                    if (clear(inside)) continue;
                    ++outline;
                    // A rim pixel is clearly darker than her inside: with an inside brightness of
                    // 200 it must fall below 200 * 3 / 4 - 4 = 146.
                    if (luma(p) < luma(inside) * 3 / 4 - 4) ++rim;
                    int brightest = static_cast<int>(std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
                    // Near the key means no channel above 40 while the inside is brighter than 60,
                    // the dark mix a key edge would leave.
                    if (brightest <= 40 && luma(inside) > 60) ++near_key;
                }
            // More than 640 * 480 / 50 = 6144 covered pixels.
            EXPECT_GT(covered, W * H / 50) << "she is in the frame";
            if (pixel_alpha) {
                EXPECT_GT(soft, 50) << "an anti-aliased edge";
            } else {
                // Shading may darken a few outline pixels (a crease, a turn
                // away from the light); the key's mix darkened half of them.
                EXPECT_GT(outline, 300);
                // At most one in twenty outline pixels may be rims, and at most one in a hundred
                // near the key.
                EXPECT_LE(rim, outline / 20) << rim << " of " << outline << " outline pixels are darker than inside";
                EXPECT_LE(near_key, outline / 100) << near_key << " outline pixels near the key colour";
            }
            // The model is released before its renderer ends, and the window goes last.
            character_release_model(&program.system);
            renderer_end(render);
            DestroyWindow(window);
        }
    picture_shutdown(pictures);
}
