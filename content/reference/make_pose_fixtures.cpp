// make_pose_fixtures <folder>: writes the models and motions of the pose
// reference and a manifest.json naming them, for tools/ik_reference/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pose_fixtures.h"

namespace {

// Returns the stream's state after the write, so a file that cannot be opened or written gives
// false.
bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pose_fixtures <folder>\n");
        // Exit 2 means wrong usage, 1 a failed write and 0 success.
        return 2;
    }
    std::filesystem::path folder = argv[1];
    // This overload throws std::filesystem::filesystem_error when the folder cannot be made, so
    // that case ends the program instead of returning 1.
    std::filesystem::create_directories(folder);
    std::string manifest = "{\"models\":[";
    bool ok = true;
    auto models = reference::pose_models();
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Once ok turns false, the && skips write for every later file, yet the manifest still
        // lists them all.
        ok = ok && write(folder / (models[i].name + ".pmx"), models[i].pmx);
        // The ternary puts a comma before every entry but the first, so the three models come out
        // as [{…},{…},{…}].
        manifest += (i ? "," : "") + std::string("{\"name\":\"") + models[i].name + "\",\"file\":\"" + models[i].name +
                    ".pmx\",\"fingerprint\":\"" + reference::fingerprint(models[i].pmx) + "\"}";
    }
    manifest += "],\"motions\":[";
    auto motions = reference::pose_motions();
    for (std::size_t i = 0; i < motions.size(); ++i) {
        ok = ok && write(folder / (motions[i].name + ".vmd"), motions[i].vmd);
        manifest += (i ? "," : "") + std::string("{\"name\":\"") + motions[i].name + "\",\"file\":\"" +
                    motions[i].name + ".vmd\",\"fingerprint\":\"" + reference::fingerprint(motions[i].vmd) +
                    "\",\"frames\":[";
        // Each motion's recorded frames become a JSON number array, for example [6,12,20] for
        // spin.
        for (std::size_t f = 0; f < motions[i].frames.size(); ++f)
            manifest += (f ? "," : "") + std::to_string(motions[i].frames[f]);
        manifest += "]}";
    }
    manifest += "]}\n";
    std::ofstream out(folder / "manifest.json", std::ios::binary);
    out << manifest;
    // The manifest is written even after a failed model or motion write; either failure turns into
    // exit 1.
    if (!ok || !out) {
        std::fprintf(stderr, "make_pose_fixtures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
