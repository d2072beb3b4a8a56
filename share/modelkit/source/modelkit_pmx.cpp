// PMX 2.0 / 2.1 reader.
#include <algorithm>
#include <cstring>

#include "modelkit_model_data.h"
#include "modelkit_physics_section.h"
#include "modelkit_reader.h"
#include "modelkit_text.h"

namespace modelkit {

namespace {

// Holds the byte reader together with what the header decides for the rest of the file: whether
// texts are UTF-8 and how many bytes each kind of index takes. Every section reader goes through
// it, so take_globals must run before anything past the header is read.
struct pmx_reader {
    byte_reader in;
    bool utf8 = false;
    // Index widths in bytes, one per kind of index. take_globals overwrites all six and accepts
    // only 1, 2 or 4.
    int vertex_size = 4, texture_size = 4, material_size = 4, bone_size = 4, morph_size = 4, rigid_size = 4;

    // Reads a text as a 32-bit byte length followed by that many bytes. A negative length, or one
    // longer than the bytes left, fails the reader and answers an empty string. UTF-16LE bytes are
    // converted, so a length of 6 gives three UTF-16 code units.
    std::string text() {
        std::int32_t length = in.i32();
        if (length < 0 || static_cast<std::size_t>(length) > in.remaining()) {
            in.fail();
            return {};
        }
        const char* p = in.view(static_cast<std::size_t>(length));
        if (!p) return {};
        return utf8 ? std::string(p, static_cast<std::size_t>(length))
                    : utf16le_to_utf8(p, static_cast<std::size_t>(length));
    }
    // Vertex indices are unsigned for sizes 1 and 2; all other indices signed.
    std::int64_t vertex_index() {
        // Answers a wider type so that 1- and 2-byte indices read zero-extended: 0xFFFF gives
        // 65535, not -1. A 4-byte index is read signed, so it can come back negative.
        switch (vertex_size) {
        case 1: return in.u8();
        case 2: return in.u16();
        default: return in.i32();
        }
    }
    // Sign-extends narrow indices, so 0xFF reads as -1 and 0x80 as -128. That lets the 1- and
    // 2-byte forms spell the "none" value -1, which in_range accepts.
    std::int32_t index(int size) {
        switch (size) {
        case 1: return static_cast<std::int8_t>(in.u8());
        case 2: return static_cast<std::int16_t>(in.u16());
        default: return in.i32();
        }
    }
};

// Index widths the header may declare; any other width refuses the file.
bool valid_size(int s) { return s == 1 || s == 2 || s == 4; }

// Index checks run after everything is read, against the final counts.
bool in_range(std::int32_t index, std::size_t count) { return index >= -1 && index < static_cast<std::int64_t>(count); }

// Each check answers what holds an index out of range, or nullptr.

const char* mesh_index_fault(const model_data& m) {
    // The comparison is unsigned. read_faces stores a negative vertex index as 0xFFFFFFFF, so such
    // a face is reported here.
    for (auto i : m.indices)
        if (i >= m.vertices.size()) return "faces";
    // Every bone slot is checked, whatever the weighting. A slot holding -1 passes in_range.
    for (auto& v : m.vertices)
        for (auto b : v.bones)
            if (!in_range(b, m.bones.size())) return "vertex weights";
    // Summed as 64 bits so that many large per-material counts cannot wrap. Only a total above the
    // face list is refused; a total below it is accepted.
    std::uint64_t total = 0;
    for (auto& mat : m.materials) {
        if (!in_range(mat.texture, m.textures.size()) || !in_range(mat.sphere_texture, m.textures.size()))
            return "material textures";
        if (!mat.shared_toon && !in_range(mat.toon, m.textures.size())) return "material toon";
        // Shared toon values are numbers 0 to 9 rather than texture indices, so they get their own
        // range.
        if (mat.shared_toon && (mat.toon < 0 || mat.toon > 9)) return "material shared toon";
        // Each material covers whole triangles, so its index count must be a multiple of 3 and not
        // negative.
        if (mat.index_count < 0 || mat.index_count % 3) return "material face count";
        total += static_cast<std::uint64_t>(mat.index_count);
    }
    if (total > m.indices.size()) return "material face counts";
    return nullptr;
}

const char* bone_index_fault(const model_data& m) {
    for (auto& b : m.bones) {
        // -1 passes for parent, tail bone, append parent and IK target.
        if (!in_range(b.parent, m.bones.size()) || !in_range(b.tail_bone, m.bones.size()) ||
            !in_range(b.append_parent, m.bones.size()) || !in_range(b.ik_target, m.bones.size()))
            return "bones";
        for (auto& l : b.ik_links)
            if (l.bone < 0 || !in_range(l.bone, m.bones.size())) return "IK links";
    }
    return nullptr;
}

// Parent chains must end: a loop would make every pose evaluation endless.
const char* parent_loop_fault(const model_data& m) {
    // Each bone is walked up to its root at most once. A bone already known to reach a root ends
    // any later walk early, so the total work is linear in the bone count.
    std::vector<std::uint8_t> state(m.bones.size(), 0);  // 0 unseen, 1 on this walk, 2 known to end
    std::vector<std::size_t> walk;
    for (std::size_t start = 0; start < m.bones.size(); ++start) {
        walk.clear();
        // Indexing by parent here relies on bone_index_fault having run first, since it proves
        // every parent is -1 or a valid index.
        for (std::size_t b = start;;) {
            // Meeting a bone already on this walk means the parent chain returned to itself.
            if (state[b] == 1) return "bone parents (they form a loop)";
            if (state[b] == 2) break;
            state[b] = 1;
            walk.push_back(b);
            if (m.bones[b].parent < 0) break;
            b = static_cast<std::size_t>(m.bones[b].parent);
        }
        // Example: parents 1→0 and 2→1. Start 0 marks {0}. Start 1 walks to 1, finds 0 already in
        // state 2, and stops. Start 2 stops at 1.
        for (std::size_t w : walk) state[w] = 2;
    }
    return nullptr;
}

const char* morph_index_fault(const model_data& m) {
    for (auto& mo : m.morphs) {
        for (auto& o : mo.vertices)
            if (o.vertex < 0 || !in_range(o.vertex, m.vertices.size())) return "vertex morphs";
        for (auto& o : mo.uvs)
            if (o.vertex < 0 || !in_range(o.vertex, m.vertices.size())) return "UV morphs";
        for (auto& o : mo.bones)
            if (o.bone < 0 || !in_range(o.bone, m.bones.size())) return "bone morphs";
        for (auto& o : mo.materials)
            if (!in_range(o.material, m.materials.size())) return "material morphs";
        for (auto& o : mo.group)
            if (o.morph < 0 || !in_range(o.morph, m.morphs.size())) return "group morphs";
    }
    return nullptr;
}

const char* frame_and_physics_fault(const model_data& m) {
    for (auto& f : m.frames)
        for (auto& e : f.elements)
            if (e.index < 0 || !in_range(e.index, e.is_morph ? m.morphs.size() : m.bones.size()))
                return "display frames";
    for (auto& r : m.rigid_bodies)
        if (!in_range(r.bone, m.bones.size())) return "rigid bodies";
    for (auto& j : m.joints)
        if (!in_range(j.body_a, m.rigid_bodies.size()) || !in_range(j.body_b, m.rigid_bodies.size())) return "joints";
    return nullptr;
}

bool check_indices(const model_data& m, std::string& error) {
    // The order matters: parent_loop_fault indexes by parent and is only safe after
    // bone_index_fault. The first check that finds a fault ends the run.
    for (auto fault :
         {mesh_index_fault, bone_index_fault, parent_loop_fault, morph_index_fault, frame_and_physics_fault})
        if (const char* what = fault(m)) {
            // The message names only the first offending kind of record.
            error = std::string("index out of range in ") + what;
            return false;
        }
    return true;
}

void read_vertex(pmx_reader& r, vertex& v, int extra_uvs) {
    auto& in = r.in;
    v.position = in.v3();
    v.normal = in.v3();
    v.uv = in.v2();
    // extra_uvs is the header's count, which take_globals limits to 4.
    for (int i = 0; i < extra_uvs; ++i) v.extra_uv[i] = in.v4();
    std::uint8_t type = in.u8();
    // The weighting byte chooses which bone and weight fields follow. Types 0 to 4 are known; any
    // other value fails the reader.
    switch (type) {
    case 0:
        v.weighting = weight_type::bdef1;
        v.bones[0] = r.index(r.bone_size);
        break;
    case 1:
    case 3:
        // BDEF2 and SDEF share a layout: two bones and one weight, with the second weight derived.
        // A stored 0.25 gives weights 0.25 and 0.75.
        v.weighting = type == 1 ? weight_type::bdef2 : weight_type::sdef;
        v.bones[0] = r.index(r.bone_size);
        v.bones[1] = r.index(r.bone_size);
        v.weights[0] = in.f32();
        v.weights[1] = 1 - v.weights[0];
        // SDEF adds three vectors after the shared fields.
        if (type == 3) {
            v.sdef_c = in.v3();
            v.sdef_r0 = in.v3();
            v.sdef_r1 = in.v3();
        }
        break;
    case 2:
    case 4:
        v.weighting = type == 2 ? weight_type::bdef4 : weight_type::qdef;
        for (auto& b : v.bones) b = r.index(r.bone_size);
        // Four weights are stored as read, without normalizing.
        for (auto& w : v.weights) w = in.f32();
        break;
    // Reading continues after the failure. read_list sees the failed reader after this vertex and
    // stops.
    default: in.fail();
    }
    v.edge_scale = in.f32();
}

void read_material(pmx_reader& r, material& m) {
    auto& in = r.in;
    m.name = r.text();
    m.name_en = r.text();
    m.diffuse = in.v4();
    m.specular = in.v3();
    m.specular_power = in.f32();
    m.ambient = in.v3();
    m.flags = in.u8();
    m.edge_color = in.v4();
    m.edge_size = in.f32();
    // Either texture index may be -1; mesh_index_fault accepts that.
    m.texture = r.index(r.texture_size);
    m.sphere_texture = r.index(r.texture_size);
    std::uint8_t sphere = in.u8();
    // Sphere mode values above 3 become none instead of failing the file.
    m.sphere = sphere <= 3 ? static_cast<sphere_mode>(sphere) : sphere_mode::none;
    m.shared_toon = in.u8() != 0;
    // The toon field's form depends on the flag just read: one byte naming a shared toon, or a
    // texture index of the header's width.
    m.toon = m.shared_toon ? in.u8() : r.index(r.texture_size);
    m.memo = r.text();
    // The number of face indices this material takes, in file order. It is checked against the
    // face list afterwards.
    m.index_count = in.i32();
}

void read_bone(pmx_reader& r, bone& b) {
    auto& in = r.in;
    b.name = r.text();
    b.name_en = r.text();
    b.position = in.v3();
    b.parent = r.index(r.bone_size);
    b.layer = in.i32();
    b.flags = in.u16();
    // Which optional fields follow depends on the flag bits. They must be read in exactly this
    // order to stay aligned with the file.
    if (b.flags & bone_tail_is_bone) b.tail_bone = r.index(r.bone_size);
    else b.tail_offset = in.v3();
    if (b.flags & (bone_append_rotate | bone_append_translate)) {
        b.append_parent = r.index(r.bone_size);
        b.append_ratio = in.f32();
    }
    if (b.flags & bone_fixed_axis) b.fixed_axis = in.v3();
    if (b.flags & bone_local_axis) {
        b.local_x = in.v3();
        b.local_z = in.v3();
    }
    if (b.flags & bone_external_parent) b.external_key = in.i32();
    if (b.flags & bone_ik) {
        b.ik_target = r.index(r.bone_size);
        b.ik_loops = in.i32();
        b.ik_limit_angle = in.f32();
        std::int32_t links = in.i32();
        // Each link needs at least its bone index plus the limited flag, hence bone_size + 1
        // bytes.
        if (links < 0 || !in.count_fits(static_cast<std::uint64_t>(links), static_cast<std::size_t>(r.bone_size) + 1))
            return;
        b.ik_links.resize(static_cast<std::size_t>(links));
        for (auto& l : b.ik_links) {
            l.bone = r.index(r.bone_size);
            l.limited = in.u8() != 0;
            if (l.limited) {
                l.lower = in.v3();
                l.upper = in.v3();
            }
        }
    }
}

// A morph's offsets, one reader per kind; a count the rest of the file cannot
// hold leaves the list empty and the reader failed.

void read_group_offsets(pmx_reader& r, morph& m, std::size_t n) {
    // Each entry is at least a morph index and a 4-byte ratio.
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.morph_size) + 4)) return;
    m.group.resize(n);
    for (auto& g : m.group) {
        g.morph = r.index(r.morph_size);
        g.ratio = r.in.f32();
    }
}

void read_vertex_offsets(pmx_reader& r, morph& m, std::size_t n) {
    // A vertex index plus three floats.
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.vertex_size) + 12)) return;
    m.vertices.resize(n);
    for (auto& o : m.vertices) {
        std::int64_t v = r.vertex_index();
        // A value that does not fit int32 becomes -2, which morph_index_fault refuses.
        o.vertex = v > INT32_MAX ? -2 : static_cast<std::int32_t>(v);
        o.offset = r.in.v3();
    }
}

void read_bone_offsets(pmx_reader& r, morph& m, std::size_t n) {
    // An index plus a 12-byte translation and a 16-byte rotation.
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.bone_size) + 28)) return;
    m.bones.resize(n);
    for (auto& o : m.bones) {
        o.bone = r.index(r.bone_size);
        o.translation = r.in.v3();
        vec4 q = r.in.v4();
        // The stored rotation is normalized on reading.
        o.rotation = normalize(quat{q.x, q.y, q.z, q.w});
    }
}

void read_material_offset(pmx_reader& r, material_offset& o) {
    auto& in = r.in;
    // May be -1; morph_index_fault accepts it for material morphs.
    o.material = r.index(r.material_size);
    o.operation = in.u8();
    o.diffuse = in.v4();
    o.specular = in.v3();
    o.specular_power = in.f32();
    o.ambient = in.v3();
    o.edge_color = in.v4();
    o.edge_size = in.f32();
    o.texture_factor = in.v4();
    o.sphere_factor = in.v4();
    o.toon_factor = in.v4();
}

void read_material_offsets(pmx_reader& r, morph& m, std::size_t n) {
    // 113 bytes follow the index: 1 operation byte plus 16+12+4+12+16+4 bytes of colours and sizes
    // plus three 16-byte factors.
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.material_size) + 113)) return;
    m.materials.resize(n);
    for (auto& o : m.materials) read_material_offset(r, o);
}

// Physics is not simulated: impulses are parsed past, not kept.
void skip_impulse_offsets(pmx_reader& r, std::size_t n) {
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.rigid_size) + 25)) return;
    for (std::size_t i = 0; i < n; ++i) {
        // The index value is dropped; it is read only to advance by the header's rigid-body width.
        r.index(r.rigid_size);
        r.in.skip(25);
    }
}

// UV and extra-UV morphs.
void read_uv_offsets(pmx_reader& r, morph& m, std::size_t n) {
    // A vertex index plus a 4-float offset.
    if (!r.in.count_fits(n, static_cast<std::size_t>(r.vertex_size) + 16)) return;
    m.uvs.resize(n);
    for (auto& o : m.uvs) {
        std::int64_t v = r.vertex_index();
        o.vertex = v > INT32_MAX ? -2 : static_cast<std::int32_t>(v);
        o.offset = r.in.v4();
    }
}

void read_morph(pmx_reader& r, morph& m) {
    auto& in = r.in;
    m.name = r.text();
    m.name_en = r.text();
    m.panel = in.u8();
    std::uint8_t kind = in.u8();
    std::int32_t count = in.i32();
    // Kinds above 10 are refused before any count is trusted.
    if (kind > 10 || count < 0) {
        in.fail();
        return;
    }
    m.kind = static_cast<morph_kind>(kind);
    auto n = static_cast<std::size_t>(count);
    // Flip morphs share the group layout. The default branch takes the kinds not listed here,
    // which the comment above names as UV and extra-UV morphs.
    switch (m.kind) {
    case morph_kind::group:
    case morph_kind::flip: read_group_offsets(r, m, n); break;
    case morph_kind::vertex: read_vertex_offsets(r, m, n); break;
    case morph_kind::bone: read_bone_offsets(r, m, n); break;
    case morph_kind::material: read_material_offsets(r, m, n); break;
    case morph_kind::impulse: skip_impulse_offsets(r, n); break;
    default: read_uv_offsets(r, m, n);
    }
}

template <class T, class F>
bool read_list(pmx_reader& r, std::vector<T>& list, std::size_t min_size, F read_one) {
    std::int32_t count = r.in.i32();
    // The count is tested against the bytes left before resizing. Example: 1000 items of at least
    // 14 bytes need 14000 bytes remaining, so a forged count cannot force a large allocation.
    if (count < 0 || !r.in.count_fits(static_cast<std::uint64_t>(count), min_size)) return false;
    list.resize(static_cast<std::size_t>(count));
    for (auto& item : list) {
        read_one(item);
        // Stops at the first item that fails the reader; the list keeps its full size.
        if (r.in.failed()) return false;
    }
    return true;
}

bool refuse(std::string& error, const char* why) {
    error = why;
    return false;
}

// The globals: the text encoding, the extra UVs and each kind of index's size.
bool take_globals(pmx_reader& r, model_data& model, const std::uint8_t (&globals)[8]) {
    // 1 means UTF-8 and 0 UTF-16LE. Other values are refused below, after every field has been
    // stored.
    r.utf8 = globals[0] == 1;
    model.extra_uv_count = globals[1];
    r.vertex_size = globals[2];
    r.texture_size = globals[3];
    r.material_size = globals[4];
    r.bone_size = globals[5];
    r.morph_size = globals[6];
    r.rigid_size = globals[7];
    return globals[0] <= 1 && model.extra_uv_count <= 4 && valid_size(r.vertex_size) && valid_size(r.texture_size) &&
           valid_size(r.material_size) && valid_size(r.bone_size) && valid_size(r.morph_size) &&
           valid_size(r.rigid_size);
}

bool read_header(pmx_reader& r, model_data& model, std::string& error) {
    auto& in = r.in;
    char magic[4];
    in.bytes(magic, 4);
    if (in.failed() || std::memcmp(magic, "PMX ", 4) != 0) return refuse(error, "not a PMX file");
    model.format = "PMX";
    model.version = in.f32();
    std::uint8_t globals_count = in.u8();
    std::uint8_t globals[8] = {};
    // Fewer than 8 globals fails the reader. The bytes are still read, and the failure shows up at
    // the truncation check.
    if (globals_count < 8) in.fail();
    in.bytes(globals, 8);
    // Globals past the eight known ones are skipped.
    in.skip(globals_count > 8 ? globals_count - 8u : 0u);
    if (in.failed()) return refuse(error, "truncated PMX header");
    // The small tolerance lets a stored 2.1, which a float holds only approximately, pass.
    if (model.version < 2.0f || model.version > 2.1f + 1e-4f) return refuse(error, "unsupported PMX version");
    if (!take_globals(r, model, globals)) return refuse(error, "invalid PMX header values");
    return true;
}

// The sections, in the file's order.  Each answers false when its count does
// not fit the file; a damaged entry shows as the reader failed.

bool read_information(pmx_reader& r, model_data& model) {
    model.name = r.text();
    model.name_en = r.text();
    model.comment = r.text();
    model.comment_en = r.text();
    return !r.in.failed();
}

bool read_vertices(pmx_reader& r, model_data& model) {
    // 8 floats for position, normal and UV is 32 bytes, plus 16 per extra UV, the weighting byte,
    // one bone index and the edge scale. With no extra UVs and 2-byte bone indices that is 39.
    std::size_t min_vertex = 8 * 4 + 16u * static_cast<std::size_t>(model.extra_uv_count) + 1 + r.bone_size + 4;
    return read_list(r, model.vertices, min_vertex, [&](vertex& v) { read_vertex(r, v, model.extra_uv_count); });
}

bool read_faces(pmx_reader& r, model_data& model) {
    std::int32_t index_count = r.in.i32();
    // Faces are triangles, so the index count must be a multiple of 3.
    if (index_count < 0 || index_count % 3 != 0 ||
        !r.in.count_fits(static_cast<std::uint64_t>(index_count), static_cast<std::size_t>(r.vertex_size)))
        return false;
    model.indices.resize(static_cast<std::size_t>(index_count));
    for (auto& i : model.indices) {
        std::int64_t v = r.vertex_index();
        // A negative index, possible only with 4-byte indices, becomes 0xFFFFFFFF so the face
        // check reports it.
        i = v < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    }
    return true;
}

void read_texture(pmx_reader& r, std::string& path) { path = r.text(); }

void read_frame(pmx_reader& r, display_frame& f) {
    auto& in = r.in;
    f.name = r.text();
    f.name_en = r.text();
    f.special = in.u8() != 0;
    std::int32_t n = in.i32();
    // Each element is at least its flag byte and a 1-byte index.
    if (n < 0 || !in.count_fits(static_cast<std::uint64_t>(n), 2)) return;
    f.elements.resize(static_cast<std::size_t>(n));
    for (auto& e : f.elements) {
        e.is_morph = in.u8() != 0;
        // The element's flag picks the index width: morph or bone.
        e.index = r.index(e.is_morph ? r.morph_size : r.bone_size);
    }
}

// How PMX spells a physics record: the name and English name as texts, and
// indices of the header's sizes; joints carry a type.
physics_record_form pmx_physics_form(pmx_reader& r) {
    physics_record_form form;
    // The 8 leading bytes are two text length prefixes, for the name and the English name.
    form.min_rigid_body_size = 8 + 83;
    form.min_joint_size = 8 + 1 + 96;
    form.joint_has_type = true;
    // These lambdas hold r by reference, so the form must not outlive the reader it was built
    // from.
    form.names = [&r](std::string& name, std::string& name_en) {
        name = r.text();
        name_en = r.text();
    };
    form.bone_index = [&r] { return r.index(r.bone_size); };
    // The physics reader's argument is ignored; PMX body indices always use the header's width.
    form.body_index = [&r](std::size_t) { return r.index(r.rigid_size); };
    return form;
}

}  // namespace

bool read_pmx(const void* data, std::size_t size, model_data& model, std::string& error) {
    // Cleared first so nothing from a previous model survives. A failed read can still leave the
    // sections read so far.
    model = {};
    pmx_reader r{byte_reader(data, size)};
    if (!read_header(r, model, error)) return false;
    auto step = [&](bool ok, const char* section) {
        if (!ok || r.in.failed()) {
            // A message already set, such as one from read_header, is kept. Otherwise the failing
            // section is named.
            if (error.empty()) error = std::string("truncated or damaged PMX ") + section;
            return false;
        }
        return true;
    };
    auto list = [&](auto& items, std::size_t min_size, auto read_one) {
        return read_list(r, items, min_size, [&](auto& item) { read_one(r, item); });
    };
    // Sections are read in file order, and the chain stops at the first that fails.
    if (!step(read_information(r, model), "model information") || !step(read_vertices(r, model), "vertices") ||
        !step(read_faces(r, model), "faces") || !step(list(model.textures, 4, read_texture), "textures") ||
        !step(list(model.materials, 8 + 60, read_material), "materials") ||
        !step(list(model.bones, 8 + 12 + 4 + 2, read_bone), "bones") ||
        !step(list(model.morphs, 8 + 6, read_morph), "morphs") ||
        !step(list(model.frames, 8 + 5, read_frame), "display frames"))
        return false;
    // Their indices are checked with the others' below.
    physics_record_form physics = pmx_physics_form(r);
    // Rigid bodies and joints go through the shared physics reader, using the PMX form built
    // above.
    if (!step(read_rigid_bodies(r.in, model, physics), "rigid bodies") ||
        !step(read_joints(r.in, model, physics), "joints"))
        return false;
    // PMX 2.1 soft bodies follow; they are not simulated and not read.
    return check_indices(model, error);
}

// Lets other readers reuse the same index and parent-loop checks on their own models.
bool check_model_indices(const model_data& model, std::string& error) { return check_indices(model, error); }

// A linear search by name. With duplicate names the first bone wins; -1 means no match.
int model_data::find_bone(const std::string& n) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == n) return static_cast<int>(i);
    return -1;
}

// A linear search by name. With duplicate names the first morph wins; -1 means no match.
int model_data::find_morph(const std::string& n) const {
    for (std::size_t i = 0; i < morphs.size(); ++i)
        if (morphs[i].name == n) return static_cast<int>(i);
    return -1;
}

bool read_model(const void* data, std::size_t size, model_data& model, std::string& error, const std::string& path) {
    // The format is chosen by leading bytes: PMX by its 4-byte magic, PMD by three bytes. Only the
    // glTF reader receives the path.
    if (size >= 4 && std::memcmp(data, "PMX ", 4) == 0) return read_pmx(data, size, model, error);
    if (size >= 3 && std::memcmp(data, "Pmd", 3) == 0) return read_pmd(data, size, model, error);
    if (is_gltf(data, size)) return read_gltf(data, size, path, model, error);
    // Reached when no reader recognized the data.
    error = "not a PMD, PMX or VRM model";
    return false;
}

}  // namespace modelkit
