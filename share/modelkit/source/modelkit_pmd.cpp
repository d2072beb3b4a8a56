// PMD 1.0 reader, mapped onto the PMX form of model_data.
//
// PMD bone types become PMX flags: 2 (IK) gets bone_ik; 4 (IK-influenced)
// and 0/8 are plain rotatable bones; 1 is also movable; 5 (rotation
// influenced) appends the full rotation of the bone named in its IK-parent
// field; 9 (rotation linked) appends the rotation of that bone with the ratio
// given in percent in its tail field; 7 is invisible.  Knees (names containing
// "ひざ") get MMD's knee limit, -180 to -0.5 degrees about x, in every IK chain.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "modelkit_model_data.h"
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

}  // namespace

bool read_pmd(const void* data, std::size_t size, model_data& model, std::string& error) {
    model = {};
    byte_reader in(data, size);
    char magic[3];
    in.bytes(magic, 3);
    if (in.failed() || std::memcmp(magic, "Pmd", 3) != 0) {
        error = "not a PMD file";
        return false;
    }
    model.format = "PMD";
    model.version = in.f32();
    model.name = sjis_field(in, 20);
    model.comment = sjis_field(in, 256);
    auto truncated = [&](const char* section) {
        error = std::string("truncated or damaged PMD ") + section;
        return false;
    };
    if (in.failed()) return truncated("header");

    std::uint32_t vertex_count = in.u32();
    if (!in.count_fits(vertex_count, 38)) return truncated("vertices");
    model.vertices.resize(vertex_count);
    for (auto& v : model.vertices) {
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

    std::uint32_t index_count = in.u32();
    if (index_count % 3 || !in.count_fits(index_count, 2)) return truncated("faces");
    model.indices.resize(index_count);
    for (auto& i : model.indices) i = in.u16();

    std::uint32_t material_count = in.u32();
    if (!in.count_fits(material_count, 70)) return truncated("materials");
    model.materials.resize(material_count);
    for (std::size_t m = 0; m < material_count; ++m) {
        material& mat = model.materials[m];
        mat.name = "material" + std::to_string(m);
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
        // "texture.bmp*sphere.sph": the part after '*' is the sphere map.
        std::string texture = file, sphere;
        if (auto star = file.find('*'); star != std::string::npos) {
            texture = file.substr(0, star);
            sphere = file.substr(star + 1);
        } else if (file.size() > 4 && (equals_nocase(file.substr(file.size() - 4), ".sph") ||
                                       equals_nocase(file.substr(file.size() - 4), ".spa"))) {
            sphere = file;
            texture.clear();
        }
        auto add_texture = [&](const std::string& path) {
            for (std::size_t t = 0; t < model.textures.size(); ++t)
                if (model.textures[t] == path) return static_cast<std::int32_t>(t);
            model.textures.push_back(path);
            return static_cast<std::int32_t>(model.textures.size() - 1);
        };
        if (!texture.empty()) mat.texture = add_texture(texture);
        if (!sphere.empty()) {
            mat.sphere_texture = add_texture(sphere);
            bool add = sphere.size() > 4 && equals_nocase(sphere.substr(sphere.size() - 4), ".spa");
            mat.sphere = add ? sphere_mode::add : sphere_mode::multiply;
        }
    }
    if (in.failed()) return truncated("materials");

    std::uint16_t bone_count = in.u16();
    if (!in.count_fits(bone_count, 39)) return truncated("bones");
    model.bones.resize(bone_count);
    std::vector<std::uint8_t> bone_types(bone_count);
    for (std::size_t i = 0; i < bone_count; ++i) {
        bone& b = model.bones[i];
        b.name = sjis_field(in, 20);
        std::uint16_t parent = in.u16(), tail = in.u16();
        std::uint8_t type = in.u8();
        std::uint16_t ik_parent = in.u16();
        b.position = in.v3();
        bone_types[i] = type;
        b.parent = parent == 0xFFFF || parent >= bone_count ? -1 : parent;
        b.flags = bone_rotatable | bone_visible | bone_operable;
        if (type != 9 && tail != 0xFFFF && tail < bone_count) {
            b.flags |= bone_tail_is_bone;
            b.tail_bone = tail;
        }
        if (type == 1 || type == 2) b.flags |= bone_movable;
        if (type == 7) b.flags &= static_cast<std::uint16_t>(~bone_visible);
        if ((type == 5 || type == 9) && ik_parent < bone_count) {
            b.flags |= bone_append_rotate;
            b.append_parent = ik_parent;
            b.append_ratio = type == 5 ? 1.0f : tail / 100.0f;
        }
    }
    if (in.failed()) return truncated("bones");

    std::uint16_t ik_count = in.u16();
    if (!in.count_fits(ik_count, 11)) return truncated("IK");
    for (std::size_t k = 0; k < ik_count; ++k) {
        std::uint16_t ik_bone = in.u16(), target = in.u16();
        std::uint8_t chain = in.u8();
        std::uint16_t loops = in.u16();
        float limit = in.f32();
        std::vector<std::uint16_t> links(chain);
        for (auto& l : links) l = in.u16();
        if (in.failed()) return truncated("IK");
        if (ik_bone >= bone_count || target >= bone_count) continue;
        bone& b = model.bones[ik_bone];
        b.flags |= bone_ik;
        b.ik_target = target;
        b.ik_loops = loops;
        b.ik_limit_angle = limit * 4.0f;  // PMD stores the unit angle in quarters of the PMX value
        for (auto l : links) {
            if (l >= bone_count) continue;
            ik_link link;
            link.bone = l;
            if (model.bones[l].name.find("\xE3\x81\xB2\xE3\x81\x96") != std::string::npos) {  // ひざ
                link.limited = true;
                link.lower = {-180.0f * degrees, 0, 0};
                link.upper = {-0.5f * degrees, 0, 0};
            }
            b.ik_links.push_back(link);
        }
    }

    // PMD has no deform layers; the format's runtime deforms IK bones (type 2
    // or named by an IK entry) after the others, and every bone no earlier
    // than its parent.
    for (std::size_t i = 0; i < bone_count; ++i)
        if (bone_types[i] == 2 || (model.bones[i].flags & bone_ik)) model.bones[i].layer = 1;
    for (std::size_t i = 0; i < bone_count; ++i) {
        int layer = model.bones[i].layer;
        std::size_t steps = 0;
        for (int p = model.bones[i].parent; p >= 0 && steps < bone_count; p = model.bones[static_cast<std::size_t>(p)].parent, ++steps)
            layer = std::max(layer, model.bones[static_cast<std::size_t>(p)].layer);
        model.bones[i].layer = layer;
    }

    std::uint16_t skin_count = in.u16();
    if (!in.count_fits(skin_count, 25)) return truncated("morphs");
    std::vector<std::uint32_t> base_vertices;
    std::vector<std::string> skin_names;
    for (std::size_t s = 0; s < skin_count; ++s) {
        std::string name = sjis_field(in, 20);
        std::uint32_t n = in.u32();
        std::uint8_t type = in.u8();
        if (!in.count_fits(n, 16)) return truncated("morphs");
        skin_names.push_back(name);
        if (type == 0) {  // the base: absolute positions of every vertex any morph moves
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
            if (base_index < base_vertices.size() && base_vertices[base_index] < vertex_count)
                m.vertices.push_back({static_cast<std::int32_t>(base_vertices[base_index]), offset});
        }
        model.morphs.push_back(std::move(m));
    }
    if (in.failed()) return truncated("morphs");

    // Display lists: morph list, bone frame names, bone frame members.
    std::uint8_t morph_display = in.u8();
    in.skip(2u * morph_display);
    std::uint8_t frame_names = in.u8();
    in.skip(50u * frame_names);
    std::uint32_t frame_bones = in.u32();
    if (!in.count_fits(frame_bones, 3)) return truncated("display lists");
    in.skip(3u * frame_bones);
    if (in.failed()) {
        // Some old exporters end the file here; what came before is a whole model.
        return check_model_indices(model, error);
    }

    // Optional English names.
    if (in.remaining() > 0 && in.u8() == 1) {
        model.name_en = sjis_field(in, 20);
        model.comment_en = sjis_field(in, 256);
        for (auto& b : model.bones) b.name_en = sjis_field(in, 20);
        for (auto& m : model.morphs) m.name_en = sjis_field(in, 20);
        in.skip(50u * frame_names);
    }
    // Optional toon texture names: materials then point at textures of these names.
    if (!in.failed() && in.remaining() >= 1000) {
        std::string toon_names[10];
        for (auto& t : toon_names) t = path_field(in, 100);
        for (auto& mat : model.materials) {
            if (!mat.shared_toon || mat.toon < 0) continue;
            const std::string& file = toon_names[mat.toon];
            char standard[24];
            std::snprintf(standard, sizeof standard, "toon%02d.bmp", mat.toon + 1);
            if (file.empty() || equals_nocase(file, standard)) continue;  // the shared toon
            model.textures.push_back(file);
            mat.shared_toon = false;
            mat.toon = static_cast<std::int32_t>(model.textures.size() - 1);
        }
    }
    // Optional rigid bodies and joints.
    if (!in.failed() && in.remaining() >= 4) {
        std::uint32_t bodies = in.u32();
        if (in.count_fits(bodies, 83)) {
            model.rigid_bodies.resize(bodies);
            for (auto& b : model.rigid_bodies) {
                b.name = sjis_field(in, 20);
                std::uint16_t bone_index = in.u16();
                b.bone = bone_index == 0xFFFF || bone_index >= bone_count ? -1 : bone_index;
                b.group = in.u8();
                b.mask = in.u16();
                b.shape = in.u8();
                b.size = in.v3();
                b.position = in.v3();
                b.rotation = in.v3();
                b.mass = in.f32();
                b.linear_damping = in.f32();
                b.angular_damping = in.f32();
                b.restitution = in.f32();
                b.friction = in.f32();
                b.mode = in.u8();
            }
            std::uint32_t joints = in.u32();
            if (in.count_fits(joints, 124)) {
                model.joints.resize(joints);
                for (auto& j : model.joints) {
                    j.name = sjis_field(in, 20);
                    std::uint32_t a = in.u32(), b = in.u32();
                    j.body_a = a < bodies ? static_cast<std::int32_t>(a) : -1;
                    j.body_b = b < bodies ? static_cast<std::int32_t>(b) : -1;
                    j.position = in.v3();
                    j.rotation = in.v3();
                    j.linear_lower = in.v3();
                    j.linear_upper = in.v3();
                    j.angular_lower = in.v3();
                    j.angular_upper = in.v3();
                    j.spring_linear = in.v3();
                    j.spring_angular = in.v3();
                }
            }
        }
        if (in.failed()) {
            model.rigid_bodies.clear();
            model.joints.clear();
        }
        // PMD places a body relative to its bone (the first bone when it has
        // none); PMX, and the kit, in model space.
        if (!model.bones.empty())
            for (auto& b : model.rigid_bodies)
                b.position += model.bones[static_cast<std::size_t>(b.bone < 0 ? 0 : b.bone)].position;
    }
    return check_model_indices(model, error);
}

}  // namespace modelkit
