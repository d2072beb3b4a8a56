#include "modelkit_load.h"

#include "modelkit_files.h"

namespace modelkit {

namespace {
// Models and motions larger than this are not what a desktop character is made of.
constexpr std::size_t file_size_limit = std::size_t{512} << 20;
}  // namespace

bool load_motion_file(const std::string& path, motion_data& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes, error, file_size_limit)) return false;
    return read_vmd(bytes.data(), bytes.size(), out, error);
}

bool load_model_file(const std::string& path, loaded_model& out, std::string& error, load_options options) {
    out = {};
    out.path = path;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes, error, file_size_limit)) return false;
    if (!read_model(bytes.data(), bytes.size(), out.data, error)) {
        error = path + ": " + error;
        return false;
    }
    for (const std::string& name : out.data.textures) {
        texture_entry entry;
        entry.name = name;
        entry.resolved = resolve_model_file(path, name);
        if (options.pictures && !entry.resolved.empty()) {
            std::string ignored;
            entry.loaded = load_image(entry.resolved, entry.picture, ignored);
        }
        out.textures.push_back(std::move(entry));
    }
    if (options.motions) {
        for (const motion_file& file : find_motion_files(path)) {
            loaded_motion motion{file.number, file.path, file.loops, false, {}, {}};
            motion.loaded = load_motion_file(file.path, motion.data, motion.error);
            out.motions.push_back(std::move(motion));
        }
    }
    return true;
}

}  // namespace modelkit
