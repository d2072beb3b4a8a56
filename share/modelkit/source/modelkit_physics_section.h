// The rigid-body and joint records that PMD and PMX share: after a record's
// names and indices, which differ between the two formats, both carry the
// same fields in the same order, read here for both readers.
#pragma once

#include "modelkit_model_data.h"
#include "modelkit_reader.h"

namespace modelkit {

// A rigid body after its name(s) and bone index: group, collision mask,
// shape, size, position, rotation, mass, damping, restitution, friction, mode.
inline void read_rigid_body_fields(byte_reader& in, rigid_body& b) {
    b.group = in.u8();
    b.mask = in.u16();
    b.shape = in.u8();
    b.size = in.v3();
    b.position = in.v3();
    b.rotation = in.v3();
    b.mass = in.f32();
    b.linear_damping = in.f32();
    b.angular_damping = in.f32();
    b.restitution = in.f32();
    b.friction = in.f32();
    b.mode = in.u8();
}

// A joint after its name(s), type and bodies: position, rotation, the linear
// and angular limits, and the springs.
inline void read_joint_fields(byte_reader& in, joint& j) {
    j.position = in.v3();
    j.rotation = in.v3();
    j.linear_lower = in.v3();
    j.linear_upper = in.v3();
    j.angular_lower = in.v3();
    j.angular_upper = in.v3();
    j.spring_linear = in.v3();
    j.spring_angular = in.v3();
}

}  // namespace modelkit
