// The rigid-body and joint sections of PMD and PMX, read by one reader for
// both formats.  The sections have the same shape in both: a 4-byte count,
// then the records; each record starts with its name(s) and its bone or body
// indices, which the two formats spell differently, and goes on with the same
// fields in the same order.  A format says how it spells those parts in a
// physics_record_form; the rest is read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "modelkit_model_data.h"
#include "modelkit_reader.h"

namespace modelkit {

// What differs between the formats' physics records.
struct physics_record_form {
    // The smallest record of each section: counts the rest of the file cannot
    // hold are refused before anything is allocated for them.
    std::size_t min_rigid_body_size = 0, min_joint_size = 0;
    // A joint's type byte follows its names (PMX; PMD joints have none).
    bool joint_has_type = false;
    // Reads a record's name and English name (PMD has only the first).
    std::function<void(std::string& name, std::string& name_en)> names;
    // Reads a rigid body's bone index: the bone, or -1 for none.
    std::function<std::int32_t()> bone_index;
    // Reads one of a joint's body indices, given how many bodies there are.
    std::function<std::int32_t(std::size_t body_count)> body_index;
};

// The rigid bodies into model.rigid_bodies: true when the section was read
// whole, false when its count does not fit the file or a record is cut off
// (the reader is then failed, or the count was refused).
bool read_rigid_bodies(byte_reader& in, model_data& model, const physics_record_form& form);

// The joints into model.joints, after the rigid bodies; as above.
bool read_joints(byte_reader& in, model_data& model, const physics_record_form& form);

}  // namespace modelkit
