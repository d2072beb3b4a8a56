#include "modelkit_skin.h"

#include <algorithm>
#include <cmath>

#include "modelkit_simd.h"

namespace modelkit {

namespace {

// Dual quaternion of a rigid transform, for QDEF blending.
struct dual_quat {
    quat real, dual;
};

dual_quat dual_of(const mat4& m) {
    quat r = rotation_of(m);
    vec3 t = translation_of(m);
    quat tq{t.x, t.y, t.z, 0};
    quat d = tq * r;
    return {r, {d.x * 0.5f, d.y * 0.5f, d.z * 0.5f, d.w * 0.5f}};
}

void apply_material_morphs(const model_pose& pose, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    mesh.materials.resize(model.materials.size());
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        const material& m = model.materials[i];
        mesh.materials[i] = {m.diffuse, m.specular, m.specular_power, m.ambient, m.edge_color, m.edge_size};
    }
    const auto& weights = pose.effective_morph_weights();
    // Multiplications first, then additions, as authors expect the two to combine.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < model.morphs.size(); ++k) {
            float w = weights[k];
            if (w == 0.0f || model.morphs[k].kind != morph_kind::material) continue;
            for (const auto& o : model.morphs[k].materials) {
                if (o.operation != pass) continue;
                std::size_t first = o.material < 0 ? 0 : static_cast<std::size_t>(o.material);
                std::size_t last = o.material < 0 ? mesh.materials.size() : first + 1;
                for (std::size_t i = first; i < last; ++i) {
                    material_values& v = mesh.materials[i];
                    if (pass == 0) {
                        auto mul4 = [w](vec4 a, vec4 f) {
                            return vec4{a.x * (1 + (f.x - 1) * w), a.y * (1 + (f.y - 1) * w), a.z * (1 + (f.z - 1) * w),
                                        a.w * (1 + (f.w - 1) * w)};
                        };
                        auto mul3 = [w](vec3 a, vec3 f) {
                            return vec3{a.x * (1 + (f.x - 1) * w), a.y * (1 + (f.y - 1) * w), a.z * (1 + (f.z - 1) * w)};
                        };
                        v.diffuse = mul4(v.diffuse, o.diffuse);
                        v.specular = mul3(v.specular, o.specular);
                        v.specular_power *= 1 + (o.specular_power - 1) * w;
                        v.ambient = mul3(v.ambient, o.ambient);
                        v.edge_color = mul4(v.edge_color, o.edge_color);
                        v.edge_size *= 1 + (o.edge_size - 1) * w;
                        v.texture_factor = mul4(v.texture_factor, o.texture_factor);
                        v.sphere_factor = mul4(v.sphere_factor, o.sphere_factor);
                        v.toon_factor = mul4(v.toon_factor, o.toon_factor);
                    } else {
                        v.diffuse = v.diffuse + o.diffuse * w;
                        v.specular += o.specular * w;
                        v.specular_power += o.specular_power * w;
                        v.ambient += o.ambient * w;
                        v.edge_color = v.edge_color + o.edge_color * w;
                        v.edge_size += o.edge_size * w;
                        v.texture_factor = v.texture_factor + o.texture_factor * w;
                        v.sphere_factor = v.sphere_factor + o.sphere_factor * w;
                        v.toon_factor = v.toon_factor + o.toon_factor * w;
                    }
                }
            }
        }
    }
}

// A bone's skinning transform as three rows of four: what the vertex loop
// multiplies by, small enough to blend and apply inline.
struct affine {
    float r[3][4];
};

affine affine_of(const mat4& m) {
    affine a;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) a.r[row][c] = m.m[c][row];
    return a;
}

inline void blend_into(affine& out, const affine& a, float wa, const affine& b, float wb) {
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) out.r[row][c] = a.r[row][c] * wa + b.r[row][c] * wb;
}

inline void add_scaled(affine& out, const affine& a, float w) {
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) out.r[row][c] += a.r[row][c] * w;
}

inline void apply(const affine& m, vec3 p, vec3 n, vec3& position, vec3& normal) {
    position = {m.r[0][0] * p.x + m.r[0][1] * p.y + m.r[0][2] * p.z + m.r[0][3],
                m.r[1][0] * p.x + m.r[1][1] * p.y + m.r[1][2] * p.z + m.r[1][3],
                m.r[2][0] * p.x + m.r[2][1] * p.y + m.r[2][2] * p.z + m.r[2][3]};
    vec3 t{m.r[0][0] * n.x + m.r[0][1] * n.y + m.r[0][2] * n.z, m.r[1][0] * n.x + m.r[1][1] * n.y + m.r[1][2] * n.z,
           m.r[2][0] * n.x + m.r[2][1] * n.y + m.r[2][2] * n.z};
    float length_squared = t.x * t.x + t.y * t.y + t.z * t.z;
    float scale = length_squared > 1e-24f ? 1.0f / std::sqrt(length_squared) : 0.0f;
    normal = {t.x * scale, t.y * scale, t.z * scale};
}

#if MODELKIT_SSE2
// The same transform as four columns (x, y, z and the translation), each a
// register holding the three rows: blending and applying take a few vector
// operations, done in the order the scalar code above uses so the results match.
struct affine_columns {
    __m128 c[4];
};

affine_columns columns_of(const affine& a) {
    affine_columns m;
    for (int c = 0; c < 4; ++c) m.c[c] = _mm_setr_ps(a.r[0][c], a.r[1][c], a.r[2][c], 0.0f);
    return m;
}

inline void blend_into(affine_columns& out, const affine_columns& a, float wa, const affine_columns& b, float wb) {
    __m128 va = _mm_set1_ps(wa), vb = _mm_set1_ps(wb);
    for (int c = 0; c < 4; ++c) out.c[c] = _mm_add_ps(_mm_mul_ps(a.c[c], va), _mm_mul_ps(b.c[c], vb));
}

inline void add_scaled(affine_columns& out, const affine_columns& a, float w) {
    __m128 vw = _mm_set1_ps(w);
    for (int c = 0; c < 4; ++c) out.c[c] = _mm_add_ps(out.c[c], _mm_mul_ps(a.c[c], vw));
}

inline void store3(vec3& out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

inline void apply(const affine_columns& m, vec3 p, vec3 n, vec3& position, vec3& normal) {
    __m128 pos = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c[0], _mm_set1_ps(p.x)), _mm_mul_ps(m.c[1], _mm_set1_ps(p.y))),
                                       _mm_mul_ps(m.c[2], _mm_set1_ps(p.z))),
                            m.c[3]);
    __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c[0], _mm_set1_ps(n.x)), _mm_mul_ps(m.c[1], _mm_set1_ps(n.y))),
                          _mm_mul_ps(m.c[2], _mm_set1_ps(n.z)));
    __m128 sq = _mm_mul_ps(t, t);
    __m128 length_squared = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_movehl_ps(sq, sq));
    // 1 / sqrt from the estimate and one Newton step (about 2e-7 off): its
    // short latency matters more than the last bit of a unit normal.
    __m128 estimate = _mm_rsqrt_ss(length_squared);
    __m128 scale = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), estimate),
                              _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(_mm_mul_ss(length_squared, estimate), estimate)));
    scale = _mm_and_ps(scale, _mm_cmpgt_ss(length_squared, _mm_set_ss(1e-24f)));
    store3(position, pos);
    store3(normal, _mm_mul_ps(t, _mm_shuffle_ps(scale, scale, 0)));
}
#endif

// Packs what skinning reads of each vertex; bone numbers out of range (and
// -1, no bone) become the identity placed after the model's bones.
void make_source(const model_data& model, skin_source& source) {
    const std::size_t n = model.vertices.size();
    const std::int32_t none = static_cast<std::int32_t>(model.bones.size());
    source.model = &model;
    source.vertices = model.vertices.data();
    source.vertex_count = n;
    source.positions.resize(n);
    source.normals.resize(n);
    source.uvs.resize(n);
    source.blend.resize(n);
    source.kind.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const vertex& v = model.vertices[i];
        source.positions[i] = v.position;
        source.normals[i] = v.normal;
        source.uvs[i] = v.uv;
        source.kind[i] = static_cast<std::uint8_t>(v.weighting);
        skin_source::weights& w = source.blend[i];
        int count = v.weighting == weight_type::bdef1 ? 1 : v.weighting == weight_type::bdef2 ? 2 : 4;
        float sum = 0;
        for (int j = 0; j < 4; ++j) {
            bool used = j < count;
            w.bones[j] = used && v.bones[j] >= 0 && v.bones[j] < none ? v.bones[j] : none;
            w.weights[j] = used ? v.weights[j] : 0.0f;
            sum += w.weights[j];
        }
        if (v.weighting == weight_type::bdef1) w.weights[0] = 1;
        else if (sum > 0)
            for (float& x : w.weights) x /= sum;
    }
}

}  // namespace

void skin_model(const model_pose& pose, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    const std::size_t n = model.vertices.size();
    skin_source& source = mesh.source;
    if (source.model != &model || source.vertices != model.vertices.data() || source.vertex_count != n)
        make_source(model, source);
    mesh.positions.resize(n);
    mesh.normals.resize(n);
    mesh.uvs.resize(n);

    // Rest positions and UVs with vertex and UV morphs.
    std::copy(source.positions.begin(), source.positions.end(), mesh.positions.begin());
    std::copy(source.uvs.begin(), source.uvs.end(), mesh.uvs.begin());
    for (int k = 0; k < 4; ++k) mesh.extra_uvs[k].resize(k < model.extra_uv_count ? n : 0);
    for (int k = 0; k < model.extra_uv_count && k < 4; ++k)
        for (std::size_t i = 0; i < n; ++i) mesh.extra_uvs[k][i] = model.vertices[i].extra_uv[k];
    const auto& weights = pose.effective_morph_weights();
    for (std::size_t k = 0; k < model.morphs.size(); ++k) {
        float w = weights[k];
        if (w == 0.0f) continue;
        const morph& m = model.morphs[k];
        if (m.kind == morph_kind::vertex) {
            for (const auto& o : m.vertices) mesh.positions[static_cast<std::size_t>(o.vertex)] += o.offset * w;
        } else if (m.kind == morph_kind::uv) {
            for (const auto& o : m.uvs) {
                vec2& uv = mesh.uvs[static_cast<std::size_t>(o.vertex)];
                uv.x += o.offset.x * w;
                uv.y += o.offset.y * w;
            }
        } else if (m.kind >= morph_kind::extra_uv1 && m.kind <= morph_kind::extra_uv4) {
            auto& extra = mesh.extra_uvs[static_cast<int>(m.kind) - static_cast<int>(morph_kind::extra_uv1)];
            if (extra.empty()) continue;  // a morph on an additional UV the model does not have
            for (const auto& o : m.uvs) extra[static_cast<std::size_t>(o.vertex)] = extra[static_cast<std::size_t>(o.vertex)] + o.offset * w;
        }
    }

    // The bones' transforms, and the identity for "no bone" after them.
    std::vector<mat4> skin(model.bones.size() + 1);
    for (std::size_t b = 0; b < model.bones.size(); ++b) skin[b] = pose.skin_matrix(static_cast<int>(b));
#if MODELKIT_SSE2
    std::vector<affine_columns> rows(skin.size());
    for (std::size_t b = 0; b < skin.size(); ++b) rows[b] = columns_of(affine_of(skin[b]));
    using bone_transform = affine_columns;
#else
    std::vector<affine> rows(skin.size());
    for (std::size_t b = 0; b < skin.size(); ++b) rows[b] = affine_of(skin[b]);
    using bone_transform = affine;
#endif
    auto matrix = [&](std::int32_t bone) -> const mat4& {
        return bone >= 0 && static_cast<std::size_t>(bone) < model.bones.size() ? skin[static_cast<std::size_t>(bone)]
                                                                               : skin.back();
    };

    vec3* positions = mesh.positions.data();
    vec3* normals = mesh.normals.data();
    const vec3* rest_normals = source.normals.data();
    const skin_source::weights* blend = source.blend.data();
    const std::uint8_t* kind = source.kind.data();
    const bone_transform* bone_rows = rows.data();
    for (std::size_t i = 0; i < n; ++i) {
        const skin_source::weights& w = blend[i];
#if MODELKIT_SSE2
        if (kind[i] <= static_cast<std::uint8_t>(weight_type::bdef4)) {
            // One path for BDEF1, 2 and 4: unused bones are the identity with
            // weight 0, which adds exactly nothing, and the loop never mispredicts.
            bone_transform m;
            blend_into(m, bone_rows[w.bones[0]], w.weights[0], bone_rows[w.bones[1]], w.weights[1]);
            add_scaled(m, bone_rows[w.bones[2]], w.weights[2]);
            add_scaled(m, bone_rows[w.bones[3]], w.weights[3]);
            apply(m, positions[i], rest_normals[i], positions[i], normals[i]);
            continue;
        }
#endif
        switch (static_cast<weight_type>(kind[i])) {
        case weight_type::bdef1:
            apply(bone_rows[w.bones[0]], positions[i], rest_normals[i], positions[i], normals[i]);
            break;
        case weight_type::bdef2: {
            bone_transform m;
            blend_into(m, bone_rows[w.bones[0]], w.weights[0], bone_rows[w.bones[1]], w.weights[1]);
            apply(m, positions[i], rest_normals[i], positions[i], normals[i]);
            break;
        }
        case weight_type::bdef4: {
            bone_transform m;
            blend_into(m, bone_rows[w.bones[0]], w.weights[0], bone_rows[w.bones[1]], w.weights[1]);
            add_scaled(m, bone_rows[w.bones[2]], w.weights[2]);
            add_scaled(m, bone_rows[w.bones[3]], w.weights[3]);
            apply(m, positions[i], rest_normals[i], positions[i], normals[i]);
            break;
        }
        case weight_type::sdef: {
            // Spherical deform: rotate about the centre C by the slerped bone
            // rotation, and move C by the blended bone transforms of the
            // weight-corrected R0/R1 points, so bends keep their volume.
            const vertex& v = model.vertices[i];
            vec3 p = positions[i];
            const mat4& m0 = matrix(v.bones[0]);
            const mat4& m1 = matrix(v.bones[1]);
            float w0 = v.weights[0], w1 = 1 - w0;
            vec3 rw = v.sdef_r0 * w0 + v.sdef_r1 * w1;
            vec3 r0 = v.sdef_c + v.sdef_r0 - rw;
            vec3 r1 = v.sdef_c + v.sdef_r1 - rw;
            vec3 cr0 = (v.sdef_c + r0) * 0.5f;
            vec3 cr1 = (v.sdef_c + r1) * 0.5f;
            quat q = slerp(rotation_of(m0), rotation_of(m1), w1);
            vec3 centre = transform_point(m0, cr0) * w0 + transform_point(m1, cr1) * w1;
            positions[i] = rotate(q, p - v.sdef_c) + centre;
            normals[i] = normalize(rotate(q, v.normal));
            break;
        }
        case weight_type::qdef: {
            const vertex& v = model.vertices[i];
            vec3 p = positions[i];
            dual_quat acc{{0, 0, 0, 0}, {0, 0, 0, 0}};
            quat first = rotation_of(matrix(v.bones[0]));
            for (int j = 0; j < 4; ++j) {
                if (v.weights[j] == 0) continue;
                dual_quat d = dual_of(matrix(v.bones[j]));
                float wj = v.weights[j] * (dot(first, d.real) < 0 ? -1.0f : 1.0f);
                acc.real = {acc.real.x + d.real.x * wj, acc.real.y + d.real.y * wj, acc.real.z + d.real.z * wj,
                            acc.real.w + d.real.w * wj};
                acc.dual = {acc.dual.x + d.dual.x * wj, acc.dual.y + d.dual.y * wj, acc.dual.z + d.dual.z * wj,
                            acc.dual.w + d.dual.w * wj};
            }
            float len = std::sqrt(dot(acc.real, acc.real));
            if (len < 1e-8f) {
                positions[i] = p;
                normals[i] = v.normal;
                break;
            }
            quat r{acc.real.x / len, acc.real.y / len, acc.real.z / len, acc.real.w / len};
            quat d{acc.dual.x / len, acc.dual.y / len, acc.dual.z / len, acc.dual.w / len};
            quat t = d * conjugate(r);
            positions[i] = rotate(r, p) + vec3{t.x, t.y, t.z} * 2.0f;
            normals[i] = normalize(rotate(r, v.normal));
            break;
        }
        }
    }
    apply_material_morphs(pose, mesh);
}

}  // namespace modelkit
