// IK by cyclic coordinate descent, as model authors expect it to behave: the
// model's loop count and per-step limit angle, per-link angle limits, and
// knees (links limited about x only) solved in their hinge plane so that they
// bend one way only.
#include <algorithm>

#include "modelkit_pose.h"

namespace modelkit {

namespace {

bool hinge_about_x(const ik_link& link) {
    return link.limited && link.lower.y == 0 && link.upper.y == 0 && link.lower.z == 0 && link.upper.z == 0;
}

vec3 clamp_euler(vec3 e, const ik_link& link) {
    return {std::clamp(e.x, link.lower.x, link.upper.x), std::clamp(e.y, link.lower.y, link.upper.y),
            std::clamp(e.z, link.lower.z, link.upper.z)};
}

}  // namespace

void model_pose::solve_ik(int ik_index) {
    const bone& ik = data_.bones[static_cast<std::size_t>(ik_index)];
    if (ik.ik_target < 0 || ik.ik_links.empty()) return;
    const float step_limit = ik.ik_limit_angle > 0 ? ik.ik_limit_angle : pi;

    // Authors use a few dozen loops; a file asking for millions gets a bound.
    const int loops = std::clamp(ik.ik_loops, 1, 256);
    for (int iteration = 0; iteration < loops; ++iteration) {
        for (const ik_link& link : ik.ik_links) {
            auto l = static_cast<std::size_t>(link.bone);
            if (link.bone == ik.ik_target) continue;
            mat4 to_link = inverse_rigid(global_[l]);
            vec3 goal = transform_point(to_link, translation_of(global_[static_cast<std::size_t>(ik_index)]));
            vec3 tip = transform_point(to_link, translation_of(global_[static_cast<std::size_t>(ik.ik_target)]));

            // The link's full local rotation without its IK part.
            quat base = normalize(conjugate(ik_rotation_[l]) * rotation_of(local_[l]));
            quat total = rotation_of(local_[l]);
            quat wanted;
            if (hinge_about_x(link)) {
                // Angles of tip and goal about the link's x axis, in its y-z plane.
                float tip_angle = std::atan2(tip.z, tip.y);
                float goal_angle = std::atan2(goal.z, goal.y);
                if (std::hypot(tip.y, tip.z) < 1e-6f || std::hypot(goal.y, goal.z) < 1e-6f) continue;
                float delta = goal_angle - tip_angle;
                while (delta > pi) delta -= 2 * pi;
                while (delta < -pi) delta += 2 * pi;
                delta = std::clamp(delta, -step_limit, step_limit);
                float angle = euler_of(total).x + delta;
                angle = std::clamp(angle, link.lower.x, link.upper.x);
                wanted = quat_from_axis_angle({1, 0, 0}, angle);
            } else {
                vec3 a = normalize(tip), b = normalize(goal);
                float cosine = std::clamp(dot(a, b), -1.0f, 1.0f);
                float angle = std::acos(cosine);
                if (angle < 1e-5f) continue;
                vec3 axis = cross(a, b);
                if (length(axis) < 1e-8f) continue;
                angle = std::min(angle, step_limit);
                wanted = total * quat_from_axis_angle(axis, angle);
                if (link.limited) wanted = quat_from_euler(clamp_euler(euler_of(wanted), link));
            }
            // Keep the animated part; the IK part is what turns it into the wanted rotation.
            ik_rotation_[l] = normalize(wanted * conjugate(base));
            update_local(link.bone);
            update_subtree(link.bone);
        }
        vec3 goal = translation_of(global_[static_cast<std::size_t>(ik_index)]);
        vec3 tip = translation_of(global_[static_cast<std::size_t>(ik.ik_target)]);
        if (length(goal - tip) < 1e-4f) break;
    }
}

}  // namespace modelkit
