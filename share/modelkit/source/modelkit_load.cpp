/*
 * Builds a loaded_model from a path. It reads the file under a size cap, parses it with
 * read_model, and refuses a VRM whose licence does not allow general use unless the options say
 * otherwise. It then makes one texture_entry per model texture and, when asked, loads each
 * numbered motion file found for the model. Only a failed read, a failed parse or the licence
 * check ends the load with false. Texture trouble becomes a warning, and a motion's failure is
 * kept in that motion's own error field.
 */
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
    // Reset so that nothing from an earlier load survives, even when this one fails.
    out = {};
    out.path = path;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes, error, file_size_limit)) return false;
    if (!read_model(bytes.data(), bytes.size(), out.data, error, path)) {
        // Prefixed with the path so that the message names the file.
        error = path + ": " + error;
        return false;
    }
    std::string reason;
    // Only VRM data is checked, and the check is skipped when restricted_licence is set.
    // vrm_use_permitted fills reason when it refuses.
    if (out.data.vrm.present && !options.restricted_licence && !vrm_use_permitted(out.data.vrm.meta, reason)) {
        error = path + ": " + reason;
        return false;
    }
    for (std::size_t i = 0; i < out.data.textures.size(); ++i) {
        texture_entry entry;
        entry.name = out.data.textures[i];
        // texture_bytes may be shorter than textures; an index past its end is treated as a file
        // beside the model.
        const std::vector<std::uint8_t>* inside = i < out.data.texture_bytes.size() ? &out.data.texture_bytes[i] : nullptr;
        if (inside && !inside->empty()) {
            // A picture carried inside the model (glTF).
            entry.resolved = entry.name;
            if (options.pictures && !decode_image(inside->data(), inside->size(), entry.picture, reason))
                out.warnings.push_back("texture " + entry.name + " cannot be decoded: " + reason);
            // loaded is true only when pictures were asked for and decoding produced pixels.
            // decode_image clears the picture first, so a failed decode leaves it empty.
            entry.loaded = options.pictures && !entry.picture.rgba.empty();
        } else {
            entry.resolved = resolve_model_file(path, entry.name);
            // PMD and PMX models get no warning for a missing texture; other formats do.
            if (entry.resolved.empty() && out.data.format != "PMD" && out.data.format != "PMX") {
                out.warnings.push_back("texture " + entry.name + " is missing beside the model");
            } else if (options.pictures && !entry.resolved.empty()) {
                entry.loaded = load_image(entry.resolved, entry.picture, reason);
                if (!entry.loaded && out.data.format != "PMD" && out.data.format != "PMX")
                    out.warnings.push_back("texture " + entry.name + " cannot be decoded: " + reason);
            }
        }
        out.textures.push_back(std::move(entry));
    }
    if (options.motions) {
        for (const motion_file& file : find_motion_files(path)) {
            // The entry starts with loaded false and with empty data and error until
            // load_motion_file runs.
            loaded_motion motion{file.number, file.path, file.loops, false, {}, {}};
            // A motion that fails is recorded with its error but does not fail the model load.
            motion.loaded = load_motion_file(file.path, motion.data, motion.error);
            out.motions.push_back(std::move(motion));
        }
    }
    return true;
}

}  // namespace modelkit
