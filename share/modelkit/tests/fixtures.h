// Small models and motions that the kit's tests build for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// A square card of side 2*half in the plane z = depth, facing the camera
// (front faces run clockwise as the camera sees them), with its own material.
struct card {
    float x = 0, y = 0, depth = 0, half = 5;
    modelkit::vec4 diffuse{1, 1, 1, 1};
    modelkit::vec3 ambient{0.4f, 0.4f, 0.4f};
    modelkit::vec3 specular;
    float specular_power = 0;
    bool double_sided = false;
    bool facing_away = false;
    int texture = -1, sphere = -1;
    modelkit::sphere_mode sphere_kind = modelkit::sphere_mode::none;
    int toon = -1;  // shared toon index
    modelkit::vec3 normal{0, 0, -1};
};
// A model of cards, one material each, in order; textures named as given.
modelkit::model_data scene(const std::vector<card>& cards, const std::vector<std::string>& textures);

// A small VRM avatar written as glTF by hand: the fifteen required humanoid
// bones (hips at the root), a skinned quad on hips and head with one morph
// target "mouth", a three-joint hair spring under the head with a sphere,
// a capsule and a plane collider, an MToon material, the expressions "aa"
// (the morph), "blink" (binary) and the custom "smile" (blocks the mouth),
// bone look-at and a roll constraint.  0.x carries what that version can.
struct vrm_options {
    bool legacy = false;     // VRM 0.x instead of 1.0
    bool binary = true;      // GLB; else glTF JSON with the buffer as a data URI
    std::string permission = "everyone";  // 1.0 avatarPermission (0.x mapped)
    std::string required_extension;       // added to extensionsRequired
    std::string image_uri;                // a picture beside the file instead of inside it
};
std::vector<std::uint8_t> vrm_file(const vrm_options& options = {});
// The humanoid nodes of vrm_file, in node order; then Body, Hair1..3.
extern const char* const vrm_fixture_nodes[];
inline constexpr int vrm_fixture_node_count = 19;

// vrm_file read into the kit with its bones and the mouth morph given the
// standard MMD names (下半身, 上半身, 頭, 左腕, ..., あ) and its one material
// split in two: an MMD-shaped figure for the VRM writer.
modelkit::model_data mmd_figure();
// The names given: humanoid name, MMD name; fifteen of them.
extern const std::pair<const char*, const char*> mmd_figure_bones[15];

// A small VRMA motion: hips (turned at rest), spine and head with rest
// rotations of their own; the hips turn (linear keys) and move, the spine
// turns on a cubic spline, the head in steps; expression "aa" and the
// custom "smile" change weight; the look-at turns.  Two seconds.
std::vector<std::uint8_t> vrma_file(bool binary = true);

std::string temp_dir();
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fixture
