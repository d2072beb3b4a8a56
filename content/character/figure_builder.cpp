#include "figure_builder.h"

#include <cmath>
#include <map>

namespace figure {

using namespace modelkit;

namespace {

constexpr float degrees = pi / 180.0f;

struct builder {
    model_data m;
    std::map<std::string, int> bone_index;
    std::map<std::string, int> material_index;
    // Triangles per material, gathered then laid out in material order.
    std::vector<std::vector<std::uint32_t>> faces;

    int bone(const std::string& name, vec3 at, const std::string& parent, std::uint16_t extra_flags = 0) {
        modelkit::bone b;
        b.name = name;
        b.position = at;
        b.parent = parent.empty() ? -1 : bone_index.at(parent);
        b.flags = bone_rotatable | bone_visible | bone_operable | extra_flags;
        m.bones.push_back(b);
        int index = static_cast<int>(m.bones.size()) - 1;
        bone_index[name] = index;
        return index;
    }

    int material(const std::string& name, vec3 colour, float shine = 0, bool double_sided = false, float alpha = 1) {
        modelkit::material mat;
        mat.name = name;
        mat.diffuse = {colour.x * 0.8f, colour.y * 0.8f, colour.z * 0.8f, alpha};
        mat.ambient = {colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f};
        mat.specular = {0.15f, 0.15f, 0.15f};
        mat.specular_power = shine;
        mat.flags = double_sided ? material_double_sided : 0;
        mat.shared_toon = true;
        mat.toon = 1;  // a soft ramp
        m.materials.push_back(mat);
        faces.emplace_back();
        int index = static_cast<int>(m.materials.size()) - 1;
        material_index[name] = index;
        return index;
    }

    using weigher = std::function<void(vec3 position, vertex& v)>;

    static weigher single(int b) {
        return [b](vec3, vertex& v) {
            v.weighting = weight_type::bdef1;
            v.bones[0] = b;
            v.weights[0] = 1;
        };
    }

    // Blends from `from` at point a to `to` past a fraction `blend` along a->b.
    static weigher along(int from, int to, vec3 a, vec3 b, float blend) {
        return [=](vec3 p, vertex& v) {
            vec3 axis = b - a;
            float t = dot(p - a, axis) / dot(axis, axis);
            float w = std::clamp(t / blend, 0.0f, 1.0f);  // weight of `to`
            w = w * w * (3 - 2 * w);
            v.weighting = weight_type::bdef2;
            v.bones[0] = to;
            v.bones[1] = from;
            v.weights[0] = 0.5f + 0.5f * w;
            v.weights[1] = 1 - v.weights[0];
        };
    }

    // Along a chain of bones laid out evenly from a to b: each vertex blends
    // the two bones whose segment middles it lies between.
    static weigher chain(std::vector<int> chain_bones, vec3 a, vec3 b) {
        return [=](vec3 p, vertex& v) {
            vec3 axis = b - a;
            float t = std::clamp(dot(p - a, axis) / dot(axis, axis), 0.0f, 1.0f);
            float u = t * static_cast<float>(chain_bones.size()) - 0.5f;
            int k = static_cast<int>(std::floor(u));
            float f = u - static_cast<float>(k);
            int last = static_cast<int>(chain_bones.size()) - 1;
            v.weighting = weight_type::bdef2;
            v.bones[0] = chain_bones[static_cast<std::size_t>(std::clamp(k, 0, last))];
            v.bones[1] = chain_bones[static_cast<std::size_t>(std::clamp(k + 1, 0, last))];
            v.weights[0] = 1 - f;
            v.weights[1] = f;
        };
    }

    std::uint32_t vertex_at(vec3 p, vec3 n, vec2 uv, const weigher& weigh) {
        modelkit::vertex v;
        v.position = p;
        v.normal = normalize(n);
        v.uv = uv;
        weigh(p, v);
        m.vertices.push_back(v);
        return static_cast<std::uint32_t>(m.vertices.size() - 1);
    }

    // Adds a triangle, turned so that its front faces outward.
    void triangle(int mat, std::uint32_t a, std::uint32_t b, std::uint32_t c, vec3 outward) {
        vec3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
        if (dot(cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
        faces[static_cast<std::size_t>(mat)].insert(faces[static_cast<std::size_t>(mat)].end(), {a, b, c});
    }

    // An ellipsoid (rotated by q), with a filter that may leave out parts.
    // Returns the range of vertices it added.
    std::pair<std::uint32_t, std::uint32_t> ellipsoid(int mat, vec3 centre, vec3 radii, const weigher& weigh,
                                                      quat q = {}, int rings = 14, int sectors = 20,
                                                      std::function<bool(vec3)> keep = nullptr) {
        std::uint32_t first = static_cast<std::uint32_t>(m.vertices.size());
        std::vector<std::uint32_t> grid;
        for (int r = 0; r <= rings; ++r) {
            float theta = pi * r / rings;  // from the top
            for (int s = 0; s <= sectors; ++s) {
                float phi = 2 * pi * s / sectors;
                vec3 unit{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                vec3 local{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
                vec3 normal{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z};
                vec3 p = centre + rotate(q, local);
                grid.push_back(vertex_at(p, rotate(q, normal),
                                         {static_cast<float>(s) / sectors, static_cast<float>(r) / rings}, weigh));
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < sectors; ++s) {
                std::uint32_t a = grid[static_cast<std::size_t>(r * (sectors + 1) + s)];
                std::uint32_t b = grid[static_cast<std::size_t>(r * (sectors + 1) + s + 1)];
                std::uint32_t c = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s)];
                std::uint32_t d = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s + 1)];
                vec3 mid = (m.vertices[a].position + m.vertices[d].position) * 0.5f;
                if (keep && !keep(mid)) continue;
                vec3 out = m.vertices[a].normal + m.vertices[d].normal;
                if (r > 0) triangle(mat, a, b, c, out);
                if (r < rings - 1) triangle(mat, b, d, c, out);
            }
        return {first, static_cast<std::uint32_t>(m.vertices.size())};
    }

    // A tapered tube from a to b (radii ra, rb) with rounded ends.
    void capsule(int mat, vec3 a, vec3 b, float ra, float rb, const weigher& weigh, int rings = 12, int sectors = 16) {
        vec3 axis = normalize(b - a);
        vec3 side = std::fabs(axis.y) < 0.9f ? normalize(cross(axis, {0, 1, 0})) : normalize(cross(axis, {1, 0, 0}));
        vec3 other = cross(axis, side);
        float length = modelkit::length(b - a);
        std::vector<std::uint32_t> grid;
        // Rings: a hemisphere at a, the tube, a hemisphere at b.
        int cap = 4;
        int total = cap * 2 + rings;
        for (int r = 0; r <= total; ++r) {
            vec3 centre;
            float radius, along_axis;
            if (r <= cap) {
                float t = static_cast<float>(r) / cap * (pi / 2);  // 0: tip, pi/2: equator
                radius = ra * std::sin(t);
                along_axis = -ra * std::cos(t);
                centre = a;
            } else if (r < cap + rings) {
                float t = static_cast<float>(r - cap) / rings;
                radius = ra + (rb - ra) * t;
                along_axis = length * t;
                centre = a;
            } else {
                float t = static_cast<float>(r - cap - rings) / cap * (pi / 2);
                radius = rb * std::cos(t);
                along_axis = length + rb * std::sin(t);
                centre = a;
            }
            for (int s = 0; s <= sectors; ++s) {
                float phi = 2 * pi * s / sectors;
                vec3 radial = side * std::cos(phi) + other * std::sin(phi);
                vec3 p = centre + axis * along_axis + radial * radius;
                vec3 n = radial;
                if (r < cap)
                    n = normalize(radial * std::sin(static_cast<float>(r) / cap * (pi / 2)) -
                                  axis * std::cos(static_cast<float>(r) / cap * (pi / 2)));
                if (r > cap + rings) {
                    float t = static_cast<float>(r - cap - rings) / cap * (pi / 2);
                    n = normalize(radial * std::cos(t) + axis * std::sin(t));
                }
                grid.push_back(
                    vertex_at(p, n, {static_cast<float>(s) / sectors, static_cast<float>(r) / total}, weigh));
            }
        }
        for (int r = 0; r < total; ++r)
            for (int s = 0; s < sectors; ++s) {
                std::uint32_t v0 = grid[static_cast<std::size_t>(r * (sectors + 1) + s)];
                std::uint32_t v1 = grid[static_cast<std::size_t>(r * (sectors + 1) + s + 1)];
                std::uint32_t v2 = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s)];
                std::uint32_t v3 = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s + 1)];
                vec3 out = m.vertices[v0].normal + m.vertices[v3].normal;
                if (r > 0) triangle(mat, v0, v1, v2, out);
                if (r < total - 1) triangle(mat, v1, v3, v2, out);
            }
    }

    // An open tapered tube from a to b (no caps): skirts and frills.
    void tube(int mat, vec3 a, vec3 b, float ra, float rb, const weigher& weigh, int rings = 6, int sectors = 28) {
        vec3 axis = normalize(b - a);
        vec3 side{1, 0, 0};
        vec3 other = normalize(cross(axis, side));
        side = cross(other, axis);
        std::vector<std::uint32_t> grid;
        float slope = (rb - ra) / modelkit::length(b - a);
        for (int r = 0; r <= rings; ++r) {
            float t = static_cast<float>(r) / rings;
            float radius = ra + (rb - ra) * t;
            for (int s = 0; s <= sectors; ++s) {
                float phi = 2 * pi * s / sectors;
                vec3 radial = side * std::cos(phi) + other * std::sin(phi);
                vec3 n = normalize(radial - axis * slope);
                grid.push_back(
                    vertex_at(a + (b - a) * t + radial * radius, n, {static_cast<float>(s) / sectors, t}, weigh));
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < sectors; ++s) {
                std::uint32_t v0 = grid[static_cast<std::size_t>(r * (sectors + 1) + s)];
                std::uint32_t v1 = grid[static_cast<std::size_t>(r * (sectors + 1) + s + 1)];
                std::uint32_t v2 = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s)];
                std::uint32_t v3 = grid[static_cast<std::size_t>((r + 1) * (sectors + 1) + s + 1)];
                vec3 out = m.vertices[v0].normal + m.vertices[v3].normal;
                triangle(mat, v0, v1, v2, out);
                triangle(mat, v1, v3, v2, out);
            }
    }

    // A vertex morph that moves the vertices of [range) by f(position).
    void morph_vertices(const std::string& name, const std::string& name_en, std::uint8_t panel,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                        const std::function<vec3(vec3)>& offset_of) {
        modelkit::morph mo;
        mo.name = name;
        mo.name_en = name_en;
        mo.panel = panel;
        mo.kind = morph_kind::vertex;
        for (auto [first, last] : ranges)
            for (std::uint32_t i = first; i < last; ++i) {
                vec3 offset = offset_of(m.vertices[i].position);
                if (length(offset) > 1e-5f) mo.vertices.push_back({static_cast<std::int32_t>(i), offset});
            }
        m.morphs.push_back(mo);
    }

    // A capsule body from a to b on a bone (its axis along a->b).
    int capsule_body(const std::string& name, int on_bone, vec3 a, vec3 b, float radius, std::uint8_t mode,
                     std::uint8_t group, std::uint16_t no_collision, float mass) {
        modelkit::rigid_body r;
        r.name = name;
        r.bone = on_bone;
        r.group = group;
        r.mask = no_collision;
        r.shape = 2;
        vec3 d = normalize(b - a);
        r.size = {radius, std::max(length(b - a) - 2 * radius, 0.05f), 0};
        r.position = (a + b) * 0.5f;
        // Euler angles (x, 0, z) that turn the capsule's y axis onto d.
        float gamma = std::asin(std::clamp(-d.x, -1.0f, 1.0f));
        float alpha = std::atan2(d.z, d.y);
        r.rotation = {alpha, 0, gamma};
        r.mass = mass;
        r.linear_damping = 0.95f;
        r.angular_damping = 0.99f;
        r.restitution = 0;
        r.friction = 0.5f;
        r.mode = mode;
        m.rigid_bodies.push_back(r);
        return static_cast<int>(m.rigid_bodies.size()) - 1;
    }

    // A 6DOF spring joint at a point, limited to +-swing about x and z and
    // +-twist about y.
    void spring_joint(const std::string& name, int body_a, int body_b, vec3 at, float swing, float twist,
                      float stiffness) {
        modelkit::joint j;
        j.name = name;
        j.body_a = body_a;
        j.body_b = body_b;
        j.position = at;
        j.angular_lower = {-swing, -twist, -swing};
        j.angular_upper = {swing, twist, swing};
        j.spring_angular = {stiffness, stiffness, stiffness};
        m.joints.push_back(j);
    }

    void finish() {
        for (std::size_t mat = 0; mat < faces.size(); ++mat) {
            m.indices.insert(m.indices.end(), faces[mat].begin(), faces[mat].end());
            m.materials[mat].index_count = static_cast<std::int32_t>(faces[mat].size());
        }
    }
};

// Physics chains: each hair tail has this many links below its root bone;
// the skirt has columns round the waist of rows from waist to hem.
constexpr int hair_links = 3;
constexpr int skirt_columns = 8;
constexpr int skirt_rows = 2;
constexpr float skirt_top = 7.7f, skirt_hem = 4.6f, skirt_top_radius = 1.1f, skirt_hem_radius = 2.4f;

// A point of the skirt's cone at an angle round the waist (0 is her left,
// +x) and a share of the way down (0 waist, 1 hem).
vec3 skirt_point(float angle, float down) {
    float radius = skirt_top_radius + (skirt_hem_radius - skirt_top_radius) * down;
    return {radius * std::cos(angle), skirt_top + (skirt_hem - skirt_top) * down, radius * std::sin(angle)};
}

// Skirt vertices blend the two nearest columns and the two nearest rows of
// skirt bones (the waist row is the top bone of each column).
builder::weigher skirt_weights(const builder& b) {
    std::vector<int> grid;  // column * (rows + 1) + row
    for (int column = 0; column < skirt_columns; ++column)
        for (int row = 0; row <= skirt_rows; ++row)
            grid.push_back(b.bone_index.at("スカート" + std::to_string(column) + "_" + std::to_string(row)));
    return [grid](vec3 p, vertex& v) {
        float angle = std::atan2(p.z, p.x);
        if (angle < 0) angle += 2 * pi;
        float c = angle / (2 * pi) * skirt_columns;
        int c0 = static_cast<int>(std::floor(c)) % skirt_columns;
        int c1 = (c0 + 1) % skirt_columns;
        float fc = c - std::floor(c);
        float down = std::clamp((skirt_top - p.y) / (skirt_top - skirt_hem), 0.0f, 1.0f);
        float r = down * skirt_rows;
        int r0 = std::min(static_cast<int>(std::floor(r)), skirt_rows - 1);
        float fr = std::clamp(r - static_cast<float>(r0), 0.0f, 1.0f);
        // A vertex between rows r0 and r0 + 1 belongs to the bone of row r0
        // (the link that spans them), blended toward the next link lower down.
        int r1 = std::min(r0 + 1, skirt_rows - 1);
        fr = r1 == r0 ? 0.0f : fr;
        auto at = [&](int column, int row) { return grid[static_cast<std::size_t>(column * (skirt_rows + 1) + row)]; };
        v.weighting = weight_type::bdef4;
        v.bones[0] = at(c0, r0);
        v.bones[1] = at(c1, r0);
        v.bones[2] = at(c0, r1);
        v.bones[3] = at(c1, r1);
        v.weights[0] = (1 - fc) * (1 - fr);
        v.weights[1] = fc * (1 - fr);
        v.weights[2] = (1 - fc) * fr;
        v.weights[3] = fc * fr;
    };
}

// Collision groups: 0 the body that hair and skirt rest against (upper body,
// legs), 1 hair, 2 skirt, 3 the head and hips (inside hair roots and the
// skirt's waist, so nothing collides with them).
constexpr std::uint16_t group_bit(int group) { return static_cast<std::uint16_t>(1u << group); }

void add_physics(builder& b) {
    auto id = [&](const std::string& name) { return b.bone_index.at(name); };
    auto at = [&](const std::string& name) { return b.m.bones[static_cast<std::size_t>(id(name))].position; };
    const std::uint16_t touches_nothing = 0xFFFF;
    // Bodies that follow the animation.
    int head = b.capsule_body("頭", id(bones::head), {0, 12.4f, 0}, {0, 13.6f, 0}, 1.9f, 0, 3, touches_nothing, 1);
    b.capsule_body("上半身", id(bones::upper), {0, 7.9f, 0}, {0, 10.4f, 0}, 0.95f, 0, 0, 0, 1);
    int hips =
        b.capsule_body("下半身", id(bones::lower), {-0.5f, 7.4f, 0}, {0.5f, 7.4f, 0}, 0.9f, 0, 3, touches_nothing, 1);
    for (const char* side : {"左", "右"}) {
        std::string s = side;
        b.capsule_body(s + "足", id(s + "足"), at(s + "足") + vec3{0, -0.4f, 0}, at(s + "ひざ"), 0.5f, 0, 0, 0, 1);
        b.capsule_body(s + "ひざ", id(s + "ひざ"), at(s + "ひざ"), at(s + "足首"), 0.36f, 0, 0, 0, 1);
    }
    // Hair: the root follows the head, the links swing.
    const std::uint16_t hair_ignores = group_bit(1) | group_bit(2) | group_bit(3);
    for (const char* side : {"左", "右"}) {
        std::string s = side;
        int previous = head;
        std::string bone_name = s + "髪";
        for (int k = 1; k <= hair_links; ++k) {
            std::string next = s + "髪" + std::to_string(k);
            int body =
                b.capsule_body(bone_name, id(bone_name), at(bone_name), at(next), 0.45f, 1, 1, hair_ignores, 0.4f);
            b.spring_joint(bone_name, previous, body, at(bone_name), 35 * degrees, 10 * degrees, 15);
            previous = body;
            bone_name = next;
        }
    }
    // Skirt: each column's two links swing from the hips.
    const std::uint16_t skirt_ignores = group_bit(1) | group_bit(2) | group_bit(3);
    for (int column = 0; column < skirt_columns; ++column) {
        int previous = hips;
        for (int row = 0; row < skirt_rows; ++row) {
            std::string name = "スカート" + std::to_string(column) + "_" + std::to_string(row);
            std::string next = "スカート" + std::to_string(column) + "_" + std::to_string(row + 1);
            int body = b.capsule_body(name, id(name), at(name), at(next), 0.3f, 1, 2, skirt_ignores, 0.3f);
            b.spring_joint(name, previous, body, at(name), 30 * degrees, 5 * degrees, 30);
            previous = body;
        }
    }
}

void leg_ik(builder& b, const char* side, float x) {
    std::string s = side;
    int ik = b.bone(s + "足ＩＫ", {x, 0.7f, 0}, bones::root, bone_ik | bone_movable);
    modelkit::bone& leg = b.m.bones[static_cast<std::size_t>(ik)];
    leg.ik_target = b.bone_index.at(s + "足首");
    leg.ik_loops = 40;
    leg.ik_limit_angle = 2.0f;
    ik_link knee;
    knee.bone = b.bone_index.at(s + "ひざ");
    knee.limited = true;
    knee.lower = {-180 * degrees, 0, 0};
    knee.upper = {-0.5f * degrees, 0, 0};
    ik_link hip;
    hip.bone = b.bone_index.at(s + "足");
    leg.ik_links = {knee, hip};
    leg.layer = 0;
    int toe = b.bone(s + "つま先ＩＫ", {x, 0.0f, -1.0f}, s + "足ＩＫ", bone_ik | bone_movable);
    modelkit::bone& t = b.m.bones[static_cast<std::size_t>(toe)];
    t.ik_target = b.bone_index.at(s + "つま先");
    t.ik_loops = 3;
    t.ik_limit_angle = 4.0f;
    ik_link ankle;
    ankle.bone = b.bone_index.at(s + "足首");
    t.ik_links = {ankle};
}

using part_list = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

int id(const builder& b, const std::string& name) { return b.bone_index.at(name); }

const vec3 head_centre{0, 13.0f, 0};

void add_information(builder& b, const style& look) {
    b.m.format = "PMX";
    b.m.version = 2.0f;
    b.m.name = look.name;
    b.m.name_en = look.name_en;
    b.m.comment = look.comment;
    b.m.comment_en = look.comment;
}

// The skeleton (the character faces -z; her left is +x) with leg IK.
void add_skeleton(builder& b) {
    b.bone(bones::root, {0, 0, 0}, "", bone_movable);
    b.bone(bones::center, {0, 7.2f, 0}, bones::root, bone_movable);
    b.bone(bones::lower, {0, 7.5f, 0}, bones::center);
    b.bone(bones::upper, {0, 7.6f, 0}, bones::center);
    b.bone(bones::upper2, {0, 9.0f, 0}, bones::upper);
    b.bone(bones::neck, {0, 10.9f, 0}, bones::upper2);
    b.bone(bones::head, {0, 11.5f, 0}, bones::neck);
    b.bone(bones::eyes, {0, 13.6f, -1.6f}, bones::head);
    for (int side = 0; side < 2; ++side) {
        const char* s = side == 0 ? "左" : "右";
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string p = s;
        int eye = b.bone(p + "目", {0.72f * sign, 12.9f, -1.6f}, bones::head, bone_append_rotate);
        b.m.bones[static_cast<std::size_t>(eye)].append_parent = b.bone_index.at(bones::eyes);
        b.m.bones[static_cast<std::size_t>(eye)].append_ratio = 1.0f;
        b.bone(p + "肩", {0.45f * sign, 10.55f, 0}, bones::upper2);
        b.bone(p + "腕", {1.15f * sign, 10.35f, 0}, p + "肩");
        b.bone(p + "ひじ", {2.15f * sign, 8.75f, 0.05f}, p + "腕");
        b.bone(p + "手首", {2.8f * sign, 7.25f, -0.1f}, p + "ひじ");
        b.bone(p + "中指１", {3.0f * sign, 6.75f, -0.15f}, p + "手首");
        b.bone(p + "髪", {1.7f * sign, 13.6f, 0.5f}, bones::head);
        b.bone(p + "足", {0.62f * sign, 7.0f, 0}, bones::lower);
        b.bone(p + "ひざ", {0.62f * sign, 3.9f, -0.05f}, p + "足");
        b.bone(p + "足首", {0.62f * sign, 0.75f, 0.05f}, p + "ひざ");
        b.bone(p + "つま先", {0.62f * sign, 0.0f, -1.0f}, p + "足首");
    }
    leg_ik(b, "左", 0.62f);
    leg_ik(b, "右", -0.62f);
}

// Where each hair tail starts and ends (left, right).
struct hair_tails {
    vec3 root[2], end[2];
};

// Hair tails and the skirt hang from chains of bones that physics moves.
hair_tails add_hanging_bones(builder& b, const style& look) {
    hair_tails tails;
    for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string s = side == 0 ? "左" : "右";
        tails.root[side] = {1.7f * sign, 13.6f, 0.5f};
        tails.end[side] = look.drill_tails
                              ? vec3{(2.35f + 0.25f * std::sin(3.0f)) * sign, 13.3f - look.hair_length, 0.55f}
                              : vec3{1.9f * sign, 9.1f, 0.3f};
        std::string parent = s + "髪";
        for (int k = 1; k <= hair_links; ++k) {
            std::string name = s + "髪" + std::to_string(k);
            b.bone(name, lerp(tails.root[side], tails.end[side], static_cast<float>(k) / hair_links), parent);
            parent = name;
        }
    }
    for (int column = 0; column < skirt_columns; ++column) {
        float angle = 2 * pi * static_cast<float>(column) / skirt_columns;
        std::string parent = bones::lower;
        for (int row = 0; row <= skirt_rows; ++row) {
            std::string name = "スカート" + std::to_string(column) + "_" + std::to_string(row);
            b.bone(name, skirt_point(angle, static_cast<float>(row) / skirt_rows), parent);
            parent = name;
        }
    }
    return tails;
}

struct figure_materials {
    int skin, eye_white, iris, highlight, mouth, brow, dress, trim, stockings, shoes, ribbon, hair;
};

// Materials in drawing order: opaque body first, hair last.
figure_materials add_materials(builder& b, const style& look) {
    figure_materials m;
    m.skin = b.material("肌", look.skin, 0);
    m.eye_white = b.material("白目", {0.98f, 0.98f, 1.0f}, 0);
    m.iris = b.material("瞳", look.eyes, 40);
    m.highlight = b.material("ハイライト", {1, 1, 1}, 0);
    m.mouth = b.material("口", {0.55f, 0.12f, 0.15f}, 0);
    m.brow = b.material("眉", look.hair_shade, 0);
    m.dress = b.material("服", look.dress, 12, true);
    m.trim = b.material("フリル", look.dress_trim, 5, true);
    m.stockings = b.material("タイツ", look.stockings, 5);
    m.shoes = b.material("靴", look.shoes, 40);
    m.ribbon = b.material("リボン", look.ribbon, 20);
    m.hair = b.material("髪", look.hair, 30);
    return m;
}

// The vertex ranges of the face's parts, which the facial morphs move.
struct face_parts {
    part_list eyes, brows[2], mouth;  // eyes: white, iris, highlight of the left eye, then the right
    vec3 eye_centre[2];
    vec3 mouth_centre{0, 12.05f, -1.97f};
};

face_parts add_head_and_face(builder& b, const figure_materials& m) {
    using W = builder;
    face_parts face;
    int head = id(b, bones::head);
    b.ellipsoid(m.skin, head_centre, {2.05f, 2.2f, 2.0f}, W::single(head), {}, 20, 28);
    b.ellipsoid(m.skin, {1.95f, 12.9f, 0.1f}, {0.22f, 0.45f, 0.3f}, W::single(head), {}, 6, 8);  // ears
    b.ellipsoid(m.skin, {-1.95f, 12.9f, 0.1f}, {0.22f, 0.45f, 0.3f}, W::single(head), {}, 6, 8);
    for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string s = side == 0 ? "左" : "右";
        vec3& centre = face.eye_centre[side];
        centre = {0.72f * sign, 12.85f, -1.86f};
        quat tilt = quat_from_axis_angle({0, 1, 0}, -0.35f * sign);
        // The iris lies on the front of the white, standing out of it by
        // about a third of its depth: so it stays whole (no crescent, not
        // sunk behind the white) while the eye turns within its range and
        // the head turns her face aside.
        face.eyes.push_back(b.ellipsoid(m.eye_white, centre, {0.42f, 0.58f, 0.14f}, W::single(head), tilt, 8, 12));
        face.eyes.push_back(b.ellipsoid(m.iris, centre + vec3{0.0f, -0.05f, -0.11f}, {0.3f, 0.45f, 0.1f},
                                        W::single(id(b, s + "目")), tilt, 8, 12));
        face.eyes.push_back(b.ellipsoid(m.highlight, centre + vec3{0.1f * sign, 0.15f, -0.20f}, {0.09f, 0.11f, 0.04f},
                                        W::single(id(b, s + "目")), tilt, 4, 6));
        // Brows rise to the outside: a proud look.
        quat brow_turn = quat_from_axis_angle({0, 0, 1}, 0.18f * sign) * tilt;
        face.brows[side].push_back(b.ellipsoid(m.brow, {0.78f * sign, 13.62f, -1.88f}, {0.42f, 0.07f, 0.06f},
                                               W::single(head), brow_turn, 4, 8));
    }
    face.mouth.push_back(b.ellipsoid(m.mouth, face.mouth_centre, {0.26f, 0.06f, 0.05f}, W::single(head), {}, 6, 10));
    b.ellipsoid(m.skin, {0, 12.55f, -2.0f}, {0.09f, 0.08f, 0.06f}, W::single(head), {}, 4, 6);  // nose
    return face;
}

std::vector<int> hair_chain(const builder& b, int side) {
    std::string s = side == 0 ? "左" : "右";
    std::vector<int> chain{id(b, s + "髪")};
    for (int k = 1; k <= hair_links; ++k) chain.push_back(id(b, s + "髪" + std::to_string(k)));
    return chain;
}

// Hair: a cap that leaves the face free, bangs, and the tails.
void add_hair(builder& b, const style& look, const figure_materials& m, const hair_tails& tails) {
    using W = builder;
    int head = id(b, bones::head);
    b.ellipsoid(m.hair, head_centre + vec3{0, 0.18f, 0.12f}, {2.28f, 2.4f, 2.25f}, W::single(head), {}, 20, 28,
                [&](vec3 p) { return !(p.z < -0.6f && p.y < 13.9f && std::fabs(p.x) < 1.75f) && p.y > 11.2f; });
    for (int i = -3; i <= 3; ++i) {
        float x = i * 0.5f;
        b.ellipsoid(m.hair, {x, 14.05f - std::fabs(x) * 0.12f, -1.95f + std::fabs(x) * 0.22f}, {0.36f, 0.75f, 0.3f},
                    W::single(head), quat_from_axis_angle({0, 0, 1}, -x * 0.12f), 8, 10);
    }
    for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string s = side == 0 ? "左" : "右";
        int tail = id(b, s + "髪");
        // Side locks framing the face.
        b.ellipsoid(m.hair, {1.8f * sign, 12.3f, -0.9f}, {0.35f, 1.3f, 0.35f}, W::single(head), {}, 8, 10);
        if (look.drill_tails) {
            // Spiral drills hanging from the tail roots.
            for (int k = 0; k < 7; ++k) {
                float t = k / 6.0f;
                float y = 13.3f - t * look.hair_length;
                float r = 1.05f - t * 0.55f;
                vec3 c{(2.35f + 0.25f * std::sin(t * 3)) * sign, y, 0.55f};
                b.ellipsoid(m.hair, c, {r, 0.7f, r}, W::chain(hair_chain(b, side), tails.root[side], tails.end[side]),
                            {}, 8, 12);
            }
        } else {
            // A bob: fuller sides and a short braid.
            b.ellipsoid(m.hair, {1.5f * sign, 12.0f, 0.5f}, {0.9f, 1.6f, 1.3f},
                        W::along(head, tail, {1.7f * sign, 13.6f, 0.5f}, {1.5f * sign, 11.0f, 0.5f}, 1.0f), {}, 10, 12);
            for (int k = 0; k < 4; ++k)
                b.ellipsoid(m.hair, {1.9f * sign, 11.2f - k * 0.7f, 0.3f}, {0.35f, 0.45f, 0.35f},
                            W::chain(hair_chain(b, side), tails.root[side], tails.end[side]), {}, 6, 8);
        }
        // A ribbon at each tail root.
        b.ellipsoid(m.ribbon, {1.95f * sign, 14.35f, 0.55f}, {0.55f, 0.35f, 0.2f}, W::single(head),
                    quat_from_axis_angle({0, 0, 1}, 0.4f * sign), 6, 10);
    }
}

// Neck, body and dress.
void add_body_and_dress(builder& b, const figure_materials& m) {
    using W = builder;
    int upper = id(b, bones::upper), upper2 = id(b, bones::upper2), lower = id(b, bones::lower);
    b.capsule(m.skin, {0, 10.6f, 0}, {0, 11.6f, 0}, 0.42f, 0.4f,
              W::along(upper2, id(b, bones::neck), {0, 10.6f, 0}, {0, 11.6f, 0}, 0.4f));
    b.ellipsoid(m.trim, {0, 10.55f, -0.05f}, {0.95f, 0.25f, 0.75f}, W::single(upper2), {}, 8, 16);  // collar
    b.capsule(m.dress, {0, 7.7f, 0}, {0, 10.2f, 0}, 0.95f, 1.05f,
              W::along(upper, upper2, {0, 8.4f, 0}, {0, 9.6f, 0}, 1.0f), 10, 20);
    b.ellipsoid(m.ribbon, {0, 10.0f, -0.95f}, {0.4f, 0.25f, 0.12f}, W::single(upper2), {}, 6, 10);  // chest bow
    // The skirt: a flared cone from the waist, with a frill at the hem.
    b.ellipsoid(m.dress, {0, 7.85f, 0}, {1.12f, 0.35f, 0.95f}, W::single(lower), {}, 6, 20);  // waist
    b.tube(m.dress, {0, 7.9f, 0}, {0, 4.8f, 0}, 1.05f, 2.35f, skirt_weights(b), 8, 32);
    b.tube(m.trim, {0, 4.85f, 0}, {0, 4.45f, 0}, 2.33f, 2.5f, skirt_weights(b), 2, 32);
    b.ellipsoid(m.ribbon, {0, 7.95f, -1.02f}, {0.35f, 0.2f, 0.1f}, W::single(lower), {}, 6, 8);  // waist bow
}

// Arms: puffed sleeves, skin, hands.
void add_arms(builder& b, const figure_materials& m) {
    using W = builder;
    for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string s = side == 0 ? "左" : "右";
        vec3 shoulder{1.15f * sign, 10.35f, 0}, elbow{2.15f * sign, 8.75f, 0.05f}, wrist{2.8f * sign, 7.25f, -0.1f};
        b.ellipsoid(m.trim, shoulder + vec3{0.15f * sign, -0.2f, 0}, {0.62f, 0.55f, 0.6f}, W::single(id(b, s + "腕")),
                    {}, 8, 12);
        b.capsule(m.skin, shoulder, elbow, 0.32f, 0.27f,
                  W::along(id(b, s + "肩"), id(b, s + "腕"), shoulder, elbow, 0.2f));
        b.capsule(m.skin, elbow, wrist, 0.27f, 0.22f,
                  W::along(id(b, s + "腕"), id(b, s + "ひじ"), elbow, wrist, 0.25f));
        b.ellipsoid(m.skin, wrist + vec3{0.12f * sign, -0.38f, -0.05f}, {0.24f, 0.38f, 0.14f},
                    W::single(id(b, s + "手首")), {}, 8, 10);
        b.ellipsoid(m.trim, wrist + vec3{0, 0.1f, 0}, {0.3f, 0.12f, 0.3f}, W::single(id(b, s + "ひじ")), {}, 4,
                    10);  // cuff
    }
}

// Legs: stockings and shoes.
void add_legs(builder& b, const figure_materials& m) {
    using W = builder;
    for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        std::string s = side == 0 ? "左" : "右";
        vec3 hip{0.62f * sign, 7.0f, 0}, knee{0.62f * sign, 3.9f, -0.05f}, ankle{0.62f * sign, 0.75f, 0.05f};
        b.capsule(m.stockings, hip, knee, 0.5f, 0.36f, W::along(id(b, bones::lower), id(b, s + "足"), hip, knee, 0.2f));
        b.capsule(m.stockings, knee, ankle, 0.36f, 0.26f,
                  W::along(id(b, s + "足"), id(b, s + "ひざ"), knee, ankle, 0.2f));
        b.ellipsoid(m.shoes, {0.62f * sign, 0.38f, -0.35f}, {0.36f, 0.38f, 0.75f}, W::single(id(b, s + "足首")), {}, 8,
                    12);
    }
}

// Offsets that close a part toward the horizontal line through its centre,
// keeping the given fraction of its height.
vec3 toward_line(vec3 centre, float keep, vec3 p) { return vec3{0, (centre.y - p.y) * (1 - keep), 0}; }

// Eye morphs (panel 2), each moving both eyes about their own centres.
void add_eye_morphs(builder& b, const face_parts& face) {
    auto both_eyes = [&](const std::string& name, const std::string& en, auto&& f) {
        b.morph_vertices(name, en, 2, face.eyes,
                         [&](vec3 p) { return f(p.x > 0 ? face.eye_centre[0] : face.eye_centre[1], p); });
    };
    both_eyes("まばたき", "blink", [&](vec3 c, vec3 p) { return toward_line(c, 0.08f, p); });
    both_eyes("笑い", "smile", [&](vec3 c, vec3 p) {
        vec3 o = toward_line(c, 0.3f, p);
        o.y += 0.12f * (1 - std::min(1.0f, std::fabs(p.x - c.x) / 0.45f));  // an arch
        return o;
    });
    both_eyes("びっくり", "surprised", [&](vec3 c, vec3 p) { return (p - c) * 0.25f; });
    both_eyes("じと目", "half-closed", [&](vec3 c, vec3 p) {
        return p.y > c.y ? vec3{0, (c.y - p.y) * 0.6f, 0} : vec3{};
    });
}

// Brow morphs (panel 1): the inner ends move most.
void add_brow_morphs(builder& b, const face_parts& face) {
    part_list brows = face.brows[0];
    brows.insert(brows.end(), face.brows[1].begin(), face.brows[1].end());
    b.morph_vertices("怒り", "angry", 1, brows, [](vec3 p) {
        float inner = 1 - std::min(1.0f, std::fabs(p.x) / 1.2f);
        return vec3{0, -0.25f * inner, 0};
    });
    b.morph_vertices("困る", "troubled", 1, brows, [](vec3 p) {
        float inner = 1 - std::min(1.0f, std::fabs(p.x) / 1.2f);
        return vec3{0, 0.22f * inner, 0};
    });
}

// Mouth morphs (panel 3): the vowels by stretching the mouth, and its corners.
void add_mouth_morphs(builder& b, const face_parts& face) {
    vec3 centre = face.mouth_centre;
    auto mouth_shape = [&](const char* name, const char* en, float sx, float sy) {
        b.morph_vertices(name, en, 3, face.mouth, [=](vec3 p) {
            vec3 d = p - centre;
            return vec3{d.x * (sx - 1), d.y * (sy - 1) - (sy - 1) * 0.03f, 0};
        });
    };
    mouth_shape("あ", "a", 1.25f, 4.5f);
    mouth_shape("い", "i", 1.6f, 1.6f);
    mouth_shape("う", "u", 0.55f, 2.6f);
    mouth_shape("え", "e", 1.35f, 2.8f);
    mouth_shape("お", "o", 0.95f, 3.8f);
    b.morph_vertices("にっこり", "grin", 3, face.mouth, [&](vec3 p) {
        float d = std::fabs(p.x - centre.x);
        return vec3{0, d * d * 0.9f, 0};  // corners up
    });
    b.morph_vertices("への字", "frown", 3, face.mouth, [&](vec3 p) {
        float d = std::fabs(p.x - centre.x);
        return vec3{0, -d * d * 0.9f, 0};
    });
}

// Group morphs that motions use for whole expressions.
void add_expressions(builder& b) {
    auto group = [&](const char* name, const char* en, std::vector<std::pair<const char*, float>> parts) {
        modelkit::morph mo;
        mo.name = name;
        mo.name_en = en;
        mo.panel = 4;
        mo.kind = morph_kind::group;
        for (auto& [part, ratio] : parts) mo.group.push_back({b.m.find_morph(part), ratio});
        b.m.morphs.push_back(mo);
    };
    group("笑顔", "happy", {{"笑い", 1.0f}, {"にっこり", 1.0f}});
    group("悲しい", "sad", {{"困る", 1.0f}, {"への字", 0.7f}, {"じと目", 0.3f}});
    group("ぷんすか", "cross", {{"怒り", 1.0f}, {"への字", 0.8f}});
}

// Display frames for editors.
void add_display_frames(builder& b) {
    display_frame root_frame;
    root_frame.name = "Root";
    root_frame.name_en = "Root";
    root_frame.special = true;
    root_frame.elements = {{false, id(b, bones::root)}};
    display_frame face;
    face.name = "表情";
    face.name_en = "Exp";
    face.special = true;
    for (std::size_t i = 0; i < b.m.morphs.size(); ++i) face.elements.push_back({true, static_cast<std::int32_t>(i)});
    display_frame body;
    body.name = "体";
    body.name_en = "Body";
    for (std::size_t i = 1; i < b.m.bones.size(); ++i) body.elements.push_back({false, static_cast<std::int32_t>(i)});
    b.m.frames = {root_frame, face, body};
}

}  // namespace

model_data build(const style& look) {
    builder b;
    add_information(b, look);
    add_skeleton(b);
    hair_tails tails = add_hanging_bones(b, look);
    figure_materials materials = add_materials(b, look);
    face_parts face = add_head_and_face(b, materials);
    add_hair(b, look, materials, tails);
    add_body_and_dress(b, materials);
    add_arms(b, materials);
    add_legs(b, materials);
    add_eye_morphs(b, face);
    add_brow_morphs(b, face);
    add_mouth_morphs(b, face);
    add_expressions(b);
    add_display_frames(b);
    add_physics(b);
    b.finish();
    return b.m;
}

style corvelle_style() {
    return {"コルヴェル",
            "Corvelle",
            "高飛車なお嬢さま。",
            {1.0f, 0.88f, 0.8f},
            {0.98f, 0.82f, 0.38f},
            {0.7f, 0.5f, 0.2f},
            {0.25f, 0.45f, 0.9f},
            {0.62f, 0.08f, 0.16f},
            {1.0f, 0.97f, 0.92f},
            {0.97f, 0.97f, 1.0f},
            {0.3f, 0.12f, 0.1f},
            {0.15f, 0.1f, 0.2f},
            true,
            5.5f};
}

style maple_style() {
    return {"メイプル",
            "Maple",
            "A cheerful girl from the countryside.",
            {1.0f, 0.86f, 0.76f},
            {0.72f, 0.32f, 0.14f},
            {0.45f, 0.2f, 0.1f},
            {0.3f, 0.6f, 0.3f},
            {0.2f, 0.45f, 0.3f},
            {0.98f, 0.96f, 0.86f},
            {0.35f, 0.3f, 0.3f},
            {0.45f, 0.28f, 0.15f},
            {0.9f, 0.75f, 0.2f},
            false,
            3.0f};
}

}  // namespace figure
