// Files around a model: numbered motions, texture names without case,
// pictures in every format, and the modelinfo tool on a real folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "modelkit_files.h"
#include "modelkit_image.h"
#include "modelkit_load.h"
#include "modelkit_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace modelkit;
namespace fs = std::filesystem;

namespace {

// Writes a w x h opaque RGBA picture whose red channel is r and whose other channels are 255; the
// file written is not checked.
void write_png(const std::string& path, int w, int h, std::uint8_t r) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4), 255);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = r;
    stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4);
}

// A folder with the leg model, a texture under another letter case in a
// subfolder, and motions 000, 001 ("L" form) and 003 (after a gap).
std::string model_folder() {
    std::string dir = fixture::temp_dir();
    fixture::write_bytes(dir + "/model.pmx", write_pmx(fixture::leg_model()));
    fs::create_directories(dir + "/TEX");
    // The model names this texture in a different letter case and with a backslash, so loading has
    // to match the path without regard to case or separators.
    write_png(dir + "/TEX/skin.png", 4, 4, 200);
    // The IK bone moves from rest at frame 0 to (0, 3, -1) at frame 60, so the motion's last frame
    // is 60.
    motion_data walk = fixture::motion_of({{"左足ＩＫ", 0, {}, {}}, {"左足ＩＫ", 60, {0, 3, -1}, {}}});
    fixture::write_bytes(dir + "/model000.vmd", write_vmd(walk));
    // Upper-case name with the L suffix and a single keyframe at 45, which gives a last frame of
    // 45.
    fixture::write_bytes(dir + "/MODEL001L.VMD", write_vmd(fixture::motion_of({{"センター", 45, {}, {}}})));
    // There is no 002 file, so this 003 motion lies past the first gap and must not be found.
    fixture::write_bytes(dir + "/model003.vmd", write_vmd(walk));
    return dir;
}

// Runs a shell command and returns only its standard output; status receives the exit code, or -1
// when popen fails or the process does not exit normally.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int raw = pipe ? pclose(pipe) : -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace

// Only 000 and 001L are expected: the gap at 002 ends the search before 003.
TEST(Files, MotionsAreNumberedUntilTheFirstGap) {
    std::string dir = model_folder();
    auto files = find_motion_files(dir + "/model.pmx");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].number, 0);
    EXPECT_FALSE(files[0].loops);
    EXPECT_EQ(files[1].number, 1);
    EXPECT_TRUE(files[1].loops) << "the L form";
    EXPECT_NE(files[1].path.find("MODEL001L.VMD"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Files, TexturesResolveIgnoringCaseAndBackslashes) {
    std::string dir = model_folder();
    loaded_model model;
    std::string error;
    ASSERT_TRUE(load_model_file(dir + "/model.pmx", model, error)) << error;
    // The second texture has no file in the folder, so it stays unresolved.
    ASSERT_EQ(model.textures.size(), 2u);
    EXPECT_FALSE(model.textures[0].resolved.empty()) << "tex\\Skin.PNG is TEX/skin.png";
    EXPECT_TRUE(model.textures[0].loaded);
    EXPECT_EQ(model.textures[0].picture.width, 4);
    EXPECT_EQ(model.textures[0].picture.rgba[0], 200);
    EXPECT_TRUE(model.textures[1].resolved.empty());
    ASSERT_EQ(model.motions.size(), 2u);
    EXPECT_EQ(model.motions[0].data.last_frame, 60u);
    EXPECT_EQ(model.motions[1].data.last_frame, 45u);
    fs::remove_all(dir);
}

TEST(Pictures, EveryFormatDecodes) {
    std::string dir = fixture::temp_dir();
    const int w = 5, h = 3;
    // Every pixel has the same colour, so any pixel can be checked; green is allowed a difference
    // of 4 because JPEG is lossy.
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (int i = 0; i < w * h; ++i) rgb[i * 3] = 10, rgb[i * 3 + 1] = 120, rgb[i * 3 + 2] = 230;
    stbi_write_bmp((dir + "/a.bmp").c_str(), w, h, 3, rgb.data());
    stbi_write_tga((dir + "/a.tga").c_str(), w, h, 3, rgb.data());
    stbi_write_jpg((dir + "/a.jpg").c_str(), w, h, 3, rgb.data(), 100);
    // PNG content under a .sph name must still decode, because load_image goes by the bytes and
    // not by the extension.
    stbi_write_png((dir + "/a.sph").c_str(), w, h, 3, rgb.data(), w * 3);  // content decides, not the name
    for (const char* name : {"a.bmp", "a.tga", "a.jpg", "a.sph"}) {
        image picture;
        std::string error;
        ASSERT_TRUE(load_image(dir + "/" + name, picture, error)) << name << ": " << error;
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.height, h);
        EXPECT_NEAR(picture.rgba[1], 120, 4) << name;
        // Alpha is expected to come out as 255 even though the sources have three channels.
        EXPECT_EQ(picture.rgba[3], 255);
    }
    // A palettized 8-bit BMP (4 colours), bottom-up rows.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) { bmp.push_back(v & 0xFF), bmp.push_back(static_cast<std::uint8_t>(v >> 8)); };
    // BMP file header: total size = 14 header + 40 info header + 16 palette + 8 pixel bytes, a
    // reserved field, then the pixel data offset of 70.
    u32(14 + 40 + 16 + 8), u32(0), u32(14 + 40 + 16);
    // Info header: size 40, width 2, height 2 (positive, so rows run bottom-up), 1 plane, 8 bits
    // per pixel, no compression, 8 bytes of image data, the two resolution fields, and 4 palette
    // colours.
    u32(40), u32(2), u32(2), u16(1), u16(8), u32(0), u32(8), u32(2835), u32(2835), u32(4), u32(0);
    // Palette entries are stored blue, green, red, reserved: entry 0 is blue, 1 green, 2 red and 3
    // a dark grey.
    for (std::uint8_t c : {255, 0, 0, 0, /**/ 0, 255, 0, 0, /**/ 0, 0, 255, 0, /**/ 9, 9, 9, 0}) bmp.push_back(c);
    // Each row holds two one-byte indices padded to 4 bytes; the first stored row (0, 1) is the
    // bottom one, the second (2, 3) the top.
    for (std::uint8_t c : {0, 1, 0, 0, /**/ 2, 3, 0, 0}) bmp.push_back(c);
    image palettized;
    std::string error;
    ASSERT_TRUE(decode_image(bmp.data(), bmp.size(), palettized, error)) << error;
    // Rows are stored bottom-up: the top-left pixel is index 2 (red), the
    // bottom-left index 0 (blue); palette entries are blue, green, red.
    EXPECT_EQ(palettized.rgba[0], 255);
    EXPECT_EQ(palettized.rgba[2], 0);
    // Pixel 2 is the bottom-left one, index 0 (blue): its blue byte is 255 and its red byte 0.
    EXPECT_EQ(palettized.rgba[2 * 4 + 2], 255);
    EXPECT_EQ(palettized.rgba[2 * 4 + 0], 0);

    // DXT1: one 4x4 block, colour 0 pure red (565: F800), colour 1 black, all indices 0.
    std::vector<std::uint8_t> dds(128 + 8, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    // The fields set are header size 124, height 4, width 4, pixel-format size 32, and the
    // pixel-format flag that says the four-character code is valid.
    dds[4] = 124, dds[12] = 4, dds[16] = 4, dds[76] = 32, dds[80] = 0x4;
    std::memcpy(&dds[84], "DXT1", 4);
    // colour0 is stored little-endian as 0xF800, red 31 of 31, which expands to 255; the zeroed
    // indices select colour0 for every texel.
    dds[128] = 0x00, dds[129] = 0xF8;
    image block;
    ASSERT_TRUE(decode_image(dds.data(), dds.size(), block, error)) << error;
    EXPECT_EQ(block.rgba[0], 255);
    EXPECT_EQ(block.rgba[1], 0);
    // Cutting the buffer to 130 bytes leaves only 2 of the block's 8 bytes.
    dds.resize(130);
    EXPECT_FALSE(decode_image(dds.data(), dds.size(), block, error)) << "truncated block data";

    image toon = make_shared_toon(3);
    EXPECT_EQ(toon.width, 32);
    // Compares the red byte of the first pixel of row 0 with the first pixel of row 31.
    EXPECT_GT(toon.rgba[0], toon.rgba[(31 * 32) * 4]) << "lit at the top, shaded at the bottom";
    fs::remove_all(dir);
}

TEST(ModelInfo, DescribesModelsMotionsAndPoses) {
    std::string dir = model_folder();
    int status = 0;
    // MODELINFO_PATH is a string macro that is joined to the command; the JSON output is checked
    // only by searching for substrings.
    std::string out = run(MODELINFO_PATH " " + dir + "/model.pmx", &status);
    EXPECT_EQ(status, 0);
    for (const char* part :
         {"\"format\":\"PMX\"", "\"version\":2", "\"name\":\"脚\"", "\"vertices\":5", "\"faces\":2", "\"bones\":6",
          "\"ik_bones\":1", "\"morphs\":6", "\"rigid_bodies\":2", "\"joints\":1",
          "{\"path\":\"tex\\\\Skin.PNG\",\"resolved\":true}", "{\"path\":\"missing.bmp\",\"resolved\":false}",
          "{\"number\":1,\"file\":\"MODEL001L.VMD\",\"total_time\":45,\"loops\":true}"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;

    // Frame 60 is walk's last keyframe, where the IK bone has reached its final goal.
    out = run(MODELINFO_PATH " " + dir + "/model.pmx --motion " + dir + "/model000.vmd --frame 60", &status);
    EXPECT_EQ(status, 0);
    // The ankle stands on the IK target that the motion moved to (1, 3, -1).
    std::size_t at = out.find("{\"name\":\"左足首\",\"position\":[");
    ASSERT_NE(at, std::string::npos) << out;
    float x = 0, y = 0, z = 0;
    // Reads the three numbers that follow the bracket opening the ankle's position array.
    ASSERT_EQ(std::sscanf(out.c_str() + out.find('[', at), "[%f,%f,%f]", &x, &y, &z), 3);
    EXPECT_NEAR(x, 1, 0.01);
    EXPECT_NEAR(y, 3, 0.01);
    EXPECT_NEAR(z, -1, 0.01);

    out = run(MODELINFO_PATH " " + dir + "/model000.vmd", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"format\":\"VMD\""), std::string::npos);
    EXPECT_NE(out.find("\"bones\":[\"左足ＩＫ\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"last_frame\":60"), std::string::npos);

    // A file that is only a bare PMX signature must make the tool exit with status 1, and running
    // it without arguments must give status 2; stderr is thrown away by the shell.
    fixture::write_bytes(dir + "/broken.pmx", {'P', 'M', 'X', ' ', 0, 0});
    run(MODELINFO_PATH " " + dir + "/broken.pmx 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    run(MODELINFO_PATH " 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    fs::remove_all(dir);
}
