// A PMD, PMX or VRM model as read from its file: plain data, no behaviour.
// Every format is read into this one form (PMD's fields mapped to PMX's
// meaning; a VRM's glTF mesh and nodes converted, its extensions in vrm).
// Names are UTF-8.  Indices are checked by the readers: -1 means none, every
// other index is in range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modelkit_math.h"
#include "modelkit_vrm_data.h"

namespace modelkit {

enum class weight_type : std::uint8_t { bdef1 = 0, bdef2 = 1, bdef4 = 2, sdef = 3, qdef = 4 };

struct vertex {
    vec3 position, normal;
    vec2 uv;
    vec4 extra_uv[4];
    weight_type weighting = weight_type::bdef1;
    std::int32_t bones[4] = {-1, -1, -1, -1};
    float weights[4] = {1, 0, 0, 0};
    vec3 sdef_c, sdef_r0, sdef_r1;
    float edge_scale = 1;
};

enum material_flag : std::uint8_t {
    material_double_sided = 0x01,
    material_ground_shadow = 0x02,
    material_self_shadow_map = 0x04,
    material_self_shadow = 0x08,
    material_edge = 0x10,
};

enum class sphere_mode : std::uint8_t { none = 0, multiply = 1, add = 2, sub_texture = 3 };

struct material {
    std::string name, name_en;
    vec4 diffuse{1, 1, 1, 1};
    vec3 specular;
    float specular_power = 0;
    vec3 ambient;
    std::uint8_t flags = 0;
    vec4 edge_color{0, 0, 0, 1};
    float edge_size = 0;
    std::int32_t texture = -1;         // into model_data::textures
    std::int32_t sphere_texture = -1;  // into model_data::textures
    sphere_mode sphere = sphere_mode::none;
    bool shared_toon = false;
    std::int32_t toon = -1;  // shared: 0..9 (toon01..toon10); else a texture index
    std::string memo;
    std::int32_t index_count = 0;  // indices of model_data::indices, in material order
};

enum bone_flag : std::uint16_t {
    bone_tail_is_bone = 0x0001,
    bone_rotatable = 0x0002,
    bone_movable = 0x0004,
    bone_visible = 0x0008,
    bone_operable = 0x0010,
    bone_ik = 0x0020,
    bone_append_local = 0x0080,
    bone_append_rotate = 0x0100,
    bone_append_translate = 0x0200,
    bone_fixed_axis = 0x0400,
    bone_local_axis = 0x0800,
    bone_after_physics = 0x1000,
    bone_external_parent = 0x2000,
};

struct ik_link {
    std::int32_t bone = -1;
    bool limited = false;
    vec3 lower, upper;  // radians
};

struct bone {
    std::string name, name_en;
    vec3 position;
    std::int32_t parent = -1;
    std::int32_t layer = 0;
    std::uint16_t flags = bone_rotatable | bone_visible | bone_operable;
    std::int32_t tail_bone = -1;
    vec3 tail_offset;
    std::int32_t append_parent = -1;
    float append_ratio = 0;
    vec3 fixed_axis;
    vec3 local_x{1, 0, 0}, local_z{0, 0, 1};
    std::int32_t external_key = 0;
    std::int32_t ik_target = -1;
    std::int32_t ik_loops = 0;
    float ik_limit_angle = 0;  // radians per step
    std::vector<ik_link> ik_links;
};

enum class morph_kind : std::uint8_t {
    group = 0,
    vertex = 1,
    bone = 2,
    uv = 3,
    extra_uv1 = 4,
    extra_uv2 = 5,
    extra_uv3 = 6,
    extra_uv4 = 7,
    material = 8,
    flip = 9,
    impulse = 10,
};

struct vertex_offset {
    std::int32_t vertex;
    vec3 offset;
};
struct uv_offset {
    std::int32_t vertex;
    vec4 offset;
};
struct bone_offset {
    std::int32_t bone;
    vec3 translation;
    quat rotation;
};
struct material_offset {
    std::int32_t material;   // -1: every material
    std::uint8_t operation;  // 0 multiply, 1 add
    vec4 diffuse;
    vec3 specular;
    float specular_power;
    vec3 ambient;
    vec4 edge_color;
    float edge_size;
    vec4 texture_factor, sphere_factor, toon_factor;
};
struct group_offset {
    std::int32_t morph;
    float ratio;
};

struct morph {
    std::string name, name_en;
    std::uint8_t panel = 0;
    morph_kind kind = morph_kind::vertex;
    std::vector<vertex_offset> vertices;
    std::vector<uv_offset> uvs;  // uv and extra_uv kinds
    std::vector<bone_offset> bones;
    std::vector<material_offset> materials;
    std::vector<group_offset> group;  // group and flip kinds
};

struct display_frame {
    std::string name, name_en;
    bool special = false;
    struct element {
        bool is_morph;
        std::int32_t index;
    };
    std::vector<element> elements;
};

struct rigid_body {
    std::string name, name_en;
    std::int32_t bone = -1;
    std::uint8_t group = 0;
    std::uint16_t mask = 0;
    std::uint8_t shape = 0;
    vec3 size, position, rotation;
    float mass = 0, linear_damping = 0, angular_damping = 0, restitution = 0, friction = 0;
    std::uint8_t mode = 0;  // 0 follows bone, 1 physics, 2 physics + bone position
};

struct joint {
    std::string name, name_en;
    std::uint8_t type = 0;
    std::int32_t body_a = -1, body_b = -1;
    vec3 position, rotation, linear_lower, linear_upper, angular_lower, angular_upper, spring_linear, spring_angular;
};

struct model_data {
    std::string format;  // "PMD", "PMX", "VRM" or "glTF" (a glTF file without VRM)
    float version = 0;
    std::string name, name_en, comment, comment_en;
    int extra_uv_count = 0;
    std::vector<vertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles
    std::vector<std::string> textures;   // paths as written in the file (UTF-8)
    // Per texture, the picture file's bytes when the model carries it inside
    // (glTF); empty when the texture is a file beside the model.
    std::vector<std::vector<std::uint8_t>> texture_bytes;
    std::vector<material> materials;
    std::vector<bone> bones;
    std::vector<morph> morphs;
    std::vector<display_frame> frames;
    std::vector<rigid_body> rigid_bodies;
    std::vector<joint> joints;
    vrm_data vrm;  // VRM only

    int find_bone(const std::string& name) const;
    int find_morph(const std::string& name) const;
};

// Readers.  On failure they return false and say why in error; they never
// allocate more than the file's own size can justify.
bool read_pmx(const void* data, std::size_t size, model_data& model, std::string& error);
bool read_pmd(const void* data, std::size_t size, model_data& model, std::string& error);
// Every index in range (-1 allowed where "none" is meaningful).
bool check_model_indices(const model_data& model, std::string& error);
// A .vrm, .glb or .gltf file.  path is the file's own, for buffers and
// pictures a .gltf names beside it ("" when there is no file: such a
// reference is then an error).
bool read_gltf(const void* data, std::size_t size, const std::string& path, model_data& model, std::string& error);
bool is_gltf(const void* data, std::size_t size);
// By the file's magic bytes (glTF: a GLB header or JSON text).
bool read_model(const void* data, std::size_t size, model_data& model, std::string& error,
                const std::string& path = {});
// Whether a VRM avatar's licence lets anyone use it; else says who may.
bool vrm_use_permitted(const vrm_meta& meta, std::string& reason);

}  // namespace modelkit
