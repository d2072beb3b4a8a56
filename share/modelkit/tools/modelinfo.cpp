// modelinfo <file> [--motion file.vmd --frame N [--physics]]
//
// Prints one JSON object about a PMD/PMX/VRM model or a VMD/VRMA motion, for
// character authors and for our own checks.  A VRM avatar is described even
// when its licence would keep the program from wearing it ("licence" says so).  Exit status 0 on success; a file that
// cannot be read gives a message on stderr and status 1, bad arguments 2.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "modelkit_animation.h"
#include "modelkit_files.h"
#include "modelkit_load.h"
#include "modelkit_physics.h"
#include "modelkit_pose.h"
#include "modelkit_vrma.h"

using namespace modelkit;

namespace {

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// %.6g keeps 6 significant digits: 0.1f as a double prints "0.1", and 1234567 prints
// "1.23457e+06".
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// Compares the tail of the path case-insensitively. Only the path's characters are lowered, so ext
// must be given in lower case: "A.VMD" matches ".vmd". A path shorter than ext never matches.
bool has_extension(const std::string& path, const char* ext) {
    std::size_t n = std::char_traits<char>::length(ext);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
    return true;
}

// Builds one JSON object from the VRM data. vrm_use_permitted decides "wearable", and "reason" is
// added only when use is refused. Humanoid entries map each bone name to its node's name, in
// vrm.humanoid's iteration order.
std::string vrm_summary(const vrm_data& vrm) {
    const vrm_meta& meta = vrm.meta;
    std::string reason;
    bool permitted = vrm_use_permitted(meta, reason);
    std::string out = "{\"spec_version\":" + json_string(vrm.spec_version);
    out += ",\"licence\":{\"avatar_permission\":" + json_string(meta.avatar_permission);
    out += ",\"commercial_usage\":" + json_string(meta.commercial_usage);
    out += ",\"modification\":" + json_string(meta.modification);
    out += std::string(",\"redistribution\":") + (meta.redistribution ? "true" : "false");
    out += ",\"authors\":" + json_string(meta.authors);
    out += std::string(",\"wearable\":") + (permitted ? "true" : "false");
    if (!permitted) out += ",\"reason\":" + json_string(reason);
    out += "},\"nodes\":" + std::to_string(vrm.nodes.size());
    out += ",\"humanoid\":{";
    bool first = true;
    for (const auto& [name, node] : vrm.humanoid) {
        out += (first ? "" : ",") + json_string(name) + ":" + json_string(vrm.nodes[static_cast<std::size_t>(node)].name);
        first = false;
    }
    out += "},\"expressions\":[";
    for (std::size_t i = 0; i < vrm.expressions.size(); ++i) {
        const vrm_expression& e = vrm.expressions[i];
        out += (i ? "," : "") + std::string("{\"name\":") + json_string(e.name);
        out += std::string(",\"binary\":") + (e.is_binary ? "true" : "false");
        out += ",\"morphs\":" + std::to_string(e.morphs.size()) + ",\"colors\":" + std::to_string(e.colors.size());
        out += ",\"texture_transforms\":" + std::to_string(e.texture_transforms.size()) + "}";
    }
    std::size_t mtoon = 0, joints = 0;
    for (const auto& material : vrm.materials) mtoon += material.mtoon ? 1 : 0;
    for (const auto& spring : vrm.springs) joints += spring.joints.size();
    // There are three states: "none" without look-at, otherwise "expression" or "bone" by
    // expression_type.
    out += "],\"look_at\":" + json_string(!vrm.look_at.present ? "none" : vrm.look_at.expression_type ? "expression" : "bone");
    out += ",\"first_person_annotations\":" + std::to_string(vrm.first_person.size());
    out += ",\"mtoon_materials\":" + std::to_string(mtoon);
    out += ",\"springs\":" + std::to_string(vrm.springs.size()) + ",\"spring_joints\":" + std::to_string(joints);
    out += ",\"colliders\":" + std::to_string(vrm.colliders.size());
    out += ",\"constraints\":" + std::to_string(vrm.constraints.size()) + "}";
    return out;
}

// Prints the VMD motion's name, its keyframe counts, its last frame, and the names of the bones
// and morphs it animates. On a load failure it writes path and reason to stderr and returns 1.
int print_motion(const std::string& path) {
    motion_data motion;
    std::string error;
    if (!load_motion_file(path, motion, error)) {
        std::fprintf(stderr, "modelinfo: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::string out = "{\"format\":\"VMD\",\"model_name\":" + json_string(motion.model_name);
    out += ",\"bone_keyframes\":" + std::to_string(motion.bone_keyframe_count);
    out += ",\"morph_keyframes\":" + std::to_string(motion.morph_keyframe_count);
    out += ",\"last_frame\":" + std::to_string(motion.last_frame) + ",\"bones\":[";
    for (std::size_t i = 0; i < motion.bones.size(); ++i) out += (i ? "," : "") + json_string(motion.bones[i].name);
    out += "],\"morphs\":[";
    for (std::size_t i = 0; i < motion.morphs.size(); ++i) out += (i ? "," : "") + json_string(motion.morphs[i].name);
    out += "]}";
    std::printf("%s\n", out.c_str());
    return 0;
}

// Prints the VRMA motion's duration, the humanoid bones with rotation tracks, whether the hips
// move, its expression names, and whether look-at is animated.
int print_vrma(const std::string& path) {
    vrm_animation a;
    std::string error;
    if (!load_vrma_file(path, a, error)) {
        std::fprintf(stderr, "modelinfo: %s\n", error.c_str());
        return 1;
    }
    std::string out = "{\"format\":\"VRMA\",\"duration\":" + number(a.duration) + ",\"humanoid\":[";
    bool first = true;
    for (const auto& [bone, track] : a.rotations) {
        out += (first ? "" : ",") + json_string(bone);
        first = false;
    }
    out += std::string("],\"hips_moves\":") + (a.hips_translation.empty() ? "false" : "true") + ",\"expressions\":[";
    first = true;
    for (const auto& [name, track] : a.expressions) {
        out += (first ? "" : ",") + json_string(name);
        first = false;
    }
    out += std::string("],\"look_at\":") + (a.look_at.empty() ? "false" : "true") + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

// Prints the model's counts, textures, VRM summary, warnings and attached motions. When a motion
// path is given, it also prints every bone's world position at the given frame.
int print_model(const std::string& path, const std::string& motion_path, float frame, bool physics) {
    loaded_model model;
    std::string error;
    if (!load_model_file(path, model, error, {false, true, true})) {
        std::fprintf(stderr, "modelinfo: %s\n", error.c_str());
        return 1;
    }
    const model_data& m = model.data;
    std::size_t ik_bones = 0;
    // Counts the bones that carry the bone_ik flag.
    for (const auto& b : m.bones) ik_bones += (b.flags & bone_ik) ? 1 : 0;
    std::string out = "{\"format\":" + json_string(m.format) + ",\"version\":" + number(m.version);
    out += ",\"name\":" + json_string(m.name) + ",\"name_en\":" + json_string(m.name_en);
    out += ",\"vertices\":" + std::to_string(m.vertices.size());
    // The faces are triangles, so the face count is the number of indices divided by 3.
    out += ",\"faces\":" + std::to_string(m.indices.size() / 3);
    out += ",\"materials\":" + std::to_string(m.materials.size());
    out += ",\"bones\":" + std::to_string(m.bones.size());
    out += ",\"ik_bones\":" + std::to_string(ik_bones);
    out += ",\"morphs\":" + std::to_string(m.morphs.size());
    out += ",\"rigid_bodies\":" + std::to_string(m.rigid_bodies.size());
    out += ",\"joints\":" + std::to_string(m.joints.size()) + ",\"textures\":[";
    for (std::size_t i = 0; i < model.textures.size(); ++i) {
        out += i ? "," : "";
        out += "{\"path\":" + json_string(model.textures[i].name) +
               ",\"resolved\":" + (model.textures[i].resolved.empty() ? "false" : "true") + "}";
    }
    out += "]";
    // The VRM section also appears for a plain glTF that carries only springs or constraints.
    if (m.vrm.present || !m.vrm.springs.empty() || !m.vrm.constraints.empty()) out += ",\"vrm\":" + vrm_summary(m.vrm);
    out += ",\"warnings\":[";
    for (std::size_t i = 0; i < model.warnings.size(); ++i) out += (i ? "," : "") + json_string(model.warnings[i]);
    out += "],\"motions\":[";
    for (std::size_t i = 0; i < model.motions.size(); ++i) {
        const loaded_motion& motion = model.motions[i];
        // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // kept.
        std::string file = motion.path.substr(motion.path.find_last_of("/\\") + 1);
        out += i ? "," : "";
        out += "{\"number\":" + std::to_string(motion.number) + ",\"file\":" + json_string(file);
        // A motion that failed to load reports 0 for its total time.
        out += ",\"total_time\":" + (motion.loaded ? std::to_string(motion.data.last_frame) : std::string("0"));
        out += std::string(",\"loops\":") + (motion.loops ? "true" : "false") + "}";
    }
    out += "]";
    if (!motion_path.empty()) {
        motion_data motion;
        if (!load_motion_file(motion_path, motion, error)) {
            std::fprintf(stderr, "modelinfo: %s: %s\n", motion_path.c_str(), error.c_str());
            return 1;
        }
        model_pose pose(m);
        motion_binding binding = bind_motion(m, motion);
        // With --physics, the simulation steps the pose up to the frame. Without it, the single
        // motion is applied at that frame and the pose evaluated directly.
        if (physics) {
            model_physics simulation(m);
            pose_simulated_to(pose, simulation, motion, binding, frame);
        } else {
            apply_motions(pose, {{&motion, &binding, frame, 1.0f}});
            pose.evaluate();
        }
        out += ",\"pose\":[";
        for (std::size_t b = 0; b < m.bones.size(); ++b) {
            // Each bone's world position is the translation of its global matrix, listed in model
            // order.
            vec3 p = translation_of(pose.global(static_cast<int>(b)));
            out += b ? "," : "";
            out += "{\"name\":" + json_string(m.bones[b].name) + ",\"position\":[" + number(p.x) + "," + number(p.y) +
                   "," + number(p.z) + "]}";
        }
        out += "]";
    }
    out += "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, motion;
    float frame = 0;
    bool physics = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--physics") {
            physics = true;
        } else if (arg == "--motion" && i + 1 < argc) {
            motion = argv[++i];
        } else if (arg == "--frame" && i + 1 < argc) {
            char* end = nullptr;
            // end points just past the parsed number, so text after it, as in "12x", leaves *end
            // nonzero and is refused with status 2.
            frame = std::strtof(argv[++i], &end);
            if (!end || *end) {
                std::fprintf(stderr, "modelinfo: --frame takes a number\n");
                return 2;
            }
        } else if (file.empty() && arg.rfind("--", 0) != 0) {
            file = arg;
        } else {
            std::fprintf(
                stderr,
                "usage: modelinfo <model.pmx|model.pmd|model.vrm|motion.vmd|motion.vrma> [--motion file.vmd --frame N [--physics]]\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr,
                     "usage: modelinfo <model.pmx|model.pmd|model.vrm|motion.vmd|motion.vrma> [--motion file.vmd --frame N [--physics]]\n");
        return 2;
    }
    // Files are dispatched by extension: .vmd and .vrma are motions, and anything else is read as
    // a model, the only path that uses --motion, --frame and --physics.
    if (has_extension(file, ".vmd")) return print_motion(file);
    if (has_extension(file, ".vrma")) return print_vrma(file);
    return print_model(file, motion, frame, physics);
}
