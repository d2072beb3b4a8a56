// The rigid-body and joint sections of PMD and PMX (see the header).
#include "modelkit_physics_section.h"

namespace modelkit {

namespace {

// The count at the head of a section, refused (false) when the rest of the
// file could not hold that many records.  PMD stores it unsigned, PMX signed;
// a negative PMX count read unsigned is over 2^31 records, which no file in
// memory holds, so both are refused alike.
bool read_count(byte_reader& in, std::size_t min_record_size, std::size_t& count) {
    std::uint32_t n = in.u32();
    if (!in.count_fits(n, min_record_size)) return false;
    count = n;
    return true;
}

// A rigid body after its name(s) and bone index: group, collision mask,
// shape, size, position, rotation, mass, damping, restitution, friction, mode.
void read_rigid_body_fields(byte_reader& in, rigid_body& b) {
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
void read_joint_fields(byte_reader& in, joint& j) {
    j.position = in.v3();
    j.rotation = in.v3();
    j.linear_lower = in.v3();
    j.linear_upper = in.v3();
    j.angular_lower = in.v3();
    j.angular_upper = in.v3();
    j.spring_linear = in.v3();
    j.spring_angular = in.v3();
}

}  // namespace

bool read_rigid_bodies(byte_reader& in, model_data& model, const physics_record_form& form) {
    std::size_t count = 0;
    if (!read_count(in, form.min_rigid_body_size, count)) return false;
    model.rigid_bodies.resize(count);
    for (rigid_body& b : model.rigid_bodies) {
        form.names(b.name, b.name_en);
        b.bone = form.bone_index();
        read_rigid_body_fields(in, b);
        if (in.failed()) return false;
    }
    return true;
}

bool read_joints(byte_reader& in, model_data& model, const physics_record_form& form) {
    std::size_t count = 0;
    if (!read_count(in, form.min_joint_size, count)) return false;
    model.joints.resize(count);
    const std::size_t body_count = model.rigid_bodies.size();
    for (joint& j : model.joints) {
        form.names(j.name, j.name_en);
        if (form.joint_has_type) j.type = in.u8();
        j.body_a = form.body_index(body_count);
        j.body_b = form.body_index(body_count);
        read_joint_fields(in, j);
        if (in.failed()) return false;
    }
    return true;
}

}  // namespace modelkit
