// PMD 1.0 reader, mapped onto the PMX form of model_data.
//
// PMD bone types become PMX flags: 2 (IK) gets bone_ik; 4 (IK-influenced)
// and 0 are plain rotatable bones; 1 is also movable; 5 (rotation
// influenced) appends the full rotation of the bone named in its IK-parent
// field; 9 (rotation linked) appends the rotation of the bone named in its
// tail field, with the ratio given in percent in its IK-parent field (an arm's
// twist helpers: 腕捩1 to 腕捩3 take 25, 50 and 75 percent of 腕捩); 8
// (twist) turns about the line to its tail bone only; 7 is invisible.  Knees
// (names containing "ひざ") get MMD's knee limit, -180 to -0.5 degrees about
// x, in every IK chain.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "modelkit_model_data.h"
#include "modelkit_physics_section.h"
#include "modelkit_reader.h"
#include "modelkit_text.h"

namespace modelkit {

namespace {

std::string sjis_field(byte_reader& in, std::size_t n) {
    const char* p = in.view(n);
    return p ? sjis_to_utf8(p, n) : std::string();
}

std::string path_field(byte_reader& in, std::size_t n) { return sjis_field(in, n); }

constexpr float degrees = pi / 180.0f;

// The file being read and what later sections need of earlier ones.
struct pmd_reader {
    byte_reader in;
    model_data& model;
    std::vector<std::uint8_t> bone_types;  // PMD's bone type of each bone
    std::uint8_t frame_names = 0;          // bone frames of the display lists
};

bool read_header(pmd_reader& r) {
    r.model.name = sjis_field(r.in, 20);
    r.model.comment = sjis_field(r.in, 256);
    return !r.in.failed();
}

bool read_vertices(pmd_reader& r) {
    auto& in = r.in;
    std::uint32_t vertex_count = in.u32();
    if (!in.count_fits(vertex_count, 38)) return false;
    r.model.vertices.resize(vertex_count);
    for (auto& v : r.model.vertices) {
        v.position = in.v3();
        v.normal = in.v3();
        v.uv = in.v2();
        std::uint16_t b0 = in.u16(), b1 = in.u16();
        std::uint8_t weight = in.u8();
        std::uint8_t no_edge = in.u8();
        v.weighting = weight_type::bdef2;
        v.bones[0] = b0 == 0xFFFF ? -1 : b0;
        v.bones[1] = b1 == 0xFFFF ? -1 : b1;
        v.weights[0] = (weight > 100 ? 100 : weight) / 100.0f;
        v.weights[1] = 1 - v.weights[0];
        v.edge_scale = no_edge ? 0.0f : 1.0f;
    }
    return true;
}

bool read_faces(pmd_reader& r) {
    std::uint32_t index_count = r.in.u32();
    if (index_count % 3 || !r.in.count_fits(index_count, 2)) return false;
    r.model.indices.resize(index_count);
    for (auto& i : r.model.indices) i = r.in.u16();
    return true;
}

std::int32_t add_texture(model_data& model, const std::string& path) {
    for (std::size_t t = 0; t < model.textures.size(); ++t)
        if (model.textures[t] == path) return static_cast<std::int32_t>(t);
    model.textures.push_back(path);
    return static_cast<std::int32_t>(model.textures.size() - 1);
}

bool ends_with_nocase(const std::string& text, const char* ending) {
    return text.size() > 4 && equals_nocase(text.substr(text.size() - 4), ending);
}

// "texture.bmp*sphere.sph": the part after '*' is the sphere map.
void set_material_textures(model_data& model, material& mat, const std::string& file) {
    std::string texture = file, sphere;
    if (auto star = file.find('*'); star != std::string::npos) {
        texture = file.substr(0, star);
        sphere = file.substr(star + 1);
    } else if (ends_with_nocase(file, ".sph") || ends_with_nocase(file, ".spa")) {
        sphere = file;
        texture.clear();
    }
    if (!texture.empty()) mat.texture = add_texture(model, texture);
    if (!sphere.empty()) {
        mat.sphere_texture = add_texture(model, sphere);
        mat.sphere = ends_with_nocase(sphere, ".spa") ? sphere_mode::add : sphere_mode::multiply;
    }
}

void read_material(pmd_reader& r, material& mat, std::size_t number) {
    auto& in = r.in;
    mat.name = "material" + std::to_string(number);
    mat.diffuse = in.v4();
    mat.specular_power = in.f32();
    mat.specular = in.v3();
    mat.ambient = in.v3();
    std::uint8_t toon = in.u8();
    std::uint8_t edge = in.u8();
    mat.index_count = static_cast<std::int32_t>(in.u32());
    std::string file = path_field(in, 20);
    mat.shared_toon = true;
    mat.toon = toon == 0xFF || toon > 9 ? -1 : toon;
    if (mat.toon < 0) mat.shared_toon = false;
    mat.flags = edge ? material_edge : 0;
    // Opaque materials of PMD cast and take shadows; translucent ones are double-sided.
    if (mat.diffuse.w < 1.0f) mat.flags |= material_double_sided;
    set_material_textures(r.model, mat, file);
}

bool read_materials(pmd_reader& r) {
    std::uint32_t material_count = r.in.u32();
    if (!r.in.count_fits(material_count, 70)) return false;
    r.model.materials.resize(material_count);
    for (std::size_t m = 0; m < material_count; ++m) read_material(r, r.model.materials[m], m);
    return !r.in.failed();
}

void read_bone(pmd_reader& r, std::size_t i, std::size_t bone_count) {
    auto& in = r.in;
    bone& b = r.model.bones[i];
    b.name = sjis_field(in, 20);
    std::uint16_t parent = in.u16(), tail = in.u16();
    std::uint8_t type = in.u8();
    std::uint16_t ik_parent = in.u16();
    b.position = in.v3();
    r.bone_types[i] = type;
    b.parent = parent == 0xFFFF || parent >= bone_count ? -1 : parent;
    b.flags = bone_rotatable | bone_visible | bone_operable;
    if (tail != 0xFFFF && tail < bone_count) {
        b.flags |= bone_tail_is_bone;
        b.tail_bone = tail;
    }
    if (type == 1 || type == 2) b.flags |= bone_movable;
    if (type == 7) b.flags &= static_cast<std::uint16_t>(~bone_visible);
    if (type == 5 && ik_parent < bone_count) {
        b.flags |= bone_append_rotate;
        b.append_parent = ik_parent;
        b.append_ratio = 1.0f;
    }
    if (type == 9 && tail < bone_count) {
        b.flags |= bone_append_rotate;
        b.append_parent = tail;
        b.append_ratio = ik_parent / 100.0f;
    }
}

// Twist bones turn about the line from themselves to their tail bone, which
// may come later in the file than they do.
void set_twist_axes(pmd_reader& r) {
    auto& bones = r.model.bones;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (r.bone_types[i] != 8 || !(bones[i].flags & bone_tail_is_bone)) continue;
        bones[i].flags |= bone_fixed_axis;
        bones[i].fixed_axis = bones[static_cast<std::size_t>(bones[i].tail_bone)].position - bones[i].position;
    }
}

bool read_bones(pmd_reader& r) {
    std::uint16_t bone_count = r.in.u16();
    if (!r.in.count_fits(bone_count, 39)) return false;
    r.model.bones.resize(bone_count);
    r.bone_types.assign(bone_count, 0);
    for (std::size_t i = 0; i < bone_count; ++i) read_bone(r, i, bone_count);
    if (r.in.failed()) return false;
    set_twist_axes(r);
    return true;
}

// One IK entry; false when the file ends inside it.
bool read_ik_entry(pmd_reader& r) {
    auto& in = r.in;
    std::size_t bone_count = r.model.bones.size();
    std::uint16_t ik_bone = in.u16(), target = in.u16();
    std::uint8_t chain = in.u8();
    std::uint16_t loops = in.u16();
    float limit = in.f32();
    std::vector<std::uint16_t> links(chain);
    for (auto& l : links) l = in.u16();
    if (in.failed()) return false;
    if (ik_bone >= bone_count || target >= bone_count) return true;
    bone& b = r.model.bones[ik_bone];
    b.flags |= bone_ik;
    b.ik_target = target;
    b.ik_loops = loops;
    b.ik_limit_angle = limit * 4.0f;  // PMD stores the unit angle in quarters of the PMX value
    for (auto l : links) {
        if (l >= bone_count) continue;
        ik_link link;
        link.bone = l;
        if (r.model.bones[l].name.find("\xE3\x81\xB2\xE3\x81\x96") != std::string::npos) {  // ひざ
            link.limited = true;
            link.lower = {-180.0f * degrees, 0, 0};
            link.upper = {-0.5f * degrees, 0, 0};
        }
        b.ik_links.push_back(link);
    }
    return true;
}

bool read_ik(pmd_reader& r) {
    std::uint16_t ik_count = r.in.u16();
    if (!r.in.count_fits(ik_count, 11)) return false;
    for (std::size_t k = 0; k < ik_count; ++k)
        if (!read_ik_entry(r)) return false;
    return true;
}

// PMD has no deform layers; the format's runtime deforms IK bones (type 2
// or named by an IK entry) after the others, and every bone no earlier
// than its parent.
void set_deform_layers(pmd_reader& r) {
    auto& bones = r.model.bones;
    std::size_t bone_count = bones.size();
    for (std::size_t i = 0; i < bone_count; ++i)
        if (r.bone_types[i] == 2 || (bones[i].flags & bone_ik)) bones[i].layer = 1;
    for (std::size_t i = 0; i < bone_count; ++i) {
        int layer = bones[i].layer;
        std::size_t steps = 0;
        for (int p = bones[i].parent; p >= 0 && steps < bone_count;
             p = bones[static_cast<std::size_t>(p)].parent, ++steps)
            layer = std::max(layer, bones[static_cast<std::size_t>(p)].layer);
        bones[i].layer = layer;
    }
}

// The skins: the base (type 0) holds the absolute positions of every vertex
// any morph moves; the others hold offsets of base entries.
bool read_morphs(pmd_reader& r) {
    auto& in = r.in;
    std::uint16_t skin_count = in.u16();
    if (!in.count_fits(skin_count, 25)) return false;
    std::vector<std::uint32_t> base_vertices;
    for (std::size_t s = 0; s < skin_count; ++s) {
        std::string name = sjis_field(in, 20);
        std::uint32_t n = in.u32();
        std::uint8_t type = in.u8();
        if (!in.count_fits(n, 16)) return false;
        if (type == 0) {
            base_vertices.resize(n);
            for (auto& v : base_vertices) {
                v = in.u32();
                in.v3();
            }
            continue;
        }
        morph m;
        m.name = name;
        m.kind = morph_kind::vertex;
        m.panel = type;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t base_index = in.u32();
            vec3 offset = in.v3();
            if (base_index < base_vertices.size() && base_vertices[base_index] < r.model.vertices.size())
                m.vertices.push_back({static_cast<std::int32_t>(base_vertices[base_index]), offset});
        }
        r.model.morphs.push_back(std::move(m));
    }
    return !in.failed();
}

// Display lists (morph list, bone frame names, bone frame members): skipped.
bool skip_display_lists(pmd_reader& r) {
    auto& in = r.in;
    std::uint8_t morph_display = in.u8();
    in.skip(2u * morph_display);
    r.frame_names = in.u8();
    in.skip(50u * r.frame_names);
    std::uint32_t frame_bones = in.u32();
    if (!in.count_fits(frame_bones, 3)) return false;
    in.skip(3u * frame_bones);
    return true;
}

void read_english_names(pmd_reader& r) {
    auto& in = r.in;
    if (in.remaining() == 0 || in.u8() != 1) return;
    r.model.name_en = sjis_field(in, 20);
    r.model.comment_en = sjis_field(in, 256);
    for (auto& b : r.model.bones) b.name_en = sjis_field(in, 20);
    for (auto& m : r.model.morphs) m.name_en = sjis_field(in, 20);
    in.skip(50u * r.frame_names);
}

// Toon texture names: materials then point at textures of these names.
void read_toon_names(pmd_reader& r) {
    if (r.in.failed() || r.in.remaining() < 1000) return;
    std::string toon_names[10];
    for (auto& t : toon_names) t = path_field(r.in, 100);
    for (auto& mat : r.model.materials) {
        if (!mat.shared_toon || mat.toon < 0) continue;
        const std::string& file = toon_names[mat.toon];
        char standard[24];
        std::snprintf(standard, sizeof standard, "toon%02d.bmp", mat.toon + 1);
        if (file.empty() || equals_nocase(file, standard)) continue;  // the shared toon
        r.model.textures.push_back(file);
        mat.shared_toon = false;
        mat.toon = static_cast<std::int32_t>(r.model.textures.size() - 1);
    }
}

// How PMD spells a physics record: one Shift-JIS name of 20 bytes, a 2-byte
// bone index (0xFFFF for none) and 4-byte body indices, joints without a type.
physics_record_form pmd_physics_form(pmd_reader& r) {
    physics_record_form form;
    form.min_rigid_body_size = 83;
    form.min_joint_size = 124;
    form.names = [&r](std::string& name, std::string&) { name = sjis_field(r.in, 20); };
    form.bone_index = [&r]() -> std::int32_t {
        std::uint16_t bone = r.in.u16();
        return bone == 0xFFFF || bone >= r.model.bones.size() ? -1 : bone;
    };
    form.body_index = [&r](std::size_t body_count) -> std::int32_t {
        std::uint32_t body = r.in.u32();
        return body < body_count ? static_cast<std::int32_t>(body) : -1;
    };
    return form;
}

// Rigid bodies and joints, when the file has them; a damaged section is
// dropped whole.
void read_physics(pmd_reader& r) {
    if (r.in.failed() || r.in.remaining() < 4) return;
    model_data& model = r.model;
    physics_record_form form = pmd_physics_form(r);
    if (!read_rigid_bodies(r.in, model, form) || !read_joints(r.in, model, form)) {
        model.rigid_bodies.clear();
        model.joints.clear();
    }
    // PMD places a body relative to its bone (the first bone when it has
    // none); PMX, and the kit, in model space.
    if (!model.bones.empty())
        for (auto& b : model.rigid_bodies)
            b.position += model.bones[static_cast<std::size_t>(b.bone < 0 ? 0 : b.bone)].position;
}

}  // namespace

bool read_pmd(const void* data, std::size_t size, model_data& model, std::string& error) {
    model = {};
    pmd_reader r{byte_reader(data, size), model, {}, 0};
    char magic[3];
    r.in.bytes(magic, 3);
    if (r.in.failed() || std::memcmp(magic, "Pmd", 3) != 0) {
        error = "not a PMD file";
        return false;
    }
    model.format = "PMD";
    model.version = r.in.f32();
    auto step = [&](bool ok, const char* section) {
        if (!ok) error = std::string("truncated or damaged PMD ") + section;
        return ok;
    };
    if (!step(read_header(r), "header") || !step(read_vertices(r), "vertices") || !step(read_faces(r), "faces") ||
        !step(read_materials(r), "materials") || !step(read_bones(r), "bones") || !step(read_ik(r), "IK"))
        return false;
    set_deform_layers(r);
    if (!step(read_morphs(r), "morphs") || !step(skip_display_lists(r), "display lists")) return false;
    // Some old exporters end the file here; what came before is a whole model.
    if (r.in.failed()) return check_model_indices(model, error);
    read_english_names(r);
    read_toon_names(r);
    read_physics(r);
    return check_model_indices(model, error);
}

}  // namespace modelkit
