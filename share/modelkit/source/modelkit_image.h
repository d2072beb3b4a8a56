// Texture pictures: BMP, PNG, TGA, JPEG (through stb_image) and DDS
// (uncompressed, DXT1, DXT3, DXT5), decoded to 8-bit RGBA.  Sphere maps (.sph,
// .spa) are BMP pictures under another name: the content decides the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modelkit {

struct image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
};

// Pictures larger than this on a side are refused, whatever the file claims.
inline constexpr int image_side_limit = 8192;

bool decode_image(const std::uint8_t* data, std::size_t size, image& out, std::string& error);
bool load_image(const std::string& path, image& out, std::string& error);
bool decode_dds(const std::uint8_t* data, std::size_t size, image& out, std::string& error);

// The ten shared toon ramps that models name toon01.bmp .. toon10.bmp, made
// here: a light-to-shade gradient from top to bottom, index 0 .. 9.
image make_shared_toon(int index);

}  // namespace modelkit
