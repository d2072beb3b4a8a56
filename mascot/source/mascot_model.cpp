/*
 * Loads a model into the shared kit and keeps the host's own state for it: view settings and
 * motion lists from the model's .txt file beside it, and click areas from numbered files such as
 * model000.txt. model_load must come first; model_play_list, model_fade_out_current and
 * model_hit_test all work on the record it returns. model_play_list reads the .txt file again,
 * hands the playing motion to a cross-fade and attaches the list's first motion. model_hit_test
 * reads the click areas of the motion the list is at. The record lives in the host allocator, and
 * model_release frees both the record and its kit handle.
 */
#include "mascot_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mascot_gaze.h"
#include "mascot_lipsync.h"
#include "mascot_system.h"
#include "nivoapi_charset.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"

namespace {

// Used by model_list_parse as its test of whether a motion exists; the context is the
// mascot_model. A motion with a total time of zero counts as absent.
bool motion_exists(void* context, int motion) {
    auto* model = static_cast<mascot_model*>(context);
    return model_kit().motion_total_time(model->handle, motion) > 0;
}

// Cuts the path at its last dot and appends the extension. For example, "chara\model.pmx" with
// ".txt" gives "chara\model.txt", and with "" gives the stem "chara\model".
std::string sibling_path(const char* model_path, const char* extension) {
    std::string path = model_path;
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.resize(dot);
    return path + extension;
}

// The kit is given UTF-8 paths. A failed conversion gives an empty string, and the converted
// buffer is freed in the host allocator.
std::string code_page_to_utf8(const char* path) {
    char* utf8 = charset_convert(path, charset_code_page_to_utf8);
    std::string out = utf8 ? utf8 : "";
    if (utf8) NIVO_FREE(MASCOT_UNIT, utf8);
    return out;
}

}  // namespace

// A function-local static built on the first call, so every model shares this one kit.
modelkit::kit& model_kit() {
    static modelkit::kit kit;
    return kit;
}

// A missing file returns nullptr without a report; only a failed kit load is reported.
mascot_model* model_load(const char* path) {
    if (!file_exists(path)) return nullptr;
    std::string error;
    int handle = model_kit().model_load(code_page_to_utf8(path), &error);
    if (handle < 0) {
        MASCOT_REPORT("モデル[%s]をロードできませんでした。", path);
        return nullptr;
    }
    auto* model = static_cast<mascot_model*>(NIVO_MALLOC(MASCOT_UNIT, sizeof(mascot_model)));
    // The kit handle is deleted when the record cannot be allocated, so a failed load leaves
    // nothing attached.
    if (!model) {
        model_kit().model_delete(handle);
        return nullptr;
    }
    // Every field starts at zero, so a model without area files has area_count 0 for each motion.
    std::memset(model, 0, sizeof *model);
    model->handle = handle;
    model->motion_count = model_kit().motion_count(handle);
    string_format(model->path, sizeof model->path, "%s", path);
    model_view_defaults(&model->view);
    std::string view_path = sibling_path(path, ".txt");
    // Without model.txt, the defaults set just above stay in force.
    if (char* text = file_load_text(view_path.c_str(), 0)) {
        model_view_parse(text, &model->view);
        NIVO_FREE(MASCOT_UNIT, text);
    }
    // -1 means no attachment, because model_fade_out_current and the fade code treat any value of
    // 0 or more as a live attachment.
    model->fade_attachment = -1;
    model->attachment = -1;
    lipsync_bind(model->mouth, handle);
    gaze_bind(model->gaze, handle);
    std::string stem = sibling_path(path, "");
    // Only the first model_click_motions motions can have areas. The file for motion 2 of
    // "chara\model.pmx" is "chara\model002.txt".
    for (int m = 0; m < model->motion_count && m < model_click_motions; ++m) {
        char area_path[300];
        std::snprintf(area_path, sizeof area_path, "%s%03d.txt", stem.c_str(), m);
        if (char* text = file_load_text(area_path, 0)) {
            model->area_count[m] = model_areas_parse(text, model->areas[m]);
            NIVO_FREE(MASCOT_UNIT, text);
        }
    }
    return model;
}

std::vector<model_unreadable_file> model_unreadable_files(const mascot_model* model) {
    std::vector<model_unreadable_file> files;
    if (!model) return files;
    // Each path is converted back to the system code page; if the conversion fails, the UTF-8 path
    // is kept.
    for (const auto& file : model_kit().unreadable_files(model->handle)) {
        char* path = charset_convert(file.path.c_str(), charset_utf8_to_code_page);
        files.push_back({path ? path : file.path, file.motion});
        if (path) NIVO_FREE(MASCOT_UNIT, path);
    }
    return files;
}

void model_release(mascot_model* model) {
    if (!model) {
        MASCOT_REPORT("model_release: no model");
        return;
    }
    model_kit().model_delete(model->handle);
    NIVO_FREE(MASCOT_UNIT, model);
}

int model_play_list(mascot_model* model, const char* name) {
    if (!model || !name) {
        MASCOT_REPORT("model_play_list: no model or name");
        return 0;
    }
    // model.txt is read afresh so that $select draws again at every start.
    std::string view_path = sibling_path(model->path, ".txt");
    char* text = file_load_text(view_path.c_str(), 0);
    int entries[model_list_limit], count = 0, loops = 0;
    // found is false both when model.txt is missing and when the list is not in it; the playing
    // motion is then left untouched.
    bool found = text && model_list_parse(text, name, entries, &count, &loops, motion_exists, model);
    if (text) NIVO_FREE(MASCOT_UNIT, text);
    if (!found) return 0;

    modelkit::kit& kit = model_kit();
    // The current attachment must become the outgoing one before it is overwritten below, or it
    // would stay attached with no fade.
    model_fade_out_current(model);
    string_format(model->list_name, sizeof model->list_name, "%s", name);
    // Copies the whole array, but only the first count entries are used.
    std::memcpy(model->list, entries, sizeof entries);
    model->list_count = count;
    model->list_loops = loops;
    model->list_position = 0;
    model->attachment = kit.motion_attach(model->handle, entries[0]);
    model->time = 0;
    model->length = kit.attached_total_time(model->handle, model->attachment);
    // With the clock stopped, the next frame counts no time for the new motion, so it shows the
    // motion's first pose.
    model->clock_running = 0;
    return 1;
}

void model_fade_out_current(mascot_model* model) {
    // An older outgoing motion is detached first, so at most two attachments exist at once.
    if (model->fading && model->fade_attachment >= 0) model_kit().motion_detach(model->handle, model->fade_attachment);
    if (model->attachment >= 0) {
        model->fade_attachment = model->attachment;
        model->fade_time = model->time;
        model->fading = 1;
        model->fade_weight = 1.0f;
    } else {
        model->fade_attachment = -1;
        model->fading = 0;
        model->fade_weight = 0;
    }
}

int model_hit_test(const mascot_model* model, POINT point, SIZE client, char* label, std::size_t size) {
    if (!model || client.cx <= 0 || client.cy <= 0) return 0;
    // Past the end of an exhausted list, the areas of the last motion played apply.
    int position = model->list_position < model->list_count ? model->list_position : model->list_count - 1;
    int motion = model->list_count > 0 && position >= 0 ? model->list[position] : 0;
    if (motion < 0 || motion >= model_click_motions) return 0;
    // A client area one pixel high has no half height to divide by.
    int c = client.cx / 2, m = client.cy / 2 > 0 ? client.cy / 2 : 1;
    // A click exactly on the centre counts as the left side.
    bool left_side = point.x <= c;
    // Horizontal distance from the centre, with half the height as 50. In a 200 x 400 client, x =
    // 150 gives |150 - 100| / 200 * 50 = 12.5 before model_saturated_int.
    int h = model_saturated_int(std::abs(static_cast<double>(point.x) - c) / m * 50);
    // Height as a percentage from the top: y = 100 in a 400-high client gives 25.
    int v = model_saturated_int(static_cast<double>(point.y) / client.cy * 100);
    for (int i = 0; i < model->area_count[motion]; ++i) {
        const click_area& a = model->areas[motion][i];
        int reach = left_side ? a.left : a.right;
        // The first area in file order wins. h must lie below that side's reach, and v strictly
        // between top and bottom.
        if (h >= 0 && h < reach && a.top < v && v < a.bottom) {
            string_format(label, size, "%s", a.label);
            return 1;
        }
    }
    return 0;
}
