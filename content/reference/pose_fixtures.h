// The models and motions that the kit's poses are checked against another
// MMD runtime with: both shipped characters, a leg test model with other
// proportions and other chain kinds, and motions with deep knee bends (squat,
// kneel, high step) and legs near or past full stretch.  The files are made
// here; tools/ik_reference/ turns them into the committed reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct model_file {
    std::string name;  // also the file name without ".pmx"
    std::vector<std::uint8_t> pmx;
};

struct motion_file {
    std::string name;  // also the file name without ".vmd"
    std::vector<std::uint8_t> vmd;
    std::vector<int> frames;  // the frames the reference records
};

std::vector<model_file> pose_models();
std::vector<motion_file> pose_motions();

// 64-bit FNV-1a, printed as 16 hex digits: how the reference names the exact
// bytes it was made from.
std::string fingerprint(const std::vector<std::uint8_t>& bytes);

}  // namespace reference
