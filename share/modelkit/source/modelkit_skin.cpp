#include "modelkit_skin.h"

#include <algorithm>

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

mat4 blend_matrices(const mat4* m, const float* w, int n) {
    mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int i = 0; i < n; ++i) s += m[i].m[c][row] * w[i];
            r.m[c][row] = s;
        }
    return r;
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

}  // namespace

void skin_model(const model_pose& pose, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    const std::size_t n = model.vertices.size();
    mesh.positions.resize(n);
    mesh.normals.resize(n);
    mesh.uvs.resize(n);

    // Rest positions and UVs with vertex and UV morphs.
    for (int k = 0; k < 4; ++k) mesh.extra_uvs[k].resize(k < model.extra_uv_count ? n : 0);
    for (std::size_t i = 0; i < n; ++i) {
        mesh.positions[i] = model.vertices[i].position;
        mesh.uvs[i] = model.vertices[i].uv;
        for (int k = 0; k < model.extra_uv_count; ++k) mesh.extra_uvs[k][i] = model.vertices[i].extra_uv[k];
    }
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

    std::vector<mat4> skin(model.bones.size());
    for (std::size_t b = 0; b < skin.size(); ++b) skin[b] = pose.skin_matrix(static_cast<int>(b));
    auto matrix = [&](std::int32_t bone) -> const mat4& {
        static const mat4 identity;
        return bone >= 0 ? skin[static_cast<std::size_t>(bone)] : identity;
    };

    for (std::size_t i = 0; i < n; ++i) {
        const vertex& v = model.vertices[i];
        vec3 p = mesh.positions[i];
        switch (v.weighting) {
        case weight_type::bdef1: {
            const mat4& m = matrix(v.bones[0]);
            mesh.positions[i] = transform_point(m, p);
            mesh.normals[i] = normalize(transform_vector(m, v.normal));
            break;
        }
        case weight_type::bdef2:
        case weight_type::bdef4: {
            int count = v.weighting == weight_type::bdef2 ? 2 : 4;
            mat4 ms[4];
            float ws[4];
            float sum = 0;
            for (int j = 0; j < count; ++j) {
                ms[j] = matrix(v.bones[j]);
                ws[j] = v.weights[j];
                sum += ws[j];
            }
            if (sum > 0)
                for (int j = 0; j < count; ++j) ws[j] /= sum;
            mat4 m = blend_matrices(ms, ws, count);
            mesh.positions[i] = transform_point(m, p);
            mesh.normals[i] = normalize(transform_vector(m, v.normal));
            break;
        }
        case weight_type::sdef: {
            // Spherical deform: rotate about the centre C by the slerped bone
            // rotation, and move C by the blended bone transforms of the
            // weight-corrected R0/R1 points, so bends keep their volume.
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
            mesh.positions[i] = rotate(q, p - v.sdef_c) + centre;
            mesh.normals[i] = normalize(rotate(q, v.normal));
            break;
        }
        case weight_type::qdef: {
            dual_quat acc{{0, 0, 0, 0}, {0, 0, 0, 0}};
            quat first = rotation_of(matrix(v.bones[0]));
            for (int j = 0; j < 4; ++j) {
                if (v.weights[j] == 0) continue;
                dual_quat d = dual_of(matrix(v.bones[j]));
                float w = v.weights[j] * (dot(first, d.real) < 0 ? -1.0f : 1.0f);
                acc.real = {acc.real.x + d.real.x * w, acc.real.y + d.real.y * w, acc.real.z + d.real.z * w,
                            acc.real.w + d.real.w * w};
                acc.dual = {acc.dual.x + d.dual.x * w, acc.dual.y + d.dual.y * w, acc.dual.z + d.dual.z * w,
                            acc.dual.w + d.dual.w * w};
            }
            float len = std::sqrt(dot(acc.real, acc.real));
            if (len < 1e-8f) {
                mesh.positions[i] = p;
                mesh.normals[i] = v.normal;
                break;
            }
            quat r{acc.real.x / len, acc.real.y / len, acc.real.z / len, acc.real.w / len};
            quat d{acc.dual.x / len, acc.dual.y / len, acc.dual.z / len, acc.dual.w / len};
            quat t = d * conjugate(r);
            mesh.positions[i] = rotate(r, p) + vec3{t.x, t.y, t.z} * 2.0f;
            mesh.normals[i] = normalize(rotate(r, v.normal));
            break;
        }
        }
    }
    apply_material_morphs(pose, mesh);
}

}  // namespace modelkit
