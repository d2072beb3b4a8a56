#include "starter_content.h"

#include <filesystem>
#include <fstream>

#include "modelkit_writer.h"

namespace fs = std::filesystem;
using namespace modelkit;

namespace starter {

namespace {

// A small 24-bit BMP of one colour.
std::string bmp(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    int row = (w * 3 + 3) / 4 * 4;
    std::string data(static_cast<std::size_t>(row * h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data[static_cast<std::size_t>(y * row + x * 3)] = static_cast<char>(b);
            data[static_cast<std::size_t>(y * row + x * 3 + 1)] = static_cast<char>(g);
            data[static_cast<std::size_t>(y * row + x * 3 + 2)] = static_cast<char>(r);
        }
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "BM" + u32(54 + static_cast<std::uint32_t>(data.size())) + u32(0) + u32(54) + u32(40) + u32(w) + u32(h) +
           u16(1) + u16(24) + u32(0) + u32(static_cast<std::uint32_t>(data.size())) + u32(2835) + u32(2835) + u32(0) +
           u32(0) + data;
}

// A flat orange figure 6 wide and 16 tall standing on y = 0, facing the
// camera, on one bone.
model_data figure() {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "figure";
    bone root;
    root.name = "センター";
    root.flags |= bone_movable;
    m.bones.push_back(root);
    const float corners[4][2] = {{-3, 0}, {3, 0}, {3, 16}, {-3, 16}};
    for (auto& c : corners) {
        vertex v;
        v.position = {c[0], c[1], 0};
        v.normal = {0, 0, -1};
        v.bones[0] = 0;
        m.vertices.push_back(v);
    }
    m.indices = {3, 2, 1, 3, 1, 0};
    material mat;
    mat.name = "body";
    mat.diffuse = {1.0f, 0.5f, 0.1f, 1};
    mat.ambient = {0.4f, 0.2f, 0.05f};
    mat.flags = material_double_sided;
    mat.index_count = 6;
    m.materials.push_back(mat);
    return m;
}

// Slides the figure from x = -3 to 3 and back in two seconds.
motion_data slide() {
    motion_data motion;
    bone_track track{"センター", false, {}};
    for (auto [frame, x] : {std::pair<std::uint32_t, float>{0, -3}, {30, 3}, {60, -3}}) {
        bone_keyframe key;
        key.frame = frame;
        key.translation = {x, 0, 0};
        track.keys.push_back(key);
    }
    motion.bones.push_back(track);
    motion.last_frame = 60;
    return motion;
}

bool write(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    return write(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

bool write_theme(const std::string& program_folder, const std::string& name, bool with_ok) {
    fs::path base = fs::path(program_folder) / "theme" / name;
    bool ok =
        write(base / "document.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document><information><name>Starter theme</name>"
              "<version>1</version><craftsman>Nivo Mascot</craftsman><comment>one\\ntwo</comment></information>"
              "<configuration><theme><designs>"
              "<design label=\"text\"><color><red>10</red><green>20</green><blue>30</blue></color></design>"
              "<design label=\"key\"><color><red>255</red><green>0</green><blue>255</blue></color></design>"
              "</designs><positions><position label=\"scale\">150</position>"
              "<position label=\"client\"><rect><left>4</left><top>5</top><right>6</right><bottom>7</bottom></rect>"
              "</position></positions></theme></configuration></document>\r\n");
    ok = ok && write(base / "background.bmp", bmp(16, 16, 250, 240, 200));
    ok = ok && write(base / "menu.bmp", bmp(8, 8, 0, 0, 200));
    if (with_ok) ok = ok && write(base / "ok.bmp", bmp(8, 8, 0, 200, 0));
    ok = ok && write(base / "icon.bmp", bmp(16, 16, 250, 240, 200));
    return ok;
}

bool write_character(const std::string& program_folder, const std::string& name) {
    fs::path base = fs::path(program_folder) / "character" / name;
    bool ok = write(base / "model" / "model.pmx", write_pmx(figure()));
    ok = ok && write(base / "model" / "model000.vmd", write_vmd(slide()));
    ok = ok && write(base / "model" / "model.txt",
                     "\xEF\xBB\xBF; the starter figure\r\n@CAMERA:0,8,-30,0,8,0\r\n@MODEL:0,0,0,0,0,0\r\n"
                     "@BACKGROUND:1,1,1\r\n#everyday:LOOP,0\r\n");
    ok = ok && write(base / "model" / "model000.txt", "#FACE:10,0,10,40\r\n#BODY:20,40,20,100\r\n");
    ok = ok && write(base / "document.xml",
                     "<information><name>Starter figure</name><version>1</version><craftsman>Nivo Mascot</craftsman>"
                     "<comment>A plain figure that stands in until a character is installed.</comment></information>");
    ok = ok && write(base / "scripts" / "script000.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik><event><information>NOTICE</information>"
                     "<parameter>START</parameter></event><items>"
                     "<item no=\"1\"><attribute>NORMAL</attribute><script>Hello!</script></item>"
                     "</items></sorvik>\r\n");
    ok = ok && write(base / "icon.bmp", bmp(16, 16, 255, 128, 25));
    return ok;
}

}  // namespace starter
