// What a VRM avatar adds to its mesh: the glTF node tree, the humanoid bone
// map, expressions, look-at, first-person flags, MToon parameters, spring
// bones and node constraints, as read from the file.  Plain data, no
// behaviour.  VRM 0.x files are read into the 1.0 form, the way the format's
// reference runtime (three-vrm) converts them, so that everything downstream
// has one meaning.
//
// Space: everything here stays in the file's own glTF space (right-handed,
// +Y up, metres, the avatar facing +Z in 1.0 and -Z in 0.x), so that spring
// bones, constraints and VRMA poses are computed exactly as the format
// defines them.  The mesh and bones in model_data are converted to the kit's
// space; vrm_node::bone links the two.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modelkit_math.h"

namespace modelkit {

// One glTF node: its rest transform relative to its parent.
struct vrm_node {
    std::string name;
    std::int32_t parent = -1;
    std::vector<std::int32_t> children;  // in file order
    vec3 translation;
    quat rotation;
    vec3 scale{1, 1, 1};
    std::int32_t mesh = -1;  // glTF mesh index
    std::int32_t bone = -1;  // into model_data::bones
};

enum class vrm_override : std::uint8_t { none, block, blend };

struct vrm_morph_bind {
    std::int32_t morph = -1;  // a vertex morph of model_data::morphs
    float weight = 1;         // 0..1 (0.x's 0..100 scaled)
};

// Material colour binds, by what they set.
enum class vrm_color_kind : std::uint8_t { color, emission, shade, matcap, rim, outline };

struct vrm_color_bind {
    std::int32_t material = -1;  // glTF material index
    vrm_color_kind kind = vrm_color_kind::color;
    vec4 target;
};

struct vrm_texture_transform_bind {
    std::int32_t material = -1;  // glTF material index
    vec2 scale{1, 1}, offset;
};

struct vrm_expression {
    std::string name;  // 1.0 preset name ("aa", "blink", "happy", ...) or the custom name
    bool preset = false;
    bool is_binary = false;
    vrm_override override_blink = vrm_override::none;
    vrm_override override_look_at = vrm_override::none;
    vrm_override override_mouth = vrm_override::none;
    std::vector<vrm_morph_bind> morphs;
    std::vector<vrm_color_bind> colors;
    std::vector<vrm_texture_transform_bind> texture_transforms;
    std::int32_t morph = -1;  // the group morph of model_data::morphs named after it
};

// Look-at: where the eyes are and how far they turn.
struct vrm_range_map {
    float input_max = 90;  // degrees
    float output_scale = 10;
};
struct vrm_look_at {
    bool present = false;
    bool expression_type = false;  // false: the eye bones turn; true: lookUp/Down/Left/Right expressions
    vec3 offset_from_head;
    vrm_range_map horizontal_inner, horizontal_outer, vertical_down, vertical_up;
};

enum class vrm_first_person_kind : std::uint8_t { automatic, both, third_person_only, first_person_only };
struct vrm_first_person_annotation {
    std::int32_t node = -1;
    vrm_first_person_kind kind = vrm_first_person_kind::automatic;
};

// A texture reference of a material: -1 when none.
struct vrm_texture_ref {
    std::int32_t texture = -1;  // into model_data::textures
    std::int32_t uv = 0;
    float scale = 1;  // the shading-shift texture's scale; 1 otherwise
};

enum class vrm_alpha_mode : std::uint8_t { opaque, mask, blend };
enum class vrm_outline_mode : std::uint8_t { none, world, screen };

// One glTF material with its MToon parameters (1.0 names; 0.x converted).
// mtoon is false for materials without MToon (plain glTF, unlit).
struct vrm_material {
    std::string name;
    bool mtoon = false;
    bool unlit = false;
    vrm_alpha_mode alpha_mode = vrm_alpha_mode::opaque;
    float alpha_cutoff = 0.5f;
    bool double_sided = false;
    vec4 base_color{1, 1, 1, 1};
    vrm_texture_ref base_texture;
    vec3 emissive;
    vrm_texture_ref emissive_texture;
    vrm_texture_ref normal_texture;
    bool transparent_with_z_write = false;
    int render_queue_offset = 0;
    vec3 shade_color;
    vrm_texture_ref shade_texture;
    float shading_shift = 0;
    vrm_texture_ref shading_shift_texture;
    float shading_toony = 0.9f;
    float gi_equalization = 0.9f;
    vec3 matcap_color{1, 1, 1};
    vrm_texture_ref matcap_texture;
    vec3 rim_color;
    vrm_texture_ref rim_texture;
    float rim_lighting_mix = 1;
    float rim_fresnel_power = 5;
    float rim_lift = 0;
    vrm_outline_mode outline_mode = vrm_outline_mode::none;
    float outline_width = 0;
    vrm_texture_ref outline_width_texture;
    vec3 outline_color;
    float outline_lighting_mix = 1;
    vrm_texture_ref uv_animation_mask;
    float uv_scroll_x = 0, uv_scroll_y = 0, uv_rotation = 0;  // per second
    // KHR_texture_transform of the base texture.
    vec2 uv_offset, uv_scale{1, 1};
    float uv_rotate = 0;
};

enum class vrm_collider_shape : std::uint8_t { sphere, capsule, plane };
struct vrm_collider {
    std::int32_t node = -1;
    vrm_collider_shape shape = vrm_collider_shape::sphere;
    vec3 offset;
    float radius = 0;
    vec3 tail;           // capsule
    vec3 normal{0, 0, 1};  // plane
    bool inside = false;
};
struct vrm_collider_group {
    std::string name;
    std::vector<std::int32_t> colliders;
};

// One simulated joint: the bone turns so that its child (its tail) follows.
// child -1: a 0.x leaf, whose tail stands 7 cm out along its own offset.
struct vrm_spring_joint {
    std::int32_t node = -1, child = -1;
    float hit_radius = 0, stiffness = 1, gravity_power = 0, drag_force = 0.4f;
    vec3 gravity_dir{0, -1, 0};
};
struct vrm_spring {
    std::string name;
    std::vector<vrm_spring_joint> joints;
    std::vector<std::int32_t> collider_groups;
    std::int32_t center = -1;  // node whose space the tails move in; -1 world
};

enum class vrm_constraint_kind : std::uint8_t { roll, aim, rotation };
struct vrm_constraint {
    std::int32_t node = -1, source = -1;
    vrm_constraint_kind kind = vrm_constraint_kind::rotation;
    std::uint8_t axis = 0;  // roll: 0 X, 1 Y, 2 Z; aim: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z
    float weight = 1;
};

// Who may use the avatar, as its meta says (1.0 terms; 0.x mapped).
struct vrm_meta {
    std::string name, version, authors, contact, references, copyright;
    std::string licence_url;
    // "everyone", "onlySeparatelyLicensedPerson" or "onlyAuthor"
    std::string avatar_permission = "onlyAuthor";
    bool violent_usage = false, sexual_usage = false;
    std::string commercial_usage = "personalNonProfit";
    bool redistribution = false;
    std::string modification = "prohibited";
};

struct vrm_data {
    bool present = false;         // the file carries VRMC_vrm (1.0) or VRM (0.x)
    bool legacy = false;          // VRM 0.x
    std::string spec_version;     // as written
    vrm_meta meta;
    std::vector<vrm_node> nodes;
    std::vector<std::int32_t> roots;  // scene roots, in order
    std::map<std::string, std::int32_t> humanoid;  // 1.0 bone name -> node
    std::vector<vrm_expression> expressions;
    vrm_look_at look_at;
    std::vector<vrm_first_person_annotation> first_person;
    std::vector<vrm_material> materials;             // per glTF material
    std::vector<std::int32_t> kit_material_source;   // per model_data material: its glTF material
    std::vector<vrm_collider> colliders;
    std::vector<vrm_collider_group> collider_groups;
    std::vector<vrm_spring> springs;
    std::vector<vrm_constraint> constraints;

    int find_expression(const std::string& name) const;
    int humanoid_node(const std::string& name) const;  // -1 when unmapped
};

// The 1.0 humanoid bone names, in the format's order.
extern const char* const vrm_humanoid_bone_names[];
extern const int vrm_humanoid_bone_count;

// The kit's unit is the MMD figure's (about 8 cm): VRM's metres times this.
inline constexpr float vrm_to_kit_scale = 12.5f;

}  // namespace modelkit
