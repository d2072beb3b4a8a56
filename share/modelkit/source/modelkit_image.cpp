/*
 * Decodes texture pictures held in memory into 8-bit RGBA rows. DDS is parsed here: the header
 * fields are read, then the pixels go either to the DXT block decoders or to a mask-driven
 * uncompressed path. Every other format goes through stb_image, compiled into this file with stdio
 * and the GIF, PSD, PIC, PNM and HDR loaders turned off. decode_image resets its output, routes by
 * magic bytes, and for stb formats reads only the header first, so that sizes the file cannot hold
 * are refused before any allocation. load_image reads a whole file into memory and passes it on,
 * and make_shared_toon builds the toon ramps in code.
 */
#include "modelkit_image.h"

#include <algorithm>
#include <cstring>

#include "modelkit_files.h"

#define STBI_NO_STDIO
#define STBI_NO_GIF
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_HDR
#define STBI_NO_LINEAR
// Equal to image_side_limit, so stb_image refuses the same side lengths that decode_dds refuses.
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace modelkit {

namespace {

// Little-endian read. p[3] is widened to 32 bits before the 24-bit shift so that the value never
// lands in the sign bit of an int.
std::uint32_t u32_at(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

void rgb565(std::uint16_t c, std::uint8_t out[3]) {
    // Scales a 5-bit field to 0..255 with truncation: 31 becomes 255 and 16 becomes 16*255/31 =
    // 131. Green uses 6 bits and 63 in the same way.
    out[0] = static_cast<std::uint8_t>(((c >> 11) & 31) * 255 / 31);
    out[1] = static_cast<std::uint8_t>(((c >> 5) & 63) * 255 / 63);
    out[2] = static_cast<std::uint8_t>((c & 31) * 255 / 31);
}

// One 4x4 colour block of DXT1/3/5 into 16 RGBA pixels.
void decode_colour_block(const std::uint8_t* b, bool dxt1, std::uint8_t pixels[16][4]) {
    std::uint16_t c0 = static_cast<std::uint16_t>(b[0] | (b[1] << 8)),
                  c1 = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    std::uint8_t palette[4][4];
    rgb565(c0, palette[0]);
    rgb565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int i = 0; i < 3; ++i) {
        // Four-colour mode applies whenever c0 > c1, and always for DXT3/5. DXT1 with c0 <= c1
        // uses three colours, and index 3 becomes transparent black.
        if (c0 > c1 || !dxt1) {
            // Thirds between the end points. For red 255 and 0 this gives 170 and 85; the half-way
            // case on the next branch gives 127.
            palette[2][i] = static_cast<std::uint8_t>((2 * palette[0][i] + palette[1][i]) / 3);
            palette[3][i] = static_cast<std::uint8_t>((palette[0][i] + 2 * palette[1][i]) / 3);
        } else {
            palette[2][i] = static_cast<std::uint8_t>((palette[0][i] + palette[1][i]) / 2);
            palette[3][i] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (c0 > c1 || !dxt1) ? 255 : 0;
    // Bytes 4..7 hold one 2-bit palette index per pixel, with pixel 0 in the lowest bits and the
    // pixels in row order within the block.
    std::uint32_t bits = u32_at(b + 4);
    for (int p = 0; p < 16; ++p) std::memcpy(pixels[p], palette[(bits >> (2 * p)) & 3], 4);
}

// DXT3: four bits of alpha per pixel, stored as they are.
void explicit_alpha(const std::uint8_t* block, std::uint8_t texels[16][4]) {
    // Two pixels per byte, the even pixel in the low nibble. Multiplying by 17 maps 0..15 onto
    // 0..255, since 15*17 = 255.
    for (int p = 0; p < 16; ++p) texels[p][3] = static_cast<std::uint8_t>(((block[p / 2] >> (4 * (p % 2))) & 15) * 17);
}

// DXT5: two alpha end points and a 3-bit index per pixel into the eight
// values between them (or six, with 0 and 255, when the first is not larger).
void interpolated_alpha(const std::uint8_t* block, std::uint8_t texels[16][4]) {
    std::uint8_t a0 = block[0], a1 = block[1], alpha[8] = {a0, a1};
    // Example with a0 = 255 and a1 = 0: alpha[2] = 6*255/7 = 218, down to alpha[7] = 255/7 = 36.
    // With a0 <= a1, entries 2..5 are fifths and entries 6 and 7 are fixed at 0 and 255.
    for (int i = 2; i < 8; ++i)
        alpha[i] = a0 > a1 ? static_cast<std::uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7)
                   : i < 6 ? static_cast<std::uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5)
                           : (i == 6 ? 0 : 255);
    std::uint64_t index_bits = 0;
    // Sixteen 3-bit indices fill 48 bits across bytes 2..7. Gathering them into one 64-bit value
    // lets an index that straddles a byte boundary be read with a single shift.
    for (int i = 0; i < 6; ++i) index_bits |= std::uint64_t(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p) texels[p][3] = alpha[(index_bits >> (3 * p)) & 7];
}

// The fields of the 128-byte header that the decoders read.
struct dds_header {
    std::uint32_t width, height, pf_flags, fourcc, bits;
    std::uint32_t masks[4];  // red, green, blue, alpha
};

// Offsets count from the start of the file, including the four-byte magic. Height is stored before
// width.
dds_header read_dds_header(const std::uint8_t* data) {
    dds_header h;
    h.height = u32_at(data + 12);
    h.width = u32_at(data + 16);
    h.pf_flags = u32_at(data + 80);  // 0x4 compressed, 0x40 RGB, 0x1 with alpha
    h.fourcc = u32_at(data + 84);
    h.bits = u32_at(data + 88);
    for (int i = 0; i < 4; ++i) h.masks[i] = u32_at(data + 92 + 4 * i);
    return h;
}

// Sets the message and yields false, so each failure path stays one return statement.
bool refuse(std::string& error, const char* why) {
    error = why;
    return false;
}

// DXT1, DXT3 and DXT5: 4x4 blocks, cut at the right and bottom edges.
bool decode_compressed(const dds_header& h, const std::uint8_t* pixels, std::size_t available, image& out,
                       std::string& error) {
    // Three FourCC values are accepted and mapped to kinds 1, 3 and 5; any other value is refused.
    int kind = h.fourcc == 0x31545844 ? 1 : h.fourcc == 0x33545844 ? 3 : h.fourcc == 0x35545844 ? 5 : 0;
    if (!kind) return refuse(error, "unsupported DDS compression");
    std::size_t block_bytes = kind == 1 ? 8 : 16;
    // Block counts round up. A width of 10 gives 3 block columns; the last covers x 8..11, and
    // columns 10 and 11 are dropped by the bounds test below.
    std::size_t bw = (h.width + 3) / 4, bh = (h.height + 3) / 4;
    // All block data is checked against the bytes present before the output is allocated. Any data
    // after the first level is ignored.
    if (bw * bh * block_bytes > available) return refuse(error, "truncated DDS data");
    out.rgba.assign(std::size_t{h.width} * h.height * 4, 0);
    for (std::size_t by = 0; by < bh; ++by)
        for (std::size_t bx = 0; bx < bw; ++bx) {
            const std::uint8_t* block = pixels + (by * bw + bx) * block_bytes;
            std::uint8_t texels[16][4];
            // DXT3/5 pass false, so their colour blocks always use four-colour mode and stay
            // opaque until the alpha pass writes over them.
            decode_colour_block(block + (kind == 1 ? 0 : 8), kind == 1, texels);
            if (kind == 3) explicit_alpha(block, texels);
            else if (kind == 5) interpolated_alpha(block, texels);
            for (int p = 0; p < 16; ++p) {
                std::size_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
                if (x < h.width && y < h.height) std::memcpy(&out.rgba[(y * h.width + x) * 4], texels[p], 4);
            }
        }
    return true;
}

// One channel of an uncompressed pixel, scaled from its mask's width to 0..255
// (255 when the file has no such channel).
std::uint8_t channel(std::uint32_t value, std::uint32_t mask) {
    // A channel with no mask reads as full intensity, so a file without alpha comes out opaque.
    if (!mask) return 255;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t max = mask >> shift;
    return static_cast<std::uint8_t>(((value & mask) >> shift) * 255 / max);
}

// 24- and 32-bit RGB(A) with any channel masks.
bool decode_uncompressed(const dds_header& h, const std::uint8_t* pixels, std::size_t available, image& out,
                         std::string& error) {
    std::size_t bpp = h.bits / 8;
    std::size_t count = std::size_t{h.width} * h.height;
    // Only 3 or 4 bytes per pixel reach this point. Pixels are read as one packed run of
    // width*height*bpp bytes.
    if (count * bpp > available) return refuse(error, "truncated DDS data");
    // The alpha mask is consulted only when the alpha flag (0x1) is set; otherwise every pixel
    // gets 255.
    bool has_alpha = h.pf_flags & 0x1;
    out.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + i * bpp;
        // For 24-bit data the top byte stays zero, so any mask bits there read as zero.
        std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (bpp == 4 ? std::uint32_t(p[3]) << 24 : 0);
        out.rgba[i * 4 + 0] = channel(v, h.masks[0]);
        out.rgba[i * 4 + 1] = channel(v, h.masks[1]);
        out.rgba[i * 4 + 2] = channel(v, h.masks[2]);
        out.rgba[i * 4 + 3] = has_alpha ? channel(v, h.masks[3]) : 255;
    }
    return true;
}

}  // namespace

bool decode_dds(const std::uint8_t* data, std::size_t size, image& out, std::string& error) {
    // 128 bytes covers the magic plus the header, and the pixel data begins right after them.
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0) return refuse(error, "not a DDS file");
    dds_header h = read_dds_header(data);
    if (h.width == 0 || h.height == 0 || h.width > image_side_limit || h.height > image_side_limit)
        return refuse(error, "DDS size out of range");
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    // The compressed flag is tested first, so it wins over the RGB flag when both are set.
    if (h.pf_flags & 0x4) return decode_compressed(h, data + 128, size - 128, out, error);
    if ((h.pf_flags & 0x40) && (h.bits == 32 || h.bits == 24))
        return decode_uncompressed(h, data + 128, size - 128, out, error);
    return refuse(error, "unsupported DDS pixel format");
}

bool decode_image(const std::uint8_t* data, std::size_t size, image& out, std::string& error) {
    // Cleared first, so a failed decode leaves an empty image behind.
    out = {};
    // DDS is routed here before stb_image, which does not read that format.
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return decode_dds(data, size, out, error);
    // stb_image takes the length as an int, so larger buffers are refused before the casts below.
    if (size > 0x7FFFFFFF) {
        error = "picture too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Uncompressed formats cannot hold more pixels than their bytes allow:
    // refuse a header that claims otherwise before anything is allocated.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        error = std::string("cannot decode picture: ") + stbi_failure_reason();
        return false;
    }
    // PNG and JPEG are compressed, so a small file can legitimately describe many pixels; they are
    // exempt from the pixel budget below.
    bool png = size >= 4 && data[0] == 0x89 && data[1] == 'P';
    bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    // A BMP can hold at most 8 pixels per byte, at 1 bit per pixel. A 1000-byte BMP therefore
    // admits 8000 + 64 = 8064 pixels. TGA gets 128 per byte to allow for run-length data.
    std::uint64_t pixel_budget =
        bmp ? std::uint64_t{size} * 8 : std::uint64_t{size} * 128;  // TGA may be run-length coded
    if (!png && !jpeg && std::uint64_t(w) * std::uint64_t(h) > pixel_budget + 64) {
        error = "picture header claims more pixels than the file holds";
        return false;
    }
    // Requesting 4 channels makes stb_image return RGBA whatever the source holds; channels keeps
    // the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        error = std::string("cannot decode picture: ") + stbi_failure_reason();
        return false;
    }
    out.width = w;
    out.height = h;
    // The pixels are copied into the vector first, because stb's buffer must be released through
    // stbi_image_free.
    out.rgba.assign(pixels, pixels + std::size_t(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool load_image(const std::string& path, image& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // Files over 256 MiB are refused while the file is being read.
    if (!read_whole_file(path, bytes, error, std::size_t{256} << 20)) return false;
    return decode_image(bytes.data(), bytes.size(), out, error);
}

image make_shared_toon(int index) {
    // Ten ramps from a soft, nearly white shade (toon01) to deeper, warmer
    // shades, each lit at the top and shaded at the bottom with a soft edge.
    static const std::uint8_t shade[10][3] = {
        {205, 205, 205}, {220, 200, 190}, {180, 180, 195}, {215, 190, 160}, {235, 215, 200},
        {200, 210, 190}, {170, 170, 170}, {225, 205, 215}, {190, 200, 215}, {160, 150, 150},
    };
    // Out-of-range indices fall on the nearest ramp: -3 becomes 0 and 12 becomes 9.
    index = std::clamp(index, 0, 9);
    image ramp;
    ramp.width = 32;
    ramp.height = 32;
    ramp.rgba.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        // Lit for the upper half, a soft step around the middle, shade below.
        float t = std::clamp((y - 12) / 8.0f, 0.0f, 1.0f);
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = &ramp.rgba[(y * 32 + x) * 4];
            // Each channel is 255 + (shade - 255) * t. Rows 0..12 stay 255 and rows 20..31 take
            // the shade exactly; at y = 16, t = 0.5, so a shade of 205 gives 230.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 + (shade[index][c] - 255) * t);
            p[3] = 255;
        }
    }
    return ramp;
}

}  // namespace modelkit
