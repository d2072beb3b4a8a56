// Loading a model file with everything around it: the model, its textures
// (resolved beside the model, names matched without case) and its numbered
// motion files.
#pragma once

#include <string>
#include <vector>

#include "modelkit_image.h"
#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"

namespace modelkit {

struct texture_entry {
    std::string name;      // as written in the model
    std::string resolved;  // the file found, or "" when none was
    bool loaded = false;   // decoded into picture
    image picture;
};

struct loaded_motion {
    int number;
    std::string path;
    bool loops;
    bool loaded;
    motion_data data;
    std::string error;
};

struct loaded_model {
    std::string path;
    model_data data;
    std::vector<texture_entry> textures;
    std::vector<loaded_motion> motions;
    // What was wrong but did not stop the load (a texture missing or broken),
    // each a sentence for the error log.
    std::vector<std::string> warnings;
};

struct load_options {
    bool pictures = true;  // decode textures (modelinfo only resolves them)
    bool motions = true;
    // A VRM avatar whose licence does not let everyone use it is refused
    // unless this is set (tools that only describe a file set it).
    bool restricted_licence = false;
};

bool load_model_file(const std::string& path, loaded_model& out, std::string& error, load_options options = {});
bool load_motion_file(const std::string& path, motion_data& out, std::string& error);

}  // namespace modelkit
