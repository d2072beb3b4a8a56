// Small vector, quaternion and matrix types for the kit.  Column vectors,
// column-major 4x4 matrices, left-handed coordinates as the model formats use.
#pragma once

#include <cmath>

namespace modelkit {

struct vec2 {
    float x = 0, y = 0;
};

struct vec3 {
    float x = 0, y = 0, z = 0;
};

struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct quat {
    float x = 0, y = 0, z = 0, w = 1;
};

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec3 operator-(vec3 a) { return {-a.x, -a.y, -a.z}; }
inline vec3& operator+=(vec3& a, vec3 b) { return a = a + b; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 normalize(vec3 a) {
    float n = length(a);
    return n > 1e-12f ? a * (1.0f / n) : vec3{};
}
inline vec3 lerp(vec3 a, vec3 b, float t) { return a + (b - a) * t; }
inline vec4 operator+(vec4 a, vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline vec4 operator*(vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

quat operator*(quat a, quat b);
quat conjugate(quat q);
quat normalize(quat q);
float dot(quat a, quat b);
quat slerp(quat a, quat b, float t);
quat quat_from_axis_angle(vec3 axis, float angle);
// Euler angles in radians as the model formats store them: Ry * Rx * Rz.
quat quat_from_euler(vec3 radians);
vec3 rotate(quat q, vec3 v);

// Column-major 4x4 matrix: m[column][row].
struct mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

mat4 operator*(const mat4& a, const mat4& b);
mat4 mat4_translation(vec3 t);
mat4 mat4_rotation(quat q);
// translation * rotation
mat4 mat4_rigid(vec3 t, quat q);
vec3 transform_point(const mat4& a, vec3 p);
vec3 transform_vector(const mat4& a, vec3 v);
vec3 translation_of(const mat4& a);
quat rotation_of(const mat4& a);
// Inverse of a rigid transform (rotation and translation only).
mat4 inverse_rigid(const mat4& a);
mat4 inverse(const mat4& a);

inline constexpr float pi = 3.14159265358979323846f;

}  // namespace modelkit
