// Small models and motions that the kit's tests build for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"

namespace fixture {

// A left leg: センター, 左足 (hip), 左ひざ (knee, limited about x), 左足首
// (ankle), the IK bone 左足ＩＫ solving ankle onto itself, and 付与 which
// takes half of the hip's rotation.  One vertex sits on each bone; a vertex
// morph, a UV morph, a bone morph, a material morph and a group morph.
modelkit::model_data leg_model();
enum leg_bone { center = 0, hip, knee, ankle, leg_ik, granted };

// A PMD 1.0 file with English names, toon names and a texture*sphere name.
std::vector<std::uint8_t> tiny_pmd();

// A motion from bone keys: name, frame, translation, rotation (Euler degrees).
struct key {
    std::string bone;
    std::uint32_t frame;
    modelkit::vec3 translation;
    modelkit::vec3 degrees;
};
modelkit::motion_data motion_of(const std::vector<key>& keys);

std::string temp_dir();
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fixture
