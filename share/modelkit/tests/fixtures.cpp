#include "fixtures.h"

#include <algorithm>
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

vertex vertex_on(vec3 p, int bone) {
    vertex v;
    v.position = p;
    v.normal = {0, 0, -1};
    v.bones[0] = bone;
    return v;
}

bone bone_at(const char* name, vec3 p, int parent) {
    bone b;
    b.name = name;
    b.position = p;
    b.parent = parent;
    b.flags = bone_rotatable | bone_movable | bone_visible | bone_operable;
    return b;
}

}  // namespace

model_data leg_model() {
    constexpr float degrees = pi / 180;
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "脚";
    m.name_en = "leg";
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
    knee_link.lower = {-180 * degrees, 0, 0};
    knee_link.upper = {-0.5f * degrees, 0, 0};
    ik_link hip_link;
    hip_link.bone = hip;
    ik.ik_links = {knee_link, hip_link};
    ik.layer = 1;
    bone& g = m.bones[granted];
    g.flags |= bone_append_rotate;
    g.append_parent = hip;
    g.append_ratio = 0.5f;
    g.layer = 2;

    m.vertices = {vertex_on({1, 10, 0}, hip), vertex_on({1, 5, 0}, knee), vertex_on({1, 0, 0}, ankle),
                  vertex_on({3, 9, 0}, granted)};
    // A BDEF2 vertex halfway between hip and knee.
    vertex mid = vertex_on({1, 7.5f, 0}, hip);
    mid.weighting = weight_type::bdef2;
    mid.bones[1] = knee;
    mid.weights[0] = 0.5f;
    mid.weights[1] = 0.5f;
    m.vertices.push_back(mid);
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
    vertex_morph.vertices = {{0, {0, 1, 0}}};
    morph uv_morph;
    uv_morph.name = "UV";
    uv_morph.kind = morph_kind::uv;
    uv_morph.uvs = {{1, {0.5f, 0.25f, 0, 0}}};
    morph bone_morph;
    bone_morph.name = "足上げ";
    bone_morph.kind = morph_kind::bone;
    bone_morph.bones = {{center, {0, 2, 0}, {}}};
    morph material_morph;
    material_morph.name = "赤";
    material_morph.kind = morph_kind::material;
    material_offset mo{};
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
    group.group = {{0, 0.5f}, {2, 1.0f}};
    morph loop;  // a group that names itself must not hang anything
    loop.name = "輪";
    loop.kind = morph_kind::group;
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
    m.rigid_bodies = {body, body};
    joint j;
    j.name = "関節";
    j.body_a = 0;
    j.body_b = 1;
    m.joints = {j};
    return m;
}

namespace {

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
    void text(const std::string& utf8, std::size_t n) {
        std::string s = utf8_to_sjis_text(utf8);
        s.resize(n, '\0');
        raw(s.data(), n);
    }
};

}  // namespace

std::vector<std::uint8_t> tiny_pmd() {
    pmd_writer w;
    w.raw("Pmd", 3);
    w.put(1.0f);
    w.text("小さな模型", 20);
    w.text("コメント", 256);
    // Three vertices: two on bone 0, one shared 70/30 by bones 0 and 1.
    w.put<std::uint32_t>(3);
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        w.v3(positions[i][0], positions[i][1], positions[i][2]);
        w.v3(0, 0, -1);
        w.put(0.5f), w.put(0.5f);
        w.put<std::uint16_t>(0), w.put<std::uint16_t>(i == 2 ? 1 : 0);
        w.put<std::uint8_t>(i == 2 ? 70 : 100);
        w.put<std::uint8_t>(0);
    }
    w.put<std::uint32_t>(3);
    w.put<std::uint16_t>(0), w.put<std::uint16_t>(1), w.put<std::uint16_t>(2);
    w.put<std::uint32_t>(1);     // one material
    w.v3(1, 1, 1), w.put(0.5f);  // diffuse, alpha
    w.put(10.0f);                // specular power
    w.v3(0.2f, 0.2f, 0.2f);      // specular
    w.v3(0.5f, 0.5f, 0.5f);      // ambient
    w.put<std::uint8_t>(0);      // toon01
    w.put<std::uint8_t>(1);      // edge
    w.put<std::uint32_t>(3);
    w.text("face.bmp*face.spa", 20);
    w.put<std::uint16_t>(3);  // bones
    w.text("センター", 20), w.put<std::uint16_t>(0xFFFF), w.put<std::uint16_t>(1), w.put<std::uint8_t>(1);
    w.put<std::uint16_t>(0), w.v3(0, 0, 0);
    w.text("頭", 20), w.put<std::uint16_t>(0), w.put<std::uint16_t>(0xFFFF), w.put<std::uint8_t>(0);
    w.put<std::uint16_t>(0), w.v3(0, 1, 0);
    w.text("連動", 20), w.put<std::uint16_t>(0), w.put<std::uint16_t>(25), w.put<std::uint8_t>(9);
    w.put<std::uint16_t>(1), w.v3(0, 2, 0);
    w.put<std::uint16_t>(0);  // no IK
    w.put<std::uint16_t>(2);  // skins: base + one
    w.text("base", 20), w.put<std::uint32_t>(1), w.put<std::uint8_t>(0);
    w.put<std::uint32_t>(2), w.v3(0, 1, 0);
    w.text("あ", 20), w.put<std::uint32_t>(1), w.put<std::uint8_t>(3);
    w.put<std::uint32_t>(0), w.v3(0.25f, 0, 0);
    w.put<std::uint8_t>(0);   // morph display list
    w.put<std::uint8_t>(0);   // bone frame names
    w.put<std::uint32_t>(0);  // bone frame members
    w.put<std::uint8_t>(1);   // English names
    w.text("Tiny", 20), w.text("comment", 256);
    w.text("center", 20), w.text("head", 20), w.text("linked", 20);
    w.text("a", 20);
    for (int i = 0; i < 10; ++i) {  // toon names: toon01 is standard, the rest too
        char name[16];
        std::snprintf(name, sizeof name, "toon%02d.bmp", i + 1);
        w.text(name, 100);
    }
    w.put<std::uint32_t>(0);  // rigid bodies
    w.put<std::uint32_t>(0);  // joints
    return w.out;
}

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
        key.rotation = quat_from_euler(k.degrees * (pi / 180));
        key.curve_x = key.curve_y = key.curve_z = key.curve_rotation = bezier{20, 20, 107, 107};
        it->keys.push_back(key);
        motion.last_frame = std::max(motion.last_frame, k.frame);
        ++motion.bone_keyframe_count;
    }
    return motion;
}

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
        std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto& corner : corners) {
            vertex v;
            v.position = {c.x + corner[0] * c.half, c.y + corner[1] * c.half, c.depth};
            v.normal = c.facing_away ? vec3{0, 0, 1} : c.normal;
            v.uv = {(corner[0] + 1) / 2, (1 - corner[1]) / 2};
            v.bones[0] = 0;
            m.vertices.push_back(v);
        }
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
        mat.shared_toon = c.toon >= 0;
        mat.toon = c.toon;
        mat.index_count = 6;
        m.materials.push_back(mat);
    }
    return m;
}

std::string temp_dir() {
    static std::atomic<int> counter{0};
    auto path = std::filesystem::temp_directory_path() /
                ("modelkit_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixture
