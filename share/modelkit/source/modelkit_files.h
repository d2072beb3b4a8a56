// Finding the files around a model: its numbered motions and its textures.
//
// Motion files: for a model "folder/model.pmx", motion N is "folder/modelNNN.vmd"
// (three digits, from 000).  When that file is missing, "folder/modelNNNL.vmd"
// stands for the same number: the "L" marks a motion authored to loop
// seamlessly, which the kit plays by wrapping its time around instead of
// holding the last pose.  Numbering stops at the first number that has neither
// file, and in any case after 999.
//
// Names are matched without regard to letter case, as on Windows where the
// models are authored; texture paths may use backslashes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modelkit {

struct motion_file {
    int number;
    std::string path;
    bool loops;  // the "L" form
};

std::vector<motion_file> find_motion_files(const std::string& model_path);

// The existing file that a model-relative path names, or "" when none does.
std::string resolve_model_file(const std::string& model_path, const std::string& relative);

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                     std::size_t limit = std::size_t{1} << 31);

}  // namespace modelkit
