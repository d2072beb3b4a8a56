/*
 * Builds the test fixtures for modelkit. It makes an in-memory leg rig with IK, an append-rotation
 * bone, every morph kind, a frame, rigid bodies and a joint. It also writes a PMD image byte by
 * byte, turns short key lists into motion_data, lays out scenes of textured quads, and makes temp
 * directories and files. vrm_buffer collects binary chunks together with the bufferView and
 * accessor JSON that vrm_file and vrma_file splice into glTF text; that text is then given a
 * base64 data URI or packed by glb_of into GLB. mmd_figure reads vrm_file's output back through
 * read_model, so it relies on the writer and the reader agreeing on node, bone and morph names.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "modelkit_text.h"

using namespace modelkit;

namespace fixture {

namespace {

// Makes a vertex fully bound to one bone with a normal along -Z. Fields not set here keep their
// defaults.
vertex vertex_on(vec3 p, int bone) {
    vertex v;
    v.position = p;
    v.normal = {0, 0, -1};
    v.bones[0] = bone;
    return v;
}

// Gives every bone the same four flags: rotatable, movable, visible and operable. In leg_model a
// parent of -1 marks the root.
bone bone_at(const char* name, vec3 p, int parent) {
    bone b;
    b.name = name;
    b.position = p;
    b.parent = parent;
    b.flags = bone_rotatable | bone_movable | bone_visible | bone_operable;
    return b;
}

}  // namespace

// Hand-built PMX model that touches each model section at least once: six bones, five vertices,
// one material covering all six indices, six morphs, one frame, two rigid bodies and one joint.
model_data leg_model() {
    // Multiplying by this turns degrees into radians, e.g. -0.5 degrees becomes about -0.00873.
    constexpr float degrees = pi / 180;
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "脚";
    m.name_en = "leg";
    // The parents given by position form the chain 0→1→2→3, with entries 4 and 5 hanging from 0.
    // The named indices used below (leg_ik, ankle, knee, hip, granted, center) must point at the
    // matching entries of this list.
    m.bones = {bone_at("センター", {1, 10, 0}, -1), bone_at("左足", {1, 10, 0}, 0),    bone_at("左ひざ", {1, 5, 0}, 1),
               bone_at("左足首", {1, 0, 0}, 2),     bone_at("左足ＩＫ", {1, 0, 0}, 0), bone_at("付与", {3, 10, 0}, 0)};
    bone& ik = m.bones[leg_ik];
    ik.flags |= bone_ik;
    ik.ik_target = ankle;
    ik.ik_loops = 40;
    ik.ik_limit_angle = 2.0f;
    ik_link knee_link;
    knee_link.bone = knee;
    knee_link.limited = true;
    // The knee link may only rotate about X, between -180 and -0.5 degrees. Zero rotation falls
    // outside that range, so the solver has to keep the knee bent.
    knee_link.lower = {-180 * degrees, 0, 0};
    knee_link.upper = {-0.5f * degrees, 0, 0};
    ik_link hip_link;
    hip_link.bone = hip;
    // The links are listed knee first, then hip.
    ik.ik_links = {knee_link, hip_link};
    // The IK bone sits on layer 1 and the granted bone on layer 2, a later layer.
    ik.layer = 1;
    bone& g = m.bones[granted];
    g.flags |= bone_append_rotate;
    g.append_parent = hip;
    // Bone granted receives half of hip's rotation.
    g.append_ratio = 0.5f;
    g.layer = 2;

    // Vertices 0 to 3 sit on the hip, knee, ankle and granted bone positions. The BDEF2 vertex
    // added below becomes vertex 4.
    m.vertices = {vertex_on({1, 10, 0}, hip), vertex_on({1, 5, 0}, knee), vertex_on({1, 0, 0}, ankle),
                  vertex_on({3, 9, 0}, granted)};
    // A BDEF2 vertex halfway between hip and knee.
    vertex mid = vertex_on({1, 7.5f, 0}, hip);
    mid.weighting = weight_type::bdef2;
    mid.bones[1] = knee;
    mid.weights[0] = 0.5f;
    mid.weights[1] = 0.5f;
    m.vertices.push_back(mid);
    // Two triangles, {0,1,2} and {1,3,4}. Together they give the six indices that skin.index_count
    // claims, so the single material spans the whole index list.
    m.indices = {0, 1, 2, 1, 3, 4};
    m.textures = {"tex\\Skin.PNG", "missing.bmp"};
    material skin;
    skin.name = "肌";
    skin.name_en = "skin";
    skin.diffuse = {0.8f, 0.6f, 0.5f, 1};
    skin.specular = {0.1f, 0.1f, 0.1f};
    skin.specular_power = 5;
    skin.ambient = {0.4f, 0.3f, 0.25f};
    skin.flags = material_double_sided | material_edge;
    // Texture 0 is the backslash path; the sphere texture on the next line is texture 1.
    skin.texture = 0;
    skin.sphere_texture = 1;
    skin.sphere = sphere_mode::add;
    skin.shared_toon = true;
    skin.toon = 3;
    skin.index_count = 6;
    m.materials = {skin};

    morph vertex_morph;
    vertex_morph.name = "まばたき";
    vertex_morph.kind = morph_kind::vertex;
    // Vertex morph: moves vertex 0 up by one unit.
    vertex_morph.vertices = {{0, {0, 1, 0}}};
    morph uv_morph;
    uv_morph.name = "UV";
    uv_morph.kind = morph_kind::uv;
    // UV morph on vertex 1.
    uv_morph.uvs = {{1, {0.5f, 0.25f, 0, 0}}};
    morph bone_morph;
    bone_morph.name = "足上げ";
    bone_morph.kind = morph_kind::bone;
    // Bone morph: moves center up by 2 with an empty rotation.
    bone_morph.bones = {{center, {0, 2, 0}, {}}};
    morph material_morph;
    material_morph.name = "赤";
    material_morph.kind = morph_kind::material;
    material_offset mo{};
    // Material -1 is PMX's way of addressing every material. Operation 0 multiplies, and every
    // factor except diffuse is 1, so the morph keeps only the red channel of diffuse.
    mo.material = -1;
    mo.operation = 0;
    mo.diffuse = {1, 0, 0, 1};
    mo.specular = {1, 1, 1};
    mo.specular_power = 1;
    mo.ambient = {1, 1, 1};
    mo.edge_color = {1, 1, 1, 1};
    mo.edge_size = 1;
    mo.texture_factor = mo.sphere_factor = mo.toon_factor = {1, 1, 1, 1};
    material_morph.materials = {mo};
    morph group;
    group.name = "まとめ";
    group.kind = morph_kind::group;
    // Drives morph 0 (the vertex morph) at half weight and morph 2 (the bone morph) at full
    // weight.
    group.group = {{0, 0.5f}, {2, 1.0f}};
    morph loop;  // a group that names itself must not hang anything
    loop.name = "輪";
    loop.kind = morph_kind::group;
    // Index 5 is this morph's own position in the list assigned on the next line. Reordering that
    // list would break the self-reference.
    loop.group = {{5, 1.0f}};
    m.morphs = {vertex_morph, uv_morph, bone_morph, material_morph, group, loop};

    display_frame frame;
    frame.name = "Root";
    frame.special = true;
    frame.elements = {{false, center}};
    m.frames = {frame};
    rigid_body body;
    body.name = "足";
    body.bone = hip;
    body.size = {1, 2, 3};
    // Two identical bodies, so the joint has two distinct indices to link.
    m.rigid_bodies = {body, body};
    joint j;
    j.name = "関節";
    j.body_a = 0;
    j.body_b = 1;
    m.joints = {j};
    return m;
}

namespace {

// Appends raw bytes to out. put copies each value in host byte order.
struct pmd_writer {
    std::vector<std::uint8_t> out;
    void raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    template <class T>
    void put(T v) {
        raw(&v, sizeof v);
    }
    void v3(float x, float y, float z) { put(x), put(y), put(z); }
    // Converts UTF-8 to Shift-JIS, then pads with NULs or cuts to exactly n bytes, so each field
    // keeps its fixed PMD width.
    void text(const std::string& utf8, std::size_t n) {
        std::string s = utf8_to_sjis_text(utf8);
        s.resize(n, '\0');
        raw(s.data(), n);
    }
};

}  // namespace

// A complete PMD image with three vertices, one triangle, one material, four bones, a base skin
// plus one morph skin, English names and ten toon names. It has no rigid bodies or joints.
std::vector<std::uint8_t> tiny_pmd() {
    pmd_writer w;
    w.raw("Pmd", 3);
    w.put(1.0f);
    w.text("小さな模型", 20);
    w.text("コメント", 256);
    // Three vertices: two on bone 0, one shared 70/30 by bones 0 and 1.
    w.put<std::uint32_t>(3);
    // Each vertex record holds position, normal, UV (0.5, 0.5), two bone indices, the first bone's
    // weight in percent and an edge byte. Vertex 2 gives 70 to bone 0 and the remaining 30 to bone
    // 1.
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        w.v3(positions[i][0], positions[i][1], positions[i][2]);
        w.v3(0, 0, -1);
        w.put(0.5f), w.put(0.5f);
        w.put<std::uint16_t>(0), w.put<std::uint16_t>(i == 2 ? 1 : 0);
        w.put<std::uint8_t>(i == 2 ? 70 : 100);
        w.put<std::uint8_t>(0);
    }
    // Three indices make the single triangle.
    w.put<std::uint32_t>(3);
    w.put<std::uint16_t>(0), w.put<std::uint16_t>(1), w.put<std::uint16_t>(2);
    w.put<std::uint32_t>(1);     // one material
    w.v3(1, 1, 1), w.put(0.5f);  // diffuse, alpha
    w.put(10.0f);                // specular power
    w.v3(0.2f, 0.2f, 0.2f);      // specular
    w.v3(0.5f, 0.5f, 0.5f);      // ambient
    w.put<std::uint8_t>(0);      // toon01
    w.put<std::uint8_t>(1);      // edge
    // The material's face count is 3, so it covers the whole triangle.
    w.put<std::uint32_t>(3);
    // In PMD the star separates the texture file from the sphere-map file.
    w.text("face.bmp*face.spa", 20);
    // Bones: name, parent, tail, type, IK-parent field, position.
    w.put<std::uint16_t>(4);
    // 0xFFFF as the parent means the bone has no parent.
    w.text("センター", 20), w.put<std::uint16_t>(0xFFFF), w.put<std::uint16_t>(1), w.put<std::uint8_t>(1);
    w.put<std::uint16_t>(0), w.v3(0, 0, 0);
    w.text("頭", 20), w.put<std::uint16_t>(0), w.put<std::uint16_t>(0xFFFF), w.put<std::uint8_t>(0);
    w.put<std::uint16_t>(0), w.v3(0, 1, 0);
    // Rotation linked: 25 percent of bone 1.
    w.text("連動", 20), w.put<std::uint16_t>(0), w.put<std::uint16_t>(1), w.put<std::uint8_t>(9);
    // For this bone type the IK-parent field holds the ratio, 25.
    w.put<std::uint16_t>(25), w.v3(0, 2, 0);
    // Twist: about the line to its tail, bone 1.
    w.text("捩", 20), w.put<std::uint16_t>(0), w.put<std::uint16_t>(1), w.put<std::uint8_t>(8);
    w.put<std::uint16_t>(0), w.v3(3, 1, 0);
    w.put<std::uint16_t>(0);  // no IK
    // Base skin: vertex 2 with offset (0,1,0). Type 3 skin: entry 0, which indexes the base list
    // and so means vertex 2, shifted by 0.25 in X.
    w.put<std::uint16_t>(2);  // skins: base + one
    w.text("base", 20), w.put<std::uint32_t>(1), w.put<std::uint8_t>(0);
    w.put<std::uint32_t>(2), w.v3(0, 1, 0);
    w.text("あ", 20), w.put<std::uint32_t>(1), w.put<std::uint8_t>(3);
    w.put<std::uint32_t>(0), w.v3(0.25f, 0, 0);
    w.put<std::uint8_t>(0);   // morph display list
    w.put<std::uint8_t>(0);   // bone frame names
    w.put<std::uint32_t>(0);  // bone frame members
    // The English block gives the model name, the comment, one name per bone and one name per
    // non-base skin. That is why only "a" follows the four bone names.
    w.put<std::uint8_t>(1);   // English names
    w.text("Tiny", 20), w.text("comment", 256);
    w.text("center", 20), w.text("head", 20), w.text("linked", 20), w.text("twist", 20);
    w.text("a", 20);
    // Each toon name fills a 100-byte field: toon01.bmp through toon10.bmp.
    for (int i = 0; i < 10; ++i) {  // toon names: toon01 is standard, the rest too
        char name[16];
        std::snprintf(name, sizeof name, "toon%02d.bmp", i + 1);
        w.text(name, 100);
    }
    w.put<std::uint32_t>(0);  // rigid bodies
    w.put<std::uint32_t>(0);  // joints
    return w.out;
}

// Groups keys into one track per bone name, in order of first appearance, and appends keys in the
// order given. The total key count and the largest frame are tracked along the way. An empty list
// leaves no tracks and last_frame at its default.
motion_data motion_of(const std::vector<key>& keys) {
    motion_data motion;
    motion.model_name = "test";
    for (const key& k : keys) {
        auto it = std::find_if(motion.bones.begin(), motion.bones.end(), [&](auto& t) { return t.name == k.bone; });
        if (it == motion.bones.end()) {
            motion.bones.push_back({k.bone, false, {}});
            it = motion.bones.end() - 1;
        }
        bone_keyframe key;
        key.frame = k.frame;
        key.translation = k.translation;
        // Euler degrees become radians before the quaternion is built.
        key.rotation = quat_from_euler(k.degrees * (pi / 180));
        // 20, 20, 107, 107 are the default VMD control points, which give linear interpolation on
        // every channel.
        key.curve_x = key.curve_y = key.curve_z = key.curve_rotation = bezier{20, 20, 107, 107};
        it->keys.push_back(key);
        motion.last_frame = std::max(motion.last_frame, k.frame);
        ++motion.bone_keyframe_count;
    }
    return motion;
}

// Each card becomes a quad with four vertices, six indices and one material, in card order, all
// weighted to root bone 0. So material i draws card i.
model_data scene(const std::vector<card>& cards, const std::vector<std::string>& textures) {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "scene";
    bone root;
    root.name = "センター";
    m.bones.push_back(root);
    m.textures = textures;
    for (const card& c : cards) {
        // base is the index of this quad's first vertex, so index lists stay correct as cards
        // accumulate.
        std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto& corner : corners) {
            vertex v;
            // Corners are scaled by half around (x, y). For example x=0 and half=2 spans x from -2
            // to 2, at z = depth.
            v.position = {c.x + corner[0] * c.half, c.y + corner[1] * c.half, c.depth};
            v.normal = c.facing_away ? vec3{0, 0, 1} : c.normal;
            // U runs from 0 to 1 left to right; V is flipped, so corner (-1,-1) gets (0,1) and
            // corner (1,1) gets (1,0).
            v.uv = {(corner[0] + 1) / 2, (1 - corner[1]) / 2};
            v.bones[0] = 0;
            m.vertices.push_back(v);
        }
        // Corners run counter-clockwise seen from +Z. Cards facing away keep that order, and the
        // others take the reverse order 3,2,1, which is counter-clockwise seen from -Z.
        if (c.facing_away) m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else m.indices.insert(m.indices.end(), {base + 3, base + 2, base + 1, base + 3, base + 1, base});
        material mat;
        mat.name = "card";
        mat.diffuse = c.diffuse;
        mat.ambient = c.ambient;
        mat.specular = c.specular;
        mat.specular_power = c.specular_power;
        mat.flags = c.double_sided ? material_double_sided : 0;
        mat.texture = c.texture;
        mat.sphere_texture = c.sphere;
        mat.sphere = c.sphere_kind;
        // A negative toon value turns the shared toon flag off.
        mat.shared_toon = c.toon >= 0;
        mat.toon = c.toon;
        mat.index_count = 6;
        m.materials.push_back(mat);
    }
    return m;
}

// The process id plus a per-call counter gives each call its own directory. A leftover from an
// earlier run with the same pid is removed before the directory is recreated.
std::string temp_dir() {
    static std::atomic<int> counter{0};
    auto path = std::filesystem::temp_directory_path() /
                ("modelkit_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

// The temporary stream is flushed and closed at the end of the statement. Open or write failures
// are not reported.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixture

// ---------------------------------------------------------------------------
// vrm_file: the glTF is written as text; the buffer holds positions, skin,
// indices, the morph target, the inverse bind matrices and a 2x2 PNG.
namespace fixture {

// Nineteen node names: entries 0 to 14 are the humanoid bones in the order the humanoid maps use,
// 15 is the mesh node, and 16 to 18 are the hair chain. These positions must match defs in
// vrm_file.
const char* const vrm_fixture_nodes[] = {
    "hips",         "spine",        "head",          "leftUpperLeg",  "leftLowerLeg",  "leftFoot",  "rightUpperLeg",
    "rightLowerLeg", "rightFoot",   "leftUpperArm",  "leftLowerArm",  "leftHand",      "rightUpperArm",
    "rightLowerArm", "rightHand",   "Body",          "Hair1",         "Hair2",         "Hair3",
};

namespace {

// Accumulates one glTF buffer together with comma-joined bufferView and accessor JSON fragments.
// count is the next bufferView index.
struct vrm_buffer {
    std::vector<std::uint8_t> bytes;
    std::string views, accessors;
    int count = 0;
    // Pads bytes to a 4-byte boundary so float and short data start aligned, then appends the data
    // and records a view for it. An accessor is written only when accessor text is given; it
    // points at this view and is returned as the view index. Accessor indices equal view indices
    // only while every earlier call supplied accessor text.
    int add(const void* data, std::size_t size, const std::string& accessor) {
        while (bytes.size() % 4) bytes.push_back(0);
        std::size_t offset = bytes.size();
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        views += std::string(count ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(size) + "}";
        if (!accessor.empty())
            accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" + std::to_string(count) + "," +
                         accessor + "}";
        return count++;
    }
};

// Standard base64: packs each group of three bytes into 24 bits and emits four 6-bit characters. A
// group with only one byte left ends in "==", and a group with two bytes left ends in "=".
std::string base64(const std::vector<std::uint8_t>& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        unsigned v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += i + 1 < in.size() ? table[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? table[v & 63] : '=';
    }
    return out;
}

// A GLB container of a JSON text and its binary chunk.
std::vector<std::uint8_t> glb_of(std::string text, std::vector<std::uint8_t> bin) {
    while (text.size() % 4) text += ' ';
    while (bin.size() % 4) bin.push_back(0);
    std::vector<std::uint8_t> out;
    // Writes a 32-bit value little-endian through shifts, whatever the host byte order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    // Total length = 12-byte header + 8-byte JSON chunk header + JSON + 8-byte BIN chunk header +
    // BIN. For example, 100 bytes of JSON and 64 of BIN give 192.
    u32(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    u32(static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    u32(static_cast<std::uint32_t>(bin.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

// A 2x2 RGB PNG (skin, blue / green, white).
std::vector<std::uint8_t> tiny_png() {
    // Only embedded in the buffer when the options give no image URI.
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
            0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00,
            0x00, 0x00, 0x17, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0x7F, 0x62, 0x8B, 0x86, 0xC6, 0x09,
            0x06, 0x8D, 0x13, 0x1A, 0xBF, 0x7E, 0xFD, 0x02, 0x00, 0x32, 0xA9, 0x07, 0x9A, 0xCD, 0xDA, 0x3D, 0xB1,
            0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

}  // namespace

// Writes a VRM as glTF text or GLB. Options pick the 1.0 or 0.x (legacy) layout, an embedded or
// external image, an extra required extension and the avatar permission. Node positions, skin
// matrices and mesh winding all follow the facing direction of the chosen version.
std::vector<std::uint8_t> vrm_file(const vrm_options& o) {
    // Node positions (metres, relative to the parent) and parents.
    struct node_def {
        float x, y, z;
        int parent;
    };
    // Each parent index is lower than its child's index, so a single forward pass can sum world
    // positions.
    const node_def defs[vrm_fixture_node_count] = {
        {0, 1.0f, 0, -1},    {0, 0.2f, 0, 0},     {0, 0.4f, 0, 1},     {0.1f, -0.05f, 0, 0}, {0, -0.45f, 0, 3},
        {0, -0.45f, 0, 4},   {-0.1f, -0.05f, 0, 0}, {0, -0.45f, 0, 6}, {0, -0.45f, 0, 7},    {0.2f, 0.3f, 0, 1},
        {0.25f, 0, 0, 9},    {0.25f, 0, 0, 10},   {-0.2f, 0.3f, 0, 1}, {-0.25f, 0, 0, 12},   {-0.25f, 0, 0, 13},
        {0, 0, 0, -1},       {0, 0.1f, -0.1f, 2}, {0, -0.1f, 0, 16},   {0, -0.1f, 0, 17},
    };
    // For example head: 1.0 + 0.2 + 0.4 gives world y 1.6, and leftFoot: 1.0 - 0.05 - 0.45 - 0.45
    // gives 0.05.
    float world_y[vrm_fixture_node_count], world_x[vrm_fixture_node_count], world_z[vrm_fixture_node_count];
    for (int i = 0; i < vrm_fixture_node_count; ++i) {
        int p = defs[i].parent;
        world_x[i] = defs[i].x + (p >= 0 ? world_x[p] : 0);
        world_y[i] = defs[i].y + (p >= 0 ? world_y[p] : 0);
        world_z[i] = defs[i].z + (p >= 0 ? world_z[p] : 0);
    }
    vrm_buffer b;
    // A quad from the hips to above the head, facing the avatar's front.
    // 1.0 avatars face +Z with their left at +X; 0.x ones face -Z, left at -X.
    float front = o.legacy ? -1.0f : 1.0f;
    float positions[] = {-0.3f, 0.9f, 0.05f * front, 0.3f, 0.9f, 0.05f * front,
                         0.3f,  1.8f, 0.05f * front, -0.3f, 1.8f, 0.05f * front};
    float normals[] = {0, 0, front, 0, 0, front, 0, 0, front, 0, 0, front};
    float uvs[] = {0, 1, 1, 1, 1, 0, 0, 0};
    // Skin joint 0 is node 0 and joint 1 is node 2. Vertices 0 and 1 follow joint 0 only, vertex 2
    // is split 0.5/0.5 between the two joints, and vertex 3 follows joint 1 only.
    std::uint16_t joints[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0};
    // Counter-clockwise seen from the front.
    std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    // Legacy order becomes {0,2,1,0,3,2}, mirroring the winding because the quad faces -Z.
    if (o.legacy) indices[1] = 2, indices[2] = 1, indices[4] = 3, indices[5] = 2;
    // The morph target raises vertices 2 and 3 by 0.1 in Y.
    float mouth[] = {0, 0, 0, 0, 0, 0, 0, 0.1f, 0, 0, 0.1f, 0};
    // Two column-major identity matrices whose translation (elements 12 to 14) is the negated
    // world position of hips or head, e.g. (0, -1.6, 0) for the head. X and Z are scaled by front,
    // just like the node translations.
    float inverse_bind[32] = {};
    for (int j = 0; j < 2; ++j) {
        int node = j == 0 ? 0 : 2;
        for (int k = 0; k < 4; ++k) inverse_bind[j * 16 + k * 5] = 1;
        inverse_bind[j * 16 + 12] = -world_x[node] * front;
        inverse_bind[j * 16 + 13] = -world_y[node];
        inverse_bind[j * 16 + 14] = -world_z[node] * front;
    }
    // The z bounds of -0.05 and 0.05 cover the quad for either sign of front.
    b.add(positions, sizeof positions,
          "\"componentType\":5126,\"count\":4,\"type\":\"VEC3\",\"min\":[-0.3,0.9,-0.05],\"max\":[0.3,1.8,0.05]");
    b.add(normals, sizeof normals, "\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"");
    b.add(uvs, sizeof uvs, "\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"");
    // 5123 is the glTF unsigned short component type and 5126 is float.
    b.add(joints, sizeof joints, "\"componentType\":5123,\"count\":4,\"type\":\"VEC4\"");
    b.add(weights, sizeof weights, "\"componentType\":5126,\"count\":4,\"type\":\"VEC4\"");
    b.add(indices, sizeof indices, "\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"");
    b.add(mouth, sizeof mouth, "\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"");
    b.add(inverse_bind, sizeof inverse_bind, "\"componentType\":5126,\"count\":2,\"type\":\"MAT4\"");
    std::vector<std::uint8_t> png = tiny_png();
    // The PNG view is added after all eight accessors and has no accessor, so accessors 0 to 7
    // still line up with views 0 to 7.
    int png_view = o.image_uri.empty() ? b.add(png.data(), png.size(), "") : -1;

    auto num = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    std::string nodes;
    for (int i = 0; i < vrm_fixture_node_count; ++i) {
        nodes += std::string(i ? "," : "") + "{\"name\":\"" + vrm_fixture_nodes[i] + "\"";
        // The mesh node 15 gets no translation.
        if (i != 15)
            nodes += ",\"translation\":[" + num(defs[i].x * front) + "," + num(defs[i].y) + "," + num(defs[i].z * front) + "]";
        std::string children;
        // Children are found by scanning every node's parent index.
        for (int c = 0; c < vrm_fixture_node_count; ++c)
            if (defs[c].parent == i) children += std::string(children.empty() ? "" : ",") + std::to_string(c);
        if (!children.empty()) nodes += ",\"children\":[" + children + "]";
        if (i == 15) nodes += ",\"mesh\":0,\"skin\":0";
        // In 1.0 output only, node 11 takes half of node 10's roll about X.
        if (i == 11 && !o.legacy)
            nodes += ",\"extensions\":{\"VRMC_node_constraint\":{\"specVersion\":\"1.0\",\"constraint\":{\"roll\":"
                     "{\"source\":10,\"rollAxis\":\"X\",\"weight\":0.5}}}}";
        nodes += "}";
    }
    std::string mtoon =
        "\"VRMC_materials_mtoon\":{\"specVersion\":\"1.0\",\"shadeColorFactor\":[0.5,0.4,0.4],"
        "\"shadingToonyFactor\":0.8,\"outlineWidthMode\":\"worldCoordinates\",\"outlineWidthFactor\":0.002,"
        "\"uvAnimationScrollXSpeedFactor\":0.25}";
    // Legacy output leaves out the MToon extension; its shading values go into materialProperties
    // instead.
    std::string material = "{\"name\":\"Skin\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.9,0.8,1],"
                           "\"baseColorTexture\":{\"index\":0}},\"doubleSided\":false" +
                           std::string(o.legacy ? "" : ",\"extensions\":{" + mtoon + "}") + "}";
    std::string image = o.image_uri.empty() ? "{\"name\":\"skin\",\"bufferView\":" + std::to_string(png_view) +
                                                  ",\"mimeType\":\"image/png\"}"
                                            : "{\"uri\":\"" + o.image_uri + "\"}";
    std::string used = o.legacy ? "\"VRM\"" : "\"VRMC_vrm\",\"VRMC_springBone\",\"VRMC_springBone_extended_collider\","
                                              "\"VRMC_materials_mtoon\",\"VRMC_node_constraint\"";
    std::string required = o.required_extension.empty() ? "" : ",\"extensionsRequired\":[\"" + o.required_extension + "\"]";
    // A required extension must also be listed as used.
    if (!o.required_extension.empty()) used += ",\"" + o.required_extension + "\"";

    std::string humanoid;
    std::string extensions;
    if (!o.legacy) {
        for (int i = 0; i < 15; ++i)
            humanoid += std::string(i ? "," : "") + "\"" + vrm_fixture_nodes[i] + "\":{\"node\":" + std::to_string(i) + "}";
        // The 1.0 block holds meta with the chosen permission, the humanoid map, expressions,
        // lookAt, firstPerson and spring bones. "aa" drives morph 0 of node 15, "blink" binds a
        // material color, and custom "smile" applies a texture transform. There are three
        // colliders, grouped as "body": a sphere on the head, a capsule on the spine, and an
        // extended plane on the hips with a small sphere beside it. One hair spring runs over
        // nodes 16 to 18 around center node 0.
        extensions =
            "\"VRMC_vrm\":{\"specVersion\":\"1.0\",\"meta\":{\"name\":\"Fixture\",\"version\":\"1\",\"authors\":"
            "[\"Nivo\"],\"licenseUrl\":\"https://vrm.dev/licenses/1.0/\",\"avatarPermission\":\"" + o.permission +
            "\",\"commercialUsage\":\"personalNonProfit\"},\"humanoid\":{\"humanBones\":{" + humanoid +
            "}},\"expressions\":{\"preset\":{\"aa\":{\"morphTargetBinds\":[{\"node\":15,\"index\":0,\"weight\":1}]},"
            "\"blink\":{\"isBinary\":true,\"materialColorBinds\":[{\"material\":0,\"type\":\"color\","
            "\"targetValue\":[1,0,0,1]}]}},\"custom\":{\"smile\":{\"overrideMouth\":\"block\","
            "\"textureTransformBinds\":[{\"material\":0,\"scale\":[0.5,0.5],\"offset\":[0.5,0]}]}}},"
            "\"lookAt\":{\"type\":\"bone\",\"offsetFromHeadBone\":[0,0.05,0.02],\"rangeMapHorizontalOuter\":"
            "{\"inputMaxValue\":60,\"outputScale\":8}},\"firstPerson\":{\"meshAnnotations\":[{\"node\":15,"
            "\"type\":\"thirdPersonOnly\"}]}},"
            "\"VRMC_springBone\":{\"specVersion\":\"1.0\",\"colliders\":[{\"node\":2,\"shape\":{\"sphere\":"
            "{\"offset\":[0,0,0.05],\"radius\":0.1}}},{\"node\":1,\"shape\":{\"capsule\":{\"offset\":[0,0,0],"
            "\"radius\":0.05,\"tail\":[0,0.3,0]}}},{\"node\":0,\"shape\":{\"sphere\":{\"radius\":0.01}},"
            "\"extensions\":{\"VRMC_springBone_extended_collider\":{\"specVersion\":\"1.0\",\"shape\":{\"plane\":"
            "{\"offset\":[0,0,-0.15],\"normal\":[0,0,1]}}}}}],\"colliderGroups\":[{\"name\":\"body\",\"colliders\":"
            "[0,1,2]}],\"springs\":[{\"name\":\"hair\",\"joints\":[{\"node\":16,\"stiffness\":0.5,\"gravityPower\":1,"
            "\"dragForce\":0.3,\"hitRadius\":0.02},{\"node\":17,\"stiffness\":0.5,\"gravityPower\":1},{\"node\":18}],"
            "\"colliderGroups\":[0],\"center\":0}]}";
    } else {
        static const char* legacy_names[15] = {"hips", "spine", "head", "leftUpperLeg", "leftLowerLeg",
                                               "leftFoot", "rightUpperLeg", "rightLowerLeg", "rightFoot",
                                               "leftUpperArm", "leftLowerArm", "leftHand", "rightUpperArm",
                                               "rightLowerArm", "rightHand"};
        for (int i = 0; i < 15; ++i)
            humanoid += std::string(i ? "," : "") + "{\"bone\":\"" + legacy_names[i] + "\",\"node\":" + std::to_string(i) + "}";
        // Maps 1.0 permission names to their 0.x equivalents. Any other value becomes OnlyAuthor.
        std::string allowed = o.permission == "everyone" ? "Everyone"
                              : o.permission == "onlySeparatelyLicensedPerson" ? "ExplicitlyLicensedPerson"
                                                                               : "OnlyAuthor";
        // The 0.x layout uses blend shape weights on a 0 to 100 scale and a firstPerson Z offset
        // of opposite sign to the 1.0 one. The smile's _MainTex_ST value holds the same scale
        // 0.5,0.5 and offset 0.5,0 as the 1.0 texture transform.
        extensions =
            "\"VRM\":{\"specVersion\":\"0.0\",\"meta\":{\"title\":\"Fixture\",\"author\":\"Nivo\",\"allowedUserName\":\"" +
            allowed + "\",\"licenseName\":\"CC0\"},\"humanoid\":{\"humanBones\":[" + humanoid +
            "]},\"blendShapeMaster\":{\"blendShapeGroups\":[{\"name\":\"A\",\"presetName\":\"a\",\"binds\":[{\"mesh\":0,"
            "\"index\":0,\"weight\":100}]},{\"name\":\"Blink\",\"presetName\":\"blink\",\"isBinary\":true,"
            "\"materialValues\":[{\"materialName\":\"Skin\",\"propertyName\":\"_Color\",\"targetValue\":[1,0,0,1]}]},"
            "{\"name\":\"smile\",\"presetName\":\"unknown\",\"materialValues\":[{\"materialName\":\"Skin\","
            "\"propertyName\":\"_MainTex_ST\",\"targetValue\":[0.5,0.5,0.5,0]}]}]},"
            "\"firstPerson\":{\"firstPersonBone\":2,\"firstPersonBoneOffset\":{\"x\":0,\"y\":0.05,\"z\":-0.02},"
            "\"meshAnnotations\":[{\"mesh\":0,\"firstPersonFlag\":\"ThirdPersonOnly\"}],\"lookAtTypeName\":\"Bone\","
            "\"lookAtHorizontalOuter\":{\"curve\":[0,0,0,1,1,1,1,0],\"xRange\":60,\"yRange\":8}},"
            "\"secondaryAnimation\":{\"boneGroups\":[{\"comment\":\"hair\",\"stiffiness\":0.5,\"gravityPower\":1,"
            "\"gravityDir\":{\"x\":0,\"y\":-1,\"z\":0},\"dragForce\":0.3,\"center\":0,\"hitRadius\":0.02,"
            "\"bones\":[16],\"colliderGroups\":[0]}],\"colliderGroups\":[{\"node\":2,\"colliders\":[{\"offset\":"
            "{\"x\":0,\"y\":0,\"z\":0.05},\"radius\":0.1}]}]},"
            "\"materialProperties\":[{\"name\":\"Skin\",\"shader\":\"VRM/MToon\",\"floatProperties\":{\"_ShadeShift\":"
            "0.1,\"_ShadeToony\":0.8,\"_OutlineWidthMode\":1,\"_OutlineWidth\":0.2,\"_UvAnimScrollY\":0.5},"
            "\"vectorProperties\":{\"_Color\":[1,0.9,0.8,1],\"_ShadeColor\":[0.5,0.4,0.4,1]},"
            "\"textureProperties\":{\"_MainTex\":0},\"keywordMap\":{}}]}";
    }
    // In text form the buffer is carried as a base64 data URI. In GLB form the uri is left out, so
    // buffer 0 is the BIN chunk.
    std::string buffer_uri =
        o.binary ? "" : ",\"uri\":\"data:application/octet-stream;base64," + base64(b.bytes) + "\"";
    // The mesh refers to accessors 0 to 7 in the order they were added above, so the add calls
    // cannot be reordered.
    std::string text =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Nivo fixture\"},\"extensionsUsed\":[" + used + "]" + required +
        ",\"scene\":0,\"scenes\":[{\"nodes\":[0,15]}],\"nodes\":[" + nodes +
        "],\"meshes\":[{\"name\":\"Body\",\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
        "\"TEXCOORD_0\":2,\"JOINTS_0\":3,\"WEIGHTS_0\":4},\"indices\":5,\"material\":0,\"targets\":[{\"POSITION\":6}]}],"
        "\"extras\":{\"targetNames\":[\"mouth\"]}}],\"skins\":[{\"joints\":[0,2],\"inverseBindMatrices\":7}],"
        "\"materials\":[" + material + "],\"textures\":[{\"source\":0}],\"images\":[" + image +
        "],\"accessors\":[" + b.accessors + "],\"bufferViews\":[" + b.views + "],\"buffers\":[{\"byteLength\":" +
        std::to_string(b.bytes.size()) + buffer_uri + "}],\"extensions\":{" + extensions + "}}";
    if (!o.binary) return {text.begin(), text.end()};
    return glb_of(text, b.bytes);
}

}  // namespace fixture

namespace fixture {

// Writes a VRM animation with three humanoid bones and three tracks (aa, smile and lookAt), either
// as glTF text or as GLB. Each sampler i drives channel i.
std::vector<std::uint8_t> vrma_file(bool binary) {
    vrm_buffer b;
    auto add_floats = [&](const std::vector<float>& v, const std::string& type, std::size_t count) {
        return b.add(v.data(), v.size() * sizeof(float),
                     "\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"");
    };
    // Builds an (x, y, z, w) quaternion from a unit axis and an angle. For example angle 1.2 gives
    // s = sin 0.6 and w = cos 0.6.
    auto axis_angle = [](float x, float y, float z, float angle) {
        float s = std::sin(angle / 2);
        return std::vector<float>{x * s, y * s, z * s, std::cos(angle / 2)};
    };
    auto join = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // t3 holds key times 0, 1, 2 and t2 holds times 0, 2.
    int t3 = add_floats({0, 1, 2}, "SCALAR", 3);
    int t2 = add_floats({0, 2}, "SCALAR", 2);
    int hips_rotation = add_floats(join({axis_angle(0, 1, 0, 0.3f), axis_angle(0, 1, 0, 1.2f), axis_angle(1, 0, 0, 0.5f)}), "VEC4", 3);
    // Cubic: in-tangent, value, out-tangent per key.
    int spine_rotation = add_floats(join({{0, 0, 0, 0}, axis_angle(1, 0, 0, 0.2f), {0.1f, 0.2f, 0, 0},
                                          {0, -0.1f, 0.1f, 0}, axis_angle(0, 0, 1, 0.9f), {0, 0, 0, 0}}),
                                    "VEC4", 6);
    int head_rotation = add_floats(join({axis_angle(0, 1, 0, -0.4f), axis_angle(1, 0, 0, 0.6f), axis_angle(0, 0, 1, 0.3f)}), "VEC4", 3);
    // The hips move from (0,1,0) to (0.1,0.9,0.2), then to (-0.1,1.05,0).
    int hips_translation = add_floats({0, 1, 0, 0.1f, 0.9f, 0.2f, -0.1f, 1.05f, 0}, "VEC3", 3);
    // Only the x component changes: 0, 1, 0.25 across the three times for aa, and 0.5, 0.8 across
    // the two times for smile.
    int aa = add_floats({0, 0, 0, 1, 0, 0, 0.25f, 0, 0}, "VEC3", 3);
    int smile = add_floats({0.5f, 0, 0, 0.8f, 0, 0}, "VEC3", 2);
    int look = add_floats(join({axis_angle(0, 1, 0, 0), axis_angle(0, 1, 0, 0.5f)}), "VEC4", 2);
    // The rest rotations equal the first keys of the hips and spine tracks.
    std::vector<float> rest_hips = axis_angle(0, 1, 0, 0.3f), rest_spine = axis_angle(1, 0, 0, 0.2f);
    // Nine significant digits are enough to write a float back exactly.
    auto q = [](const std::vector<float>& v) {
        char text[128];
        std::snprintf(text, sizeof text, "[%.9g,%.9g,%.9g,%.9g]", v[0], v[1], v[2], v[3]);
        return std::string(text);
    };
    std::string samplers, channels;
    // Nodes 1 to 6 are hips, spine, head, aa, smile and lookAt, matching the node list in the JSON
    // below.
    struct channel {
        int node;
        const char* path;
        int input, output;
        const char* interpolation;
    } list[] = {
        {1, "rotation", t3, hips_rotation, "LINEAR"}, {2, "rotation", t2, spine_rotation, "CUBICSPLINE"},
        {3, "rotation", t3, head_rotation, "STEP"},   {1, "translation", t3, hips_translation, "LINEAR"},
        {4, "translation", t3, aa, "LINEAR"},         {5, "translation", t2, smile, "LINEAR"},
        {6, "rotation", t2, look, "LINEAR"},
    };
    for (std::size_t i = 0; i < std::size(list); ++i) {
        samplers += std::string(i ? "," : "") + "{\"input\":" + std::to_string(list[i].input) + ",\"output\":" +
                    std::to_string(list[i].output) + ",\"interpolation\":\"" + list[i].interpolation + "\"}";
        channels += std::string(i ? "," : "") + "{\"sampler\":" + std::to_string(i) + ",\"target\":{\"node\":" +
                    std::to_string(list[i].node) + ",\"path\":\"" + list[i].path + "\"}}";
    }
    std::string buffer_uri = binary ? "" : ",\"uri\":\"data:application/octet-stream;base64," + base64(b.bytes) + "\"";
    // The scene roots are node 0 (the skeleton) and the three expression and lookAt nodes, 4 to 6.
    std::string text =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Nivo fixture\"},\"extensionsUsed\":[\"VRMC_vrm_animation\"],"
        "\"scene\":0,\"scenes\":[{\"nodes\":[0,4,5,6]}],\"nodes\":[{\"name\":\"root\",\"children\":[1]},"
        "{\"name\":\"hips\",\"translation\":[0,1,0],\"rotation\":" + q(rest_hips) + ",\"children\":[2]},"
        "{\"name\":\"spine\",\"translation\":[0,0.2,0],\"rotation\":" + q(rest_spine) + ",\"children\":[3]},"
        "{\"name\":\"head\",\"translation\":[0,0.5,0]},{\"name\":\"aa\"},{\"name\":\"smile\"},{\"name\":\"lookAt\"}],"
        "\"animations\":[{\"samplers\":[" + samplers + "],\"channels\":[" + channels + "]}],"
        "\"accessors\":[" + b.accessors + "],\"bufferViews\":[" + b.views + "],\"buffers\":[{\"byteLength\":" +
        std::to_string(b.bytes.size()) + buffer_uri + "}],"
        "\"extensions\":{\"VRMC_vrm_animation\":{\"specVersion\":\"1.0\",\"humanoid\":{\"humanBones\":{\"hips\":"
        "{\"node\":1},\"spine\":{\"node\":2},\"head\":{\"node\":3}}},\"expressions\":{\"preset\":{\"aa\":{\"node\":4}},"
        "\"custom\":{\"smile\":{\"node\":5}}},\"lookAt\":{\"node\":6}}}}";
    return binary ? glb_of(text, b.bytes) : std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace fixture

namespace fixture {

// Pairs each humanoid bone name with its MMD name, in the same order as the first 15 entries of
// vrm_fixture_nodes.
const std::pair<const char*, const char*> mmd_figure_bones[15] = {
    {"hips", "下半身"},         {"spine", "上半身"},         {"head", "頭"},           {"leftUpperLeg", "左足"},
    {"leftLowerLeg", "左ひざ"}, {"leftFoot", "左足首"},      {"rightUpperLeg", "右足"}, {"rightLowerLeg", "右ひざ"},
    {"rightFoot", "右足首"},    {"leftUpperArm", "左腕"},    {"leftLowerArm", "左ひじ"}, {"leftHand", "左手首"},
    {"rightUpperArm", "右腕"},  {"rightLowerArm", "右ひじ"}, {"rightHand", "右手首"},
};

// Reads the default VRM fixture and renames its humanoid bones and its mouth morph to MMD names.
// It then splits the single material into two of three indices each.
modelkit::model_data mmd_figure() {
    std::vector<std::uint8_t> bytes = vrm_file();
    modelkit::model_data m;
    std::string error;
    // The result and the error text are not checked; the lookups below assume the read succeeded.
    modelkit::read_model(bytes.data(), bytes.size(), m, error);
    for (const auto& [humanoid, mmd] : mmd_figure_bones) {
        // Goes from humanoid name to node, then through the node's bone index to the bone that
        // gets renamed.
        int node = m.vrm.humanoid_node(humanoid);
        m.bones[static_cast<std::size_t>(m.vrm.nodes[static_cast<std::size_t>(node)].bone)].name = mmd;
    }
    m.morphs[static_cast<std::size_t>(m.find_morph("Body/mouth"))].name = "あ";
    modelkit::material second = m.materials[0];
    second.name = "Skin2";
    // Each copy now covers one of the two triangles, so together they still span all six indices.
    m.materials[0].index_count = second.index_count = 3;
    m.materials.push_back(second);
    return m;
}

}  // namespace fixture
