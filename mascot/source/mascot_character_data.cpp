// The current character's model, its view settings and its motion lists.
#include <cstring>
#include <string>

#include "mascot_character.h"
#include "mascot_model.h"
#include "mascot_problem.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"

namespace {

// Builds the program folder, then "character", the name and "model", and then appends the file.
// The std::string copy is needed because path is both the source and the target of the second
// join.
bool model_file(const mascot_system* s, const char* name, const char* file, char* path, std::size_t size) {
    return path_join(path, size, {s->program_folder, "character", name, "model"}, MASCOT_UNIT) &&
           path_join(path, size, {std::string(path).c_str(), file}, MASCOT_UNIT);
}

}  // namespace

int character_load_model(const char* name, mascot_system* system) {
    if (!name) {
        MASCOT_REPORT("character_load_model: no name");
        return 0;
    }
    char path[260];
    // model.pmd is preferred over model.pmx; when neither exists, 0 is returned without noting a
    // problem.
    if (!(model_file(system, name, "model.pmd", path, sizeof path) && file_exists(path)) &&
        !(model_file(system, name, "model.pmx", path, sizeof path) && file_exists(path)))
        return 0;
    // The previous model pointer is overwritten here, so a caller releases the old model first, as
    // change_character does.
    system->model = model_load(path);
    if (!system->model) {
        problem_note(system, path, problem_not_model, "");
        return 0;
    }
    // Each file the model could not read is noted as a motion or a picture problem, and the load
    // still succeeds.
    for (const model_unreadable_file& file : model_unreadable_files(system->model))
        problem_note(system, file.path.c_str(), file.motion ? problem_not_motion : problem_not_picture, "");
    return 1;
}

int character_release_model(mascot_system* system) {
    if (system->model) model_release(system->model);
    // Clearing the pointer makes a second call do nothing.
    system->model = nullptr;
    return 1;
}

int character_play_list(const char* name, mascot_system* system) {
    if (!system->model) {
        MASCOT_REPORT("character_play_list: no model");
        return 0;
    }
    return model_play_list(system->model, name);
}

int character_read_view(const char* name, COLORREF* background, mascot_system* system) {
    model_view view;
    model_view_defaults(&view);
    view_override& o = system->view;
    // The overrides are reset to the defaults with their flags off before reading, so a missing
    // model.txt leaves the defaults and the fallback background in place and returns 0.
    o.camera_on = o.model_on = o.near_far_on = 0;
    std::memcpy(o.camera, view.camera, sizeof o.camera);
    std::memcpy(o.model, view.model, sizeof o.model);
    std::memcpy(o.near_far, view.near_far, sizeof o.near_far);
    *background = RGB(1, 1, 1);
    char path[260];
    if (!model_file(system, name, "model.txt", path, sizeof path)) return 0;
    char* text = file_load_text(path, 0);
    if (!text) return 0;
    std::string refused;
    // Refused values are noted with the text the parser gave back, and the values it did accept
    // are still copied below.
    if (!model_view_parse(text, &view, &refused)) problem_note(system, path, problem_bad_value, refused.c_str());
    NIVO_FREE(MASCOT_UNIT, text);
    std::memcpy(o.camera, view.camera, sizeof o.camera);
    std::memcpy(o.model, view.model, sizeof o.model);
    std::memcpy(o.near_far, view.near_far, sizeof o.near_far);
    *background = RGB(view.background[0] & 0xFF, view.background[1] & 0xFF, view.background[2] & 0xFF);
    return 1;
}
