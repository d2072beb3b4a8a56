/*
 * Serializes model_data into PMX 2.0 bytes and motion_data into VMD bytes. byte_writer appends raw
 * values in host memory layout. pmx_writer adds PMX text and index encodings, whose sizes
 * write_pmx chooses once. write_pmx then emits the header and each section as a count-prefixed
 * list in the fixed PMX order. write_vmd writes bone and morph keys with Shift-JIS names in
 * fixed-width fields, then empty camera, light and shadow sections, then the IK switches.
 */
#include "modelkit_writer.h"

#include <algorithm>
#include <cstring>

#include "modelkit_text.h"

namespace modelkit {

namespace {

struct byte_writer {
    std::vector<std::uint8_t> out;
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    template <class T>
    void put(T v) {
        bytes(&v, sizeof v);
    }
    void f(float v) { put(v); }
    void v2(vec2 v) { f(v.x), f(v.y); }
    void v3(vec3 v) { f(v.x), f(v.y), f(v.z); }
    void v4(vec4 v) { f(v.x), f(v.y), f(v.z), f(v.w); }
    void fixed(const std::string& text, std::size_t n) {
        // Cuts text to n bytes or pads it with NUL bytes, so a 25-byte signature in a 30-byte
        // field gains five zeros.
        std::string field = text.substr(0, n);
        field.resize(n, '\0');
        bytes(field.data(), n);
    }
};

struct pmx_writer : byte_writer {
    bool utf8;
    int vertex_size, other_size;

    // UTF-8 text is written as its byte length followed by its bytes. Otherwise it is converted to
    // UTF-16 code units, prefixed by their length in bytes.
    void text(const std::string& s) {
        if (utf8) {
            put(static_cast<std::int32_t>(s.size()));
            bytes(s.data(), s.size());
            return;
        }
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i < s.size();) {
            auto c = static_cast<unsigned char>(s[i++]);
            // The lead byte gives the number of continuation bytes and its own payload bits, and
            // each continuation byte adds six bits. A sequence cut short by the end of the string
            // keeps what it has.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            unsigned cp = extra == 3 ? c & 7u : extra == 2 ? c & 15u : extra == 1 ? c & 31u : c;
            for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 63u);
            // Code points above U+FFFF become surrogate pairs. U+1F600 gives 0xF600, then 0xD83D
            // and 0xDE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        put(static_cast<std::int32_t>(units.size() * 2));
        for (auto u : units) put(u);
    }
    // Vertex indices are unsigned at sizes 1 and 2, so 255 fits in a byte.
    void vertex_index(std::int64_t v) {
        if (vertex_size == 1) put(static_cast<std::uint8_t>(v));
        else if (vertex_size == 2) put(static_cast<std::uint16_t>(v));
        else put(static_cast<std::int32_t>(v));
    }
    // Other indices are signed, so -1 is written as all ones at any size.
    void index(std::int32_t v) {
        if (other_size == 1) put(static_cast<std::int8_t>(v));
        else if (other_size == 2) put(static_cast<std::int16_t>(v));
        else put(v);
    }
};

// Vertex indices use the full unsigned range of a size; other indices use only the signed range,
// so -1 stays available. Example: 200 vertices fit in 1 byte, but 200 bones need 2.
int smallest_index_size(std::size_t count, bool is_vertex) {
    if (is_vertex) return count < 256 ? 1 : count < 65536 ? 2 : 4;
    return count < 128 ? 1 : count < 32768 ? 2 : 4;
}

// A count and then each item, the shape of every PMX list.
template <class T, class F>
void write_list(pmx_writer& w, const std::vector<T>& list, F write_one) {
    w.put(static_cast<std::int32_t>(list.size()));
    for (const T& item : list) write_one(item);
}

// Writes the signature, the version 2.0 and eight global bytes: encoding (1 for UTF-8), extra UV
// count, vertex index size, then five index sizes, all set to other_size by the loop.
void write_header(pmx_writer& w, const model_data& m, bool utf8) {
    w.bytes("PMX ", 4);
    w.f(2.0f);
    w.put<std::uint8_t>(8);
    std::uint8_t globals[8] = {static_cast<std::uint8_t>(utf8 ? 1 : 0), static_cast<std::uint8_t>(m.extra_uv_count),
                               static_cast<std::uint8_t>(w.vertex_size)};
    for (int i = 3; i < 8; ++i) globals[i] = static_cast<std::uint8_t>(w.other_size);
    w.bytes(globals, 8);
    w.text(m.name), w.text(m.name_en), w.text(m.comment), w.text(m.comment_en);
}

// After the weighting byte, BDEF1 writes one bone, BDEF2 and SDEF write two bones and the first
// weight, SDEF adds C, R0 and R1, and any other type writes every bone and then every weight.
void write_vertex(pmx_writer& w, const vertex& v, int extra_uv_count) {
    w.v3(v.position), w.v3(v.normal), w.v2(v.uv);
    for (int i = 0; i < extra_uv_count; ++i) w.v4(v.extra_uv[i]);
    w.put(static_cast<std::uint8_t>(v.weighting));
    switch (v.weighting) {
    case weight_type::bdef1: w.index(v.bones[0]); break;
    case weight_type::bdef2:
    case weight_type::sdef:
        w.index(v.bones[0]), w.index(v.bones[1]), w.f(v.weights[0]);
        if (v.weighting == weight_type::sdef) w.v3(v.sdef_c), w.v3(v.sdef_r0), w.v3(v.sdef_r1);
        break;
    default:
        for (auto b : v.bones) w.index(b);
        for (auto x : v.weights) w.f(x);
    }
    w.f(v.edge_scale);
}

void write_material(pmx_writer& w, const material& mat) {
    w.text(mat.name), w.text(mat.name_en);
    w.v4(mat.diffuse), w.v3(mat.specular), w.f(mat.specular_power), w.v3(mat.ambient);
    w.put(mat.flags), w.v4(mat.edge_color), w.f(mat.edge_size);
    w.index(mat.texture), w.index(mat.sphere_texture);
    w.put(static_cast<std::uint8_t>(mat.sphere));
    w.put<std::uint8_t>(mat.shared_toon ? 1 : 0);
    // A shared toon is one byte naming the shared texture; otherwise toon is written as a texture
    // index.
    if (mat.shared_toon) w.put(static_cast<std::uint8_t>(mat.toon));
    else w.index(mat.toon);
    w.text(mat.memo);
    w.put(mat.index_count);
}

void write_bone(pmx_writer& w, const bone& b) {
    // Which optional fields follow depends on flags, so flags must match the data a reader will
    // expect.
    w.text(b.name), w.text(b.name_en), w.v3(b.position), w.index(b.parent), w.put(b.layer), w.put(b.flags);
    if (b.flags & bone_tail_is_bone) w.index(b.tail_bone);
    else w.v3(b.tail_offset);
    if (b.flags & (bone_append_rotate | bone_append_translate)) w.index(b.append_parent), w.f(b.append_ratio);
    if (b.flags & bone_fixed_axis) w.v3(b.fixed_axis);
    if (b.flags & bone_local_axis) w.v3(b.local_x), w.v3(b.local_z);
    if (b.flags & bone_external_parent) w.put(b.external_key);
    if (b.flags & bone_ik) {
        w.index(b.ik_target), w.put(b.ik_loops), w.f(b.ik_limit_angle);
        // Each IK link writes its angle limits only when it is limited.
        write_list(w, b.ik_links, [&](const ik_link& l) {
            w.index(l.bone);
            w.put<std::uint8_t>(l.limited ? 1 : 0);
            if (l.limited) w.v3(l.lower), w.v3(l.upper);
        });
    }
}

void write_morph(pmx_writer& w, const morph& mo) {
    w.text(mo.name), w.text(mo.name_en), w.put(mo.panel), w.put(static_cast<std::uint8_t>(mo.kind));
    switch (mo.kind) {
    case morph_kind::group:
    case morph_kind::flip: write_list(w, mo.group, [&](const auto& g) { w.index(g.morph), w.f(g.ratio); }); break;
    case morph_kind::vertex:
        write_list(w, mo.vertices, [&](const auto& o) { w.vertex_index(o.vertex), w.v3(o.offset); });
        break;
    case morph_kind::bone:
        write_list(w, mo.bones, [&](const auto& o) {
            w.index(o.bone), w.v3(o.translation), w.v4({o.rotation.x, o.rotation.y, o.rotation.z, o.rotation.w});
        });
        break;
    case morph_kind::material:
        write_list(w, mo.materials, [&](const auto& o) {
            w.index(o.material), w.put(o.operation), w.v4(o.diffuse), w.v3(o.specular), w.f(o.specular_power);
            w.v3(o.ambient), w.v4(o.edge_color), w.f(o.edge_size), w.v4(o.texture_factor), w.v4(o.sphere_factor);
            w.v4(o.toon_factor);
        });
        break;
    // Impulse morphs are written with an empty list.
    case morph_kind::impulse: w.put<std::int32_t>(0); break;
    // The remaining kinds are written as UV offsets, four floats per vertex.
    default: write_list(w, mo.uvs, [&](const auto& o) { w.vertex_index(o.vertex), w.v4(o.offset); });
    }
}

void write_frame(pmx_writer& w, const display_frame& f) {
    w.text(f.name), w.text(f.name_en), w.put<std::uint8_t>(f.special ? 1 : 0);
    write_list(w, f.elements, [&](const auto& e) { w.put<std::uint8_t>(e.is_morph ? 1 : 0), w.index(e.index); });
}

void write_rigid_body(pmx_writer& w, const rigid_body& r) {
    w.text(r.name), w.text(r.name_en), w.index(r.bone), w.put(r.group), w.put(r.mask), w.put(r.shape);
    w.v3(r.size), w.v3(r.position), w.v3(r.rotation), w.f(r.mass), w.f(r.linear_damping), w.f(r.angular_damping);
    w.f(r.restitution), w.f(r.friction), w.put(r.mode);
}

void write_joint(pmx_writer& w, const joint& j) {
    w.text(j.name), w.text(j.name_en), w.put(j.type), w.index(j.body_a), w.index(j.body_b);
    w.v3(j.position), w.v3(j.rotation), w.v3(j.linear_lower), w.v3(j.linear_upper), w.v3(j.angular_lower);
    w.v3(j.angular_upper), w.v3(j.spring_linear), w.v3(j.spring_angular);
}

}  // namespace

std::vector<std::uint8_t> write_pmx(const model_data& m, pmx_write_options options) {
    pmx_writer w;
    w.utf8 = options.utf8;
    // All non-vertex indices share one size, chosen by the longest of the indexed lists.
    // options.index_size, when nonzero, overrides both sizes.
    std::size_t largest =
        std::max({m.textures.size(), m.materials.size(), m.bones.size(), m.morphs.size(), m.rigid_bodies.size()});
    w.vertex_size = options.index_size ? options.index_size : smallest_index_size(m.vertices.size(), true);
    w.other_size = options.index_size ? options.index_size : smallest_index_size(largest, false);
    write_header(w, m, options.utf8);
    write_list(w, m.vertices, [&](const vertex& v) { write_vertex(w, v, m.extra_uv_count); });
    // Face indices use the vertex index size.
    write_list(w, m.indices, [&](std::uint32_t i) { w.vertex_index(i); });
    write_list(w, m.textures, [&](const std::string& t) { w.text(t); });
    write_list(w, m.materials, [&](const material& mat) { write_material(w, mat); });
    write_list(w, m.bones, [&](const bone& b) { write_bone(w, b); });
    write_list(w, m.morphs, [&](const morph& mo) { write_morph(w, mo); });
    write_list(w, m.frames, [&](const display_frame& f) { write_frame(w, f); });
    write_list(w, m.rigid_bodies, [&](const rigid_body& r) { write_rigid_body(w, r); });
    write_list(w, m.joints, [&](const joint& j) { write_joint(w, j); });
    return std::move(w.out);
}

std::vector<std::uint8_t> write_vmd(const motion_data& motion) {
    byte_writer w;
    // A 30-byte signature field, then the model name in Shift-JIS in 20 bytes.
    w.fixed("Vocaloid Motion Data 0002", 30);
    w.fixed(utf8_to_sjis_text(motion.model_name), 20);
    std::uint32_t bone_keys = 0, morph_keys = 0;
    // The counts are summed first because VMD gives one total ahead of all bone keys, which are
    // then listed track by track.
    for (const auto& t : motion.bones) bone_keys += static_cast<std::uint32_t>(t.keys.size());
    for (const auto& t : motion.morphs) morph_keys += static_cast<std::uint32_t>(t.keys.size());
    w.put(bone_keys);
    for (const auto& t : motion.bones) {
        std::string name = utf8_to_sjis_text(t.name);
        for (const auto& k : t.keys) {
            w.fixed(name, 15), w.put(k.frame), w.v3(k.translation);
            w.v4({k.rotation.x, k.rotation.y, k.rotation.z, k.rotation.w});
            // The first 16 bytes hold x1 of the four curves (X, Y, Z, rotation), then y1, x2 and
            // y2.
            std::uint8_t block[64] = {};
            const bezier* curves[4] = {&k.curve_x, &k.curve_y, &k.curve_z, &k.curve_rotation};
            for (int c = 0; c < 4; ++c) {
                block[c] = curves[c]->x1, block[4 + c] = curves[c]->y1;
                block[8 + c] = curves[c]->x2, block[12 + c] = curves[c]->y2;
            }
            // The remaining rows repeat the first, shifted, as authoring tools write them.
            for (int row = 1; row < 4; ++row)
                for (int i = 0; i < 16; ++i) block[row * 16 + i] = i + row < 16 ? block[i + row] : 0;
            w.bytes(block, 64);
        }
    }
    w.put(morph_keys);
    for (const auto& t : motion.morphs) {
        std::string name = utf8_to_sjis_text(t.name);
        // Each morph key is a 15-byte name, a frame and a weight.
        for (const auto& k : t.keys) w.fixed(name, 15), w.put(k.frame), w.f(k.weight);
    }
    w.put<std::uint32_t>(0);  // camera
    w.put<std::uint32_t>(0);  // light
    w.put<std::uint32_t>(0);  // self shadow
    w.put(static_cast<std::uint32_t>(motion.ik.size()));
    for (const auto& k : motion.ik) {
        // Each IK key has a frame, a visible flag written as 1, and its switches, each a 20-byte
        // name and an on byte.
        w.put(k.frame), w.put<std::uint8_t>(1), w.put(static_cast<std::uint32_t>(k.switches.size()));
        for (const auto& [name, on] : k.switches) w.fixed(utf8_to_sjis_text(name), 20), w.put<std::uint8_t>(on ? 1 : 0);
    }
    return std::move(w.out);
}

}  // namespace modelkit
