// IK by cyclic coordinate descent, the way the format's own runtime solves it
// (and the open runtimes reproduce it), because model authors tune their
// chains against that behaviour:
// - every solve starts from the animated pose: the IK rotations of the chain
//   are reset, so nothing carries over from the previous frame;
// - the model's loop count (at most 256) and unit angle; the n-th link of the
//   chain may turn at most n unit angles per step;
// - a limited link turns in its parent's space and is clamped to its limits
//   as Euler angles; during the first half of the loops a link limited to
//   one axis (a knee) turns about that axis only, and a step past a limit is
//   reflected back into the range instead of stopping at it, which is what
//   lets a straight knee start bending the right way;
// - the loop ends early once the tip is within 1e-4 of the goal; otherwise
//   the chain stays as its last iteration left it, even when an earlier one
//   came closer (a limited chain near full stretch may step away from a goal
//   it cannot reach, and the format's runtime shows that step).
#include <algorithm>

#include "modelkit_pose.h"

namespace modelkit {

namespace {

enum class solve_axis { free, fixed, x, y, z };
enum class euler_order { yxz, zyx, xzy };

struct link_limits {
    vec3 lower, upper;
    solve_axis axis = solve_axis::free;
    euler_order order = euler_order::xzy;
};

link_limits limits_of(const ik_link& link) {
    link_limits l;
    l.lower = {std::min(link.lower.x, link.upper.x), std::min(link.lower.y, link.upper.y),
               std::min(link.lower.z, link.upper.z)};
    l.upper = {std::max(link.lower.x, link.upper.x), std::max(link.lower.y, link.upper.y),
               std::max(link.lower.z, link.upper.z)};
    // Decompose in an order whose middle angle stays away from +-90 degrees.
    const float half_pi = pi * 0.5f;
    if (-half_pi < l.lower.x && l.upper.x < half_pi) l.order = euler_order::yxz;
    else if (-half_pi < l.lower.y && l.upper.y < half_pi) l.order = euler_order::zyx;
    else l.order = euler_order::xzy;
    bool x0 = l.lower.x == 0 && l.upper.x == 0, y0 = l.lower.y == 0 && l.upper.y == 0,
         z0 = l.lower.z == 0 && l.upper.z == 0;
    if (x0 && y0 && z0) l.axis = solve_axis::fixed;
    else if (y0 && z0) l.axis = solve_axis::x;
    else if (x0 && z0) l.axis = solve_axis::y;
    else if (x0 && y0) l.axis = solve_axis::z;
    return l;
}

// Past a limit, reflect back into the range when allowed and possible.
float limit_angle(float angle, float lower, float upper, bool reflect) {
    if (angle < lower) {
        float mirrored = 2 * lower - angle;
        return mirrored <= upper && reflect ? mirrored : lower;
    }
    if (angle > upper) {
        float mirrored = 2 * upper - angle;
        return mirrored >= lower && reflect ? mirrored : upper;
    }
    return angle;
}

// Clamps a rotation to the link's limits as Euler angles in its order.
quat clamp_rotation(quat q, const link_limits& l, bool reflect) {
    mat4 r = mat4_rotation(q);
    const float threshold = 88.0f * pi / 180.0f;
    auto middle = [&](float s) { return std::clamp(std::asin(std::clamp(s, -1.0f, 1.0f)), -threshold, threshold); };
    float rx, ry, rz;
    const vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    switch (l.order) {
    case euler_order::yxz: {
        rx = middle(-r.m[2][1]);
        float c = 1.0f / std::cos(rx);
        ry = std::atan2(r.m[2][0] * c, r.m[2][2] * c);
        rz = std::atan2(r.m[0][1] * c, r.m[1][1] * c);
        rx = limit_angle(rx, l.lower.x, l.upper.x, reflect);
        ry = limit_angle(ry, l.lower.y, l.upper.y, reflect);
        rz = limit_angle(rz, l.lower.z, l.upper.z, reflect);
        return quat_from_axis_angle(ay, ry) * quat_from_axis_angle(ax, rx) * quat_from_axis_angle(az, rz);
    }
    case euler_order::zyx: {
        ry = middle(-r.m[0][2]);
        float c = 1.0f / std::cos(ry);
        rx = std::atan2(r.m[1][2] * c, r.m[2][2] * c);
        rz = std::atan2(r.m[0][1] * c, r.m[0][0] * c);
        rx = limit_angle(rx, l.lower.x, l.upper.x, reflect);
        ry = limit_angle(ry, l.lower.y, l.upper.y, reflect);
        rz = limit_angle(rz, l.lower.z, l.upper.z, reflect);
        return quat_from_axis_angle(az, rz) * quat_from_axis_angle(ay, ry) * quat_from_axis_angle(ax, rx);
    }
    case euler_order::xzy:
    default: {
        rz = middle(-r.m[1][0]);
        float c = 1.0f / std::cos(rz);
        rx = std::atan2(r.m[1][2] * c, r.m[1][1] * c);
        ry = std::atan2(r.m[2][0] * c, r.m[0][0] * c);
        rx = limit_angle(rx, l.lower.x, l.upper.x, reflect);
        ry = limit_angle(ry, l.lower.y, l.upper.y, reflect);
        rz = limit_angle(rz, l.lower.z, l.upper.z, reflect);
        return quat_from_axis_angle(ax, rx) * quat_from_axis_angle(az, rz) * quat_from_axis_angle(ay, ry);
    }
    }
}

float distance_squared(vec3 a, vec3 b) { return dot(a - b, a - b); }

struct dvec3 {
    double x, y, z;
    static dvec3 of(vec3 v) { return {v.x, v.y, v.z}; }
    vec3 to_float() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};
dvec3 operator-(dvec3 a, dvec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double ddot(dvec3 a, dvec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
dvec3 dcross(dvec3 a, dvec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
dvec3 dnormalize(dvec3 a) {
    double n = std::sqrt(ddot(a, a));
    return n > 0 ? dvec3{a.x / n, a.y / n, a.z / n} : dvec3{0, 0, 0};
}

constexpr float reached = 1.0e-8f;  // squared distance that counts as on the goal

}  // namespace

// A link's global transform from its stored animated rotation and offset
// with the current IK rotation in front, then everything below it.
void model_pose::update_ik_link(int index) {
    auto b = static_cast<std::size_t>(index);
    local_[b] = mat4_rigid(rest_offset_[b] + ik_base_offset_[b], ik_rotation_[b] * ik_base_rotation_[b]);
    update_global(index);
    for (int child : children_[b]) refresh_subtree(child);
}

void model_pose::solve_ik(int ik_index) {
    const bone& ik = data_.bones[static_cast<std::size_t>(ik_index)];
    if (ik.ik_target < 0 || ik.ik_links.empty()) return;
    for (const ik_link& link : ik.ik_links) ik_rotation_[static_cast<std::size_t>(link.bone)] = quat{};

    const vec3 goal = translation_of(global_[static_cast<std::size_t>(ik_index)]);
    auto place_target = [&] {
        update_local(ik.ik_target);
        update_global(ik.ik_target);
        return translation_of(global_[static_cast<std::size_t>(ik.ik_target)]);
    };
    vec3 tip = place_target();
    if (distance_squared(goal, tip) < reached) return;
    // The chain from its root down, then the target, without IK rotations.
    for (std::size_t i = ik.ik_links.size(); i-- > 0;) {
        update_local(ik.ik_links[i].bone);
        update_global(ik.ik_links[i].bone);
    }
    tip = place_target();
    if (distance_squared(goal, tip) < reached) return;

    const std::int64_t links = static_cast<std::int64_t>(ik.ik_links.size());
    const std::int64_t per_loop = std::max<std::int64_t>(1, links * links);
    const int loops = static_cast<int>(std::min<std::int64_t>(std::min(ik.ik_loops, 256), ik_work_left_ / per_loop));
    ik_work_left_ -= static_cast<std::int64_t>(std::max(loops, 0)) * per_loop;
    const int hinge_loops = loops / 2;
    for (int iteration = 0; iteration < loops; ++iteration) {
        for (std::size_t i = 0; i < ik.ik_links.size(); ++i) solve_ik_link(ik, i, goal, tip, iteration < hinge_loops);
        if (distance_squared(goal, tip) < reached) break;
    }
}

namespace {

// The turn is made in the parent's space: that is where the IK rotation sits,
// in front of the animated local rotation.  A hinge turns about its own axis
// only, in the direction of the world's turn.
vec3 turn_axis_in_parent(const mat4& parent, vec3 axis, solve_axis hinge) {
    vec3 px{parent.m[0][0], parent.m[0][1], parent.m[0][2]};
    vec3 py{parent.m[1][0], parent.m[1][1], parent.m[1][2]};
    vec3 pz{parent.m[2][0], parent.m[2][1], parent.m[2][2]};
    switch (hinge) {
    case solve_axis::x: return {dot(axis, px) >= 0 ? 1.0f : -1.0f, 0, 0};
    case solve_axis::y: return {0, dot(axis, py) >= 0 ? 1.0f : -1.0f, 0};
    case solve_axis::z: return {0, 0, dot(axis, pz) >= 0 ? 1.0f : -1.0f};
    default: return normalize(vec3{dot(axis, px), dot(axis, py), dot(axis, pz)});
    }
}

}  // namespace

void model_pose::solve_ik_link(const bone& ik, std::size_t link_index, vec3 goal, vec3& tip, bool hinge_phase) {
    const ik_link& link = ik.ik_links[link_index];
    auto l = static_cast<std::size_t>(link.bone);
    link_limits limits;
    if (link.limited) {
        limits = limits_of(link);
        if (limits.axis == solve_axis::fixed) return;
    }
    // In double precision: near full stretch the angle to turn is the arc
    // cosine of a number within 1e-7 of 1, which single precision cannot tell
    // apart from 1.
    vec3 position = translation_of(global_[l]);
    dvec3 to_tip = dnormalize(dvec3::of(position) - dvec3::of(tip));
    dvec3 to_goal = dnormalize(dvec3::of(position) - dvec3::of(goal));
    dvec3 turn_axis = dcross(to_tip, to_goal);
    if (ddot(turn_axis, turn_axis) < 1.0e-8) return;
    vec3 axis = turn_axis.to_float();

    mat4 parent;
    if (data_.bones[l].parent >= 0) parent = global_[static_cast<std::size_t>(data_.bones[l].parent)];
    axis = turn_axis_in_parent(parent, axis, link.limited && hinge_phase ? limits.axis : solve_axis::free);
    double cosine = std::clamp(ddot(to_tip, to_goal), -1.0, 1.0);
    double unit = static_cast<double>(ik.ik_limit_angle) * static_cast<double>(link_index + 1);
    auto angle = static_cast<float>(std::min(unit, std::acos(cosine)));
    ik_rotation_[l] = quat_from_axis_angle(axis, angle) * ik_rotation_[l];
    if (link.limited) {
        quat limited = clamp_rotation(ik_rotation_[l] * ik_base_rotation_[l], limits, hinge_phase);
        ik_rotation_[l] = limited * conjugate(ik_base_rotation_[l]);
    }
    for (std::size_t i = link_index + 1; i-- > 0;) update_ik_link(ik.ik_links[i].bone);
    update_local(ik.ik_target);
    update_global(ik.ik_target);
    tip = translation_of(global_[static_cast<std::size_t>(ik.ik_target)]);
}

}  // namespace modelkit
