// Writing PMX 2.0 and VMD files from the kit's data: used by the character
// generator and by tests that build their own small fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"

namespace modelkit {

struct pmx_write_options {
    bool utf8 = false;   // text encoding: UTF-8, else UTF-16LE
    int index_size = 0;  // 1, 2 or 4 for every index kind; 0 picks the smallest that fits
};

std::vector<std::uint8_t> write_pmx(const model_data& model, pmx_write_options options = {});
std::vector<std::uint8_t> write_vmd(const motion_data& motion);

// A VRM 1.0 avatar (GLB) of an MMD-shaped model: the humanoid found by the
// standard MMD bone names, vertex morphs as morph targets, the standard
// mouth, blink and mood morphs as expressions.  pictures holds each
// texture's PNG or JPEG file (others are left out).  Empty, with the reason
// in error, when the model lacks a bone the VRM humanoid requires.
std::vector<std::uint8_t> write_vrm(const model_data& model, const std::vector<std::vector<std::uint8_t>>& pictures,
                                    const vrm_meta& meta, std::string& error);

}  // namespace modelkit
