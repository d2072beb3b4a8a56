/*
 * Poses a model's mesh for one frame into a skinned_mesh. skin_model rebuilds the per-model cache
 * in mesh.source only when the model, its vertex storage or its vertex count changed. It then adds
 * vertex morphs to the rest positions, copies and morphs the UVs, and builds the bone matrices
 * plus one appended entry for vertices without a valid bone. Every vertex is blended linearly, and
 * SDEF and QDEF vertices are then done again over that result. Material morphs run last and are
 * independent of the geometry; mesh.work and mesh.source carry buffers from frame to frame.
 */
#include "modelkit_skin.h"

#include <algorithm>
#include <cmath>

#include "modelkit_simd.h"

namespace modelkit {

namespace {

// Dual quaternion of a rigid transform, for QDEF blending.
struct dual_quat {
    // real holds the rotation; dual holds half of the translation, as a pure quaternion, times
    // that rotation.
    quat real, dual;
};

// Encodes rotation r and translation t as (r, t·r/2); skin_qdef gets the translation back as twice
// dual times the conjugate of real.
dual_quat dual_of(const mat4& m) {
    quat r = rotation_of(m);
    vec3 t = translation_of(m);
    quat tq{t.x, t.y, t.z, 0};
    quat d = tq * r;
    return {r, {d.x * 0.5f, d.y * 0.5f, d.z * 0.5f, d.w * 0.5f}};
}

// A multiplying material morph at weight w: each value moves from itself
// towards itself times the factor.
void multiply_material(material_values& v, const material_offset& o, float w) {
    // Factor f at weight w scales by 1 + (f - 1)·w: weight 0 leaves a value as it is, weight 1
    // multiplies it by f, and f = 0.5 at w = 0.5 gives a·0.75.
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
}

// An adding material morph: each value gains its offset scaled by the weight.
void add_material(material_values& v, const material_offset& o, float w) {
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

void apply_material_morphs(const model_pose& pose, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    // The values start again from the model's materials every frame, so morph weights never build
    // up from one frame to the next.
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
                // Operation 0 multiplies in pass 0 and operation 1 adds in pass 1; an offset with
                // any other operation is applied in neither pass.
                if (o.operation != pass) continue;
                // A negative material number targets every material; a number past the end selects
                // nothing, because of the bound in the loop below.
                std::size_t first = o.material < 0 ? 0 : static_cast<std::size_t>(o.material);
                std::size_t last = o.material < 0 ? mesh.materials.size() : first + 1;
                for (std::size_t i = first; i < last && i < mesh.materials.size(); ++i) {
                    if (pass == 0) multiply_material(mesh.materials[i], o, w);
                    else add_material(mesh.materials[i], o, w);
                }
            }
        }
    }
}

// Keeps the top three entries of each of the four columns (first index as column) and zeroes the
// fourth lane, so each column loads as one aligned four-float register; the bottom row is dropped.
bone_columns columns_of(const mat4& m) {
    bone_columns a;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 3; ++row) a.c[c][row] = m.m[c][row];
        a.c[c][3] = 0.0f;
    }
    return a;
}

#if MODELKIT_SSE2
// The columns in registers, each holding the three rows: blending and
// applying take a few vector operations, in the order the plain code below
// uses so the results match.
struct columns {
    // One register per column, lanes 0–2 holding its three rows and lane 3 zero.
    __m128 c[4];
};

// Each column becomes a·wa + b·wb, with the weights already broadcast to all lanes.
inline columns blended(const bone_columns& a, __m128 wa, const bone_columns& b, __m128 wb) {
    columns out;
    for (int c = 0; c < 4; ++c)
        out.c[c] = _mm_add_ps(_mm_mul_ps(_mm_load_ps(a.c[c]), wa), _mm_mul_ps(_mm_load_ps(b.c[c]), wb));
    return out;
}

inline void add_scaled(columns& out, const bone_columns& a, __m128 w) {
    for (int c = 0; c < 4; ++c) out.c[c] = _mm_add_ps(out.c[c], _mm_mul_ps(_mm_load_ps(a.c[c]), w));
}

// Writes lanes 0 and 1, then lane 2, and never writes a fourth float past z.
inline void store3(vec3& out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

// p and n hold x, y, z in their first three lanes.
inline void apply(const columns& m, __m128 p, __m128 n, vec3& position, vec3& normal) {
    // Position = c0·x + c1·y + c2·z + c3, with each coordinate broadcast by its shuffle; the
    // fourth input lane is never read.
    __m128 pos = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c[0], _mm_shuffle_ps(p, p, 0x00)),
                                                  _mm_mul_ps(m.c[1], _mm_shuffle_ps(p, p, 0x55))),
                                       _mm_mul_ps(m.c[2], _mm_shuffle_ps(p, p, 0xAA))),
                            m.c[3]);
    // The normal takes the same columns without the translation column c3.
    __m128 t = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(m.c[0], _mm_shuffle_ps(n, n, 0x00)), _mm_mul_ps(m.c[1], _mm_shuffle_ps(n, n, 0x55))),
        _mm_mul_ps(m.c[2], _mm_shuffle_ps(n, n, 0xAA)));
    __m128 sq = _mm_mul_ps(t, t);
    // x² + y² + z² summed in lane 0: the shuffle brings y² down and movehl brings z² down.
    __m128 length_squared = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_movehl_ps(sq, sq));
    // 1 / sqrt from the estimate and one Newton step (about 2e-7 off): its
    // short latency matters more than the last bit of a unit normal.
    __m128 estimate = _mm_rsqrt_ss(length_squared);
    // One Newton step for 1/sqrt: e·(3 − l·e²)/2, where e is the estimate and l the length
    // squared.
    __m128 scale = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), estimate),
                              _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(_mm_mul_ss(length_squared, estimate), estimate)));
    // The compare mask zeroes the scale when the length squared is 1e-24 or less, so a degenerate
    // normal comes out as zero, as on the plain path.
    scale = _mm_and_ps(scale, _mm_cmpgt_ss(length_squared, _mm_set_ss(1e-24f)));
    store3(position, pos);
    // Broadcasts the scale from lane 0 to all lanes before scaling the normal.
    store3(normal, _mm_mul_ps(t, _mm_shuffle_ps(scale, scale, 0)));
}
#else
struct columns {
    float c[4][3];
};

inline columns blended(const bone_columns& a, float wa, const bone_columns& b, float wb) {
    columns out;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row) out.c[c][row] = a.c[c][row] * wa + b.c[c][row] * wb;
    return out;
}

inline void add_scaled(columns& out, const bone_columns& a, float w) {
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row) out.c[c][row] += a.c[c][row] * w;
}

inline void apply(const columns& m, vec3 p, vec3 n, vec3& position, vec3& normal) {
    float out[3], t[3];
    for (int row = 0; row < 3; ++row) {
        out[row] = m.c[0][row] * p.x + m.c[1][row] * p.y + m.c[2][row] * p.z + m.c[3][row];
        t[row] = m.c[0][row] * n.x + m.c[1][row] * n.y + m.c[2][row] * n.z;
    }
    position = {out[0], out[1], out[2]};
    float length_squared = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    // The same 1e-24 threshold as the vector path, so both paths give a zero normal for the same
    // inputs.
    float scale = length_squared > 1e-24f ? 1.0f / std::sqrt(length_squared) : 0.0f;
    normal = {t[0] * scale, t[1] * scale, t[2] * scale};
}
#endif

// Packs what skinning reads of each vertex; bone numbers out of range (and
// -1, no bone) become the identity placed after the model's bones.  The rest
// positions and normals carry one spare element, so that the vector loop may
// read four floats from the last vertex's three.
void make_source(const model_data& model, skin_source& source) {
    const std::size_t n = model.vertices.size();
    // bone_matrices places its extra entry at this index, one past the last bone.
    const std::int32_t none = static_cast<std::int32_t>(model.bones.size());
    source.model = &model;
    source.vertices = model.vertices.data();
    source.vertex_count = n;
    source.positions.assign(n + 1, vec3{});
    source.normals.assign(n + 1, vec3{});
    source.morphed.assign(n + 1, vec3{});
    source.uvs.resize(n);
    source.blend.resize(n);
    source.special.clear();
    // Cleared so that the next morph_uvs copies the rest UVs into the freshly rebuilt cache.
    source.uvs_are_rest = false;
    for (std::size_t i = 0; i < n; ++i) {
        const vertex& v = model.vertices[i];
        source.positions[i] = v.position;
        source.normals[i] = v.normal;
        source.uvs[i] = v.uv;
        if (v.weighting == weight_type::sdef || v.weighting == weight_type::qdef)
            source.special.push_back(static_cast<std::uint32_t>(i));
        skin_source::weights& w = source.blend[i];
        // SDEF and QDEF count as four bones here; their linear result is overwritten later.
        int count = v.weighting == weight_type::bdef1 ? 1 : v.weighting == weight_type::bdef2 ? 2 : 4;
        float sum = 0;
        for (int j = 0; j < 4; ++j) {
            bool used = j < count;
            // A bone number that is unused, negative or too large points at the appended entry:
            // BDEF2 with bones {3, -1} becomes {3, none}.
            w.bones[j] = used && v.bones[j] >= 0 && v.bones[j] < none ? v.bones[j] : none;
            w.weights[j] = used ? v.weights[j] : 0.0f;
            sum += w.weights[j];
        }
        // BDEF1 takes weight 1 whatever is stored; the others are normalised, so 0.3 and 0.3
        // become 0.5 and 0.5, and a zero sum leaves every weight at 0.
        if (v.weighting == weight_type::bdef1) w.weights[0] = 1;
        else if (sum > 0)
            for (float& x : w.weights) x /= sum;
    }
}

// True when any morph of the given kind has a nonzero weight this frame.
bool any_morph_of(const model_pose& pose, morph_kind kind) {
    const model_data& model = pose.data();
    const auto& weights = pose.effective_morph_weights();
    for (std::size_t k = 0; k < model.morphs.size(); ++k)
        if (weights[k] != 0.0f && model.morphs[k].kind == kind) return true;
    return false;
}

// The rest positions skinning starts from: the model's own, or a copy with
// the vertex morphs added when any is in play.
const vec3* rest_positions(const model_pose& pose, skin_source& source) {
    // With no vertex morph active, the rest positions are used as they are, with no copy.
    if (!any_morph_of(pose, morph_kind::vertex)) return source.positions.data();
    // The copy includes the spare element, so the vector loop's over-read stays inside morphed as
    // well.
    std::copy(source.positions.begin(), source.positions.end(), source.morphed.begin());
    const model_data& model = pose.data();
    const auto& weights = pose.effective_morph_weights();
    for (std::size_t k = 0; k < model.morphs.size(); ++k) {
        if (weights[k] == 0.0f || model.morphs[k].kind != morph_kind::vertex) continue;
        for (const auto& o : model.morphs[k].vertices)
            source.morphed[static_cast<std::size_t>(o.vertex)] += o.offset * weights[k];
    }
    return source.morphed.data();
}

// UVs and additional UVs with their morphs.  The UVs are copied again only
// when a UV morph moved them since the last copy.
void morph_uvs(const model_pose& pose, skin_source& source, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    const std::size_t n = source.vertex_count;
    bool uv_morphs = any_morph_of(pose, morph_kind::uv);
    // Recopy when the size differs, when a UV morph is active now, or when the last frame left
    // morphed UVs behind: a morph active in frame 1 and off in frame 2 copies in both frames, and
    // frame 3 skips the copy.
    if (mesh.uvs.size() != n || uv_morphs || !source.uvs_are_rest)
        mesh.uvs.assign(source.uvs.begin(), source.uvs.end());
    source.uvs_are_rest = !uv_morphs;
    // Only the model's additional UVs, up to four, keep n entries; the rest are emptied. These are
    // recopied from the vertices every frame.
    for (int k = 0; k < 4; ++k) mesh.extra_uvs[k].resize(k < model.extra_uv_count ? n : 0);
    for (int k = 0; k < model.extra_uv_count && k < 4; ++k)
        for (std::size_t i = 0; i < n; ++i) mesh.extra_uvs[k][i] = model.vertices[i].extra_uv[k];
    const auto& weights = pose.effective_morph_weights();
    for (std::size_t k = 0; k < model.morphs.size(); ++k) {
        float w = weights[k];
        if (w == 0.0f) continue;
        const morph& m = model.morphs[k];
        if (m.kind == morph_kind::uv) {
            for (const auto& o : m.uvs) {
                vec2& uv = mesh.uvs[static_cast<std::size_t>(o.vertex)];
                uv.x += o.offset.x * w;
                uv.y += o.offset.y * w;
            }
        } else if (m.kind >= morph_kind::extra_uv1 && m.kind <= morph_kind::extra_uv4) {
            // The morph kind selects the array: extra_uv3 gives index 2.
            auto& extra = mesh.extra_uvs[static_cast<int>(m.kind) - static_cast<int>(morph_kind::extra_uv1)];
            if (extra.empty()) continue;  // a morph on an additional UV the model does not have
            for (const auto& o : m.uvs)
                extra[static_cast<std::size_t>(o.vertex)] = extra[static_cast<std::size_t>(o.vertex)] + o.offset * w;
        }
    }
}

// The bones' skinning matrices, and the identity for "no bone" after them.
void bone_matrices(const model_pose& pose, skin_work& work) {
    const std::size_t bones = pose.data().bones.size();
    work.matrices.resize(bones + 1);
    // One entry per bone, taken from the pose; the entry at index bones is what out-of-range bone
    // numbers use.
    for (std::size_t b = 0; b < bones; ++b) work.matrices[b] = pose.skin_matrix(static_cast<int>(b));
    work.matrices[bones] = mat4{};
    // The column form feeds skin_linear, while SDEF and QDEF read the full matrices, so both are
    // kept for the same bones.
    work.columns.resize(bones + 1);
    for (std::size_t b = 0; b <= bones; ++b) work.columns[b] = columns_of(work.matrices[b]);
}

// BDEF1, 2 and 4 in one path: unused bones are the identity with weight 0,
// which adds exactly nothing, so the loop never branches.  SDEF and QDEF
// vertices go through it too and are done again afterwards.
void skin_linear(const std::vector<bone_columns>& bones, const skin_source& source, const vec3* rest,
                 skinned_mesh& mesh) {
    const bone_columns* bone = bones.data();
    const skin_source::weights* blend = source.blend.data();
    const vec3* rest_normals = source.normals.data();
    vec3* positions = mesh.positions.data();
    vec3* normals = mesh.normals.data();
    const std::size_t n = source.vertex_count;
    for (std::size_t i = 0; i < n; ++i) {
        const skin_source::weights& w = blend[i];
#if MODELKIT_SSE2
        // The four weights are loaded unaligned and broadcast one per lane by the shuffles.
        __m128 weights = _mm_loadu_ps(w.weights);
        columns m = blended(bone[w.bones[0]], _mm_shuffle_ps(weights, weights, 0x00), bone[w.bones[1]],
                            _mm_shuffle_ps(weights, weights, 0x55));
        add_scaled(m, bone[w.bones[2]], _mm_shuffle_ps(weights, weights, 0xAA));
        add_scaled(m, bone[w.bones[3]], _mm_shuffle_ps(weights, weights, 0xFF));
        // Each load reads four floats, the fourth from the next vertex or the spare element; apply
        // ignores that lane.
        apply(m, _mm_loadu_ps(&rest[i].x), _mm_loadu_ps(&rest_normals[i].x), positions[i], normals[i]);
#else
        columns m = blended(bone[w.bones[0]], w.weights[0], bone[w.bones[1]], w.weights[1]);
        add_scaled(m, bone[w.bones[2]], w.weights[2]);
        add_scaled(m, bone[w.bones[3]], w.weights[3]);
        apply(m, rest[i], rest_normals[i], positions[i], normals[i]);
#endif
    }
}

// Bone numbers from 0 to one below the last entry select their own matrix; negative or larger
// numbers take the last entry.
const mat4& matrix_of(const std::vector<mat4>& matrices, std::int32_t bone) {
    return bone >= 0 && static_cast<std::size_t>(bone) + 1 < matrices.size() ? matrices[static_cast<std::size_t>(bone)]
                                                                             : matrices.back();
}

// Spherical deform: rotate about the centre C by the slerped bone rotation,
// and move C by the blended bone transforms of the weight-corrected R0/R1
// points, so bends keep their volume.
void skin_sdef(const std::vector<mat4>& matrices, const vertex& v, vec3 p, vec3& position, vec3& normal) {
    const mat4& m0 = matrix_of(matrices, v.bones[0]);
    const mat4& m1 = matrix_of(matrices, v.bones[1]);
    // Only the first weight is read; the second bone always gets 1 − w0.
    float w0 = v.weights[0], w1 = 1 - w0;
    vec3 rw = v.sdef_r0 * w0 + v.sdef_r1 * w1;
    // R0 and R1 are shifted so that their weighted average lands on C, which keeps C fixed when
    // both bones stay still.
    vec3 r0 = v.sdef_c + v.sdef_r0 - rw;
    vec3 r1 = v.sdef_c + v.sdef_r1 - rw;
    vec3 cr0 = (v.sdef_c + r0) * 0.5f;
    vec3 cr1 = (v.sdef_c + r1) * 0.5f;
    // Slerp at w1: w0 = 1 gives bone 0's rotation and w0 = 0 gives bone 1's.
    quat q = slerp(rotation_of(m0), rotation_of(m1), w1);
    vec3 centre = transform_point(m0, cr0) * w0 + transform_point(m1, cr1) * w1;
    // The offset from C is rotated, then moved to the blended centre.
    position = rotate(q, p - v.sdef_c) + centre;
    normal = normalize(rotate(q, v.normal));
}

// Dual-quaternion blending of up to four bones.
void skin_qdef(const std::vector<mat4>& matrices, const vertex& v, vec3 p, vec3& position, vec3& normal) {
    dual_quat acc{{0, 0, 0, 0}, {0, 0, 0, 0}};
    // The first bone's rotation sets the reference hemisphere for the sign test below.
    quat first = rotation_of(matrix_of(matrices, v.bones[0]));
    for (int j = 0; j < 4; ++j) {
        if (v.weights[j] == 0) continue;
        dual_quat d = dual_of(matrix_of(matrices, v.bones[j]));
        // q and −q are the same rotation; flipping a weight whose dot product is negative keeps
        // such pairs from cancelling in the sum.
        float wj = v.weights[j] * (dot(first, d.real) < 0 ? -1.0f : 1.0f);
        acc.real = {acc.real.x + d.real.x * wj, acc.real.y + d.real.y * wj, acc.real.z + d.real.z * wj,
                    acc.real.w + d.real.w * wj};
        acc.dual = {acc.dual.x + d.dual.x * wj, acc.dual.y + d.dual.y * wj, acc.dual.z + d.dual.z * wj,
                    acc.dual.w + d.dual.w * wj};
    }
    float len = std::sqrt(dot(acc.real, acc.real));
    // The weights are zero or cancelled out, so the vertex keeps its rest position and rest
    // normal.
    if (len < 1e-8f) {
        position = p;
        normal = v.normal;
        return;
    }
    quat r{acc.real.x / len, acc.real.y / len, acc.real.z / len, acc.real.w / len};
    quat d{acc.dual.x / len, acc.dual.y / len, acc.dual.z / len, acc.dual.w / len};
    // Translation = 2·dual·conj(real), the inverse of dual_of; normalising both parts by the real
    // length keeps this ratio.
    quat t = d * conjugate(r);
    position = rotate(r, p) + vec3{t.x, t.y, t.z} * 2.0f;
    normal = normalize(rotate(r, v.normal));
}

// Overwrites the linear results of only the SDEF and QDEF vertices listed in source.special.
void skin_special(const std::vector<mat4>& matrices, const model_data& model, const skin_source& source,
                  const vec3* rest, skinned_mesh& mesh) {
    for (std::uint32_t i : source.special) {
        const vertex& v = model.vertices[i];
        if (v.weighting == weight_type::sdef) skin_sdef(matrices, v, rest[i], mesh.positions[i], mesh.normals[i]);
        else skin_qdef(matrices, v, rest[i], mesh.positions[i], mesh.normals[i]);
    }
}

}  // namespace

void skin_model(const model_pose& pose, skinned_mesh& mesh) {
    const model_data& model = pose.data();
    const std::size_t n = model.vertices.size();
    skin_source& source = mesh.source;
    // The cache is rebuilt on a different model object, a reallocated vertex array or a changed
    // count; otherwise the previous frame's cache is reused.
    if (source.model != &model || source.vertices != model.vertices.data() || source.vertex_count != n)
        make_source(model, source);
    mesh.positions.resize(n);
    mesh.normals.resize(n);
    // The rest positions must be ready before skin_linear; the pointer refers to source.positions
    // or source.morphed.
    const vec3* rest = rest_positions(pose, source);
    morph_uvs(pose, source, mesh);
    bone_matrices(pose, mesh.work);
    skin_linear(mesh.work.columns, source, rest, mesh);
    // Must follow skin_linear, because its results replace the linear ones for these vertices.
    skin_special(mesh.work.matrices, model, source, rest, mesh);
    apply_material_morphs(pose, mesh);
}

}  // namespace modelkit
