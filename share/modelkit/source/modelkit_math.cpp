/*
 * Implements the operations declared in modelkit_math.h on column-major matrices indexed
 * m[column][row]. A default mat4 is the identity, and translation sits in column 3. Quaternion and
 * matrix products both compose so that a*b applies b first, which is how quat_from_euler builds
 * Ry*Rx*Rz. mat4_rigid, rotation_of and inverse_rigid assume a rotation with no scale, while
 * inverse handles a general matrix by cofactors.
 */
#include "modelkit_math.h"

#include <algorithm>

namespace modelkit {

// Hamilton product. For unit quaternions, rotate(a*b, v) equals rotate(a, rotate(b, v)).
quat operator*(quat a, quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Equals the inverse rotation only when q has unit length.
quat conjugate(quat q) { return {-q.x, -q.y, -q.z, q.w}; }

float dot(quat a, quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

quat normalize(quat q) {
    float n = std::sqrt(dot(q, q));
    // A near-zero quaternion yields the default member values, which are the identity (w = 1),
    // rather than dividing by zero.
    if (n < 1e-12f) return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

quat slerp(quat a, quat b, float t) {
    float d = dot(a, b);
    // q and -q are the same rotation, so negating b makes the blend take the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal quaternions, sin(angle) approaches zero; a normalized linear blend avoids
    // dividing by it.
    if (d > 0.9995f) {
        return normalize(
            quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
    }
    float angle = std::acos(std::clamp(d, -1.0f, 1.0f));
    float s = std::sin(angle);
    // At t = 0 the weights are 1 and 0, giving a; at t = 1 they are 0 and 1, giving b.
    float wa = std::sin((1 - t) * angle) / s, wb = std::sin(t * angle) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

quat quat_from_axis_angle(vec3 axis, float angle) {
    // The axis is normalized here, so callers may pass any length.
    vec3 n = normalize(axis);
    float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

quat quat_from_euler(vec3 r) {
    // Applied right to left: Z first, then X, then Y.
    return quat_from_axis_angle({0, 1, 0}, r.y) * quat_from_axis_angle({1, 0, 0}, r.x) *
           quat_from_axis_angle({0, 0, 1}, r.z);
}

vec3 rotate(quat q, vec3 v) {
    vec3 u{q.x, q.y, q.z};
    // Expands q v q* as v + 2w(u x v) + 2u x (u x v), which holds only for a unit q.
    vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

mat4 operator*(const mat4& a, const mat4& b) {
    mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // r = a*b, so transform_point(a*b, p) equals transform_point(a, transform_point(b,
            // p)).
            for (int k = 0; k < 4; ++k) s += a.m[k][row] * b.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

mat4 mat4_translation(vec3 t) {
    mat4 r;
    // Starts from the identity, so only column 3 needs filling.
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

mat4 mat4_rotation(quat q) {
    mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // The standard rotation matrix of a unit quaternion. Column 3 and the bottom row keep their
    // identity values.
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy + wz);
    r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);
    r.m[2][1] = 2 * (yz - wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

mat4 mat4_rigid(vec3 t, quat q) {
    mat4 r = mat4_rotation(q);
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

// The point is treated with w = 1, so column 3 adds the translation; transform_vector leaves it
// out for directions.
vec3 transform_point(const mat4& a, vec3 p) {
    return {a.m[0][0] * p.x + a.m[1][0] * p.y + a.m[2][0] * p.z + a.m[3][0],
            a.m[0][1] * p.x + a.m[1][1] * p.y + a.m[2][1] * p.z + a.m[3][1],
            a.m[0][2] * p.x + a.m[1][2] * p.y + a.m[2][2] * p.z + a.m[3][2]};
}

vec3 transform_vector(const mat4& a, vec3 v) {
    return {a.m[0][0] * v.x + a.m[1][0] * v.y + a.m[2][0] * v.z, a.m[0][1] * v.x + a.m[1][1] * v.y + a.m[2][1] * v.z,
            a.m[0][2] * v.x + a.m[1][2] * v.y + a.m[2][2] * v.z};
}

vec3 translation_of(const mat4& a) { return {a.m[3][0], a.m[3][1], a.m[3][2]}; }

quat rotation_of(const mat4& a) {
    // Shepperd's method on the upper 3x3 (assumed orthonormal).
    float m00 = a.m[0][0], m11 = a.m[1][1], m22 = a.m[2][2];
    float trace = m00 + m11 + m22;
    quat q;
    // The branch is chosen by the largest of the trace and the three diagonal entries, which keeps
    // s well away from zero. For the identity, trace is 3, s is 4 and q is (0, 0, 0, 1).
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(a.m[1][2] - a.m[2][1]) / s, (a.m[2][0] - a.m[0][2]) / s, (a.m[0][1] - a.m[1][0]) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (a.m[1][0] + a.m[0][1]) / s, (a.m[2][0] + a.m[0][2]) / s, (a.m[1][2] - a.m[2][1]) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(a.m[1][0] + a.m[0][1]) / s, 0.25f * s, (a.m[2][1] + a.m[1][2]) / s, (a.m[2][0] - a.m[0][2]) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(a.m[2][0] + a.m[0][2]) / s, (a.m[2][1] + a.m[1][2]) / s, 0.25f * s, (a.m[0][1] - a.m[1][0]) / s};
    }
    // Normalizing absorbs rounding and any slight non-orthonormality.
    return normalize(q);
}

mat4 inverse_rigid(const mat4& a) {
    mat4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[c][row] = a.m[row][c];
    vec3 t = translation_of(a);
    // The new translation is -R^T t. A pure translation by (1, 2, 3) inverts to (-1, -2, -3).
    vec3 inv = -transform_vector(r, t);
    r.m[3][0] = inv.x;
    r.m[3][1] = inv.y;
    r.m[3][2] = inv.z;
    return r;
}

mat4 inverse(const mat4& a) {
    // The matrix is viewed as 16 floats, where index = column*4 + row.
    const float* m = &a.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // The determinant comes from the first column's entries times their cofactors, which are
    // already computed in inv.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    mat4 r;
    // A singular matrix returns the identity, not infinities.
    if (std::fabs(det) < 1e-20f) return r;
    float* out = &r.m[0][0];
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return r;
}

}  // namespace modelkit
