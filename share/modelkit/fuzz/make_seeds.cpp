// Writes the first seed files of each fuzz corpus from the test fixtures.
//   make_seeds <corpus-folder>
#include <filesystem>
#include <string>

#include "../tests/fixtures.h"
#include "modelkit_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace modelkit;

// With no corpus folder given it returns 2 and writes nothing; the seven subfolders match the
// seven loaders the fuzz target can be built for, and folders that already exist are left as they
// are.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string root = argv[1];
    for (const char* kind : {"pmx", "pmd", "vmd", "picture", "dds", "gltf", "vrma"})
        std::filesystem::create_directories(root + "/" + kind);
    model_data leg = fixture::leg_model();
    // The same fixture model is written twice with different writer options, so the PMX corpus
    // starts with both settings.
    fixture::write_bytes(root + "/pmx/leg_utf16_1.pmx", write_pmx(leg, {false, 1}));
    fixture::write_bytes(root + "/pmx/leg_utf8_4.pmx", write_pmx(leg, {true, 4}));
    fixture::write_bytes(root + "/pmd/tiny.pmd", fixture::tiny_pmd());
    motion_data motion = fixture::motion_of({{"左足", 0, {}, {}}, {"左足", 30, {0, 1, 0}, {10, 0, 0}}});
    motion.morphs.push_back({"まばたき", false, {{0, 0.0f}, {10, 1.0f}}});
    motion.ik.push_back({15, {{"左足ＩＫ", false}}});
    fixture::write_bytes(root + "/vmd/walk.vmd", write_vmd(motion));
    // One 4 x 4 RGB picture of 48 bytes, a ramp where byte i holds i * 5 (at most 235), is encoded
    // in all four picture formats; the PNG stride is 12 bytes, three bytes for each of the four
    // pixels in a row.
    unsigned char rgb[4 * 4 * 3];
    for (int i = 0; i < 48; ++i) rgb[i] = static_cast<unsigned char>(i * 5);
    stbi_write_bmp((root + "/picture/a.bmp").c_str(), 4, 4, 3, rgb);
    stbi_write_png((root + "/picture/a.png").c_str(), 4, 4, 3, rgb, 12);
    stbi_write_tga((root + "/picture/a.tga").c_str(), 4, 4, 3, rgb);
    stbi_write_jpg((root + "/picture/a.jpg").c_str(), 4, 4, 3, rgb, 90);
    // A DDS file is built by hand: a 128-byte header that opens with the magic, followed by 8
    // bytes of block data, with the four-character code DXT1 at bytes 84 to 87.
    std::vector<std::uint8_t> dds(128 + 8, 0);
    const char magic[] = "DDS ";
    std::copy(magic, magic + 4, dds.begin());
    dds[4] = 124, dds[12] = 4, dds[16] = 4, dds[76] = 32, dds[80] = 0x4;
    dds[84] = 'D', dds[85] = 'X', dds[86] = 'T', dds[87] = '1';
    dds[128] = 0x00, dds[129] = 0xF8, dds[132] = 0x1B;
    fixture::write_bytes(root + "/dds/dxt1.dds", dds);
    // Changing only the last character of the code gives DXT5; the data grows to 16 bytes, the new
    // bytes filled with 0x55, and the header is left unchanged.
    dds[87] = '5';
    dds.resize(128 + 16, 0x55);
    fixture::write_bytes(root + "/dds/dxt5.dds", dds);
    // The glTF corpus gets a binary VRM file and a text file built with the legacy option, and the
    // VRMA corpus gets its file in both forms too.
    fixture::write_bytes(root + "/gltf/vrm1.vrm", fixture::vrm_file());
    fixture::vrm_options legacy_text;
    legacy_text.legacy = true;
    legacy_text.binary = false;
    fixture::write_bytes(root + "/gltf/vrm0_data_uri.gltf", fixture::vrm_file(legacy_text));
    fixture::write_bytes(root + "/vrma/motion.vrma", fixture::vrma_file());
    fixture::write_bytes(root + "/vrma/motion_data_uri.gltf", fixture::vrma_file(false));
    return 0;
}
