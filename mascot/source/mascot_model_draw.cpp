#include "mascot_model_draw.h"

#include <clocale>
#include <cstring>

#include "nivoapi_memory.h"
#include "nivoapi_show.h"

namespace {

struct renderer_state {
    HWND window = nullptr;
    HBITMAP surface = nullptr;  // a DIB the frame is copied into for BitBlt
    void* surface_bits = nullptr;
    int width = 0, height = 0;
    bool drawing = false;
    unsigned long frames = 0;
} state;

void present(HDC dc) {
    const modelkit::bgra_image& picture = model_kit().present();
    if (!state.surface || picture.width != state.width || picture.height != state.height) return;
    std::memcpy(state.surface_bits, picture.pixels.data(), picture.pixels.size() * 4);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, state.surface);
    BitBlt(dc, 0, 0, state.width, state.height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ++state.frames;
}

// Moves to the next motion of the list, or starts the list again (looping) or
// the resting list "everyday" (played once) when it is exhausted.
void next_motion(mascot_model* model) {
    modelkit::kit& kit = model_kit();
    ++model->list_position;
    if (model->list_position < model->list_count) {
        model_fade_out_current(model);
        model->attachment = kit.motion_attach(model->handle, model->list[model->list_position]);
        model->time = 0;
        model->length = kit.attached_total_time(model->handle, model->attachment);
        return;
    }
    char name[256];
    std::strcpy(name, model->list_loops && model->list_name[0] ? model->list_name : "everyday");
    model_play_list(model, name);
}

}  // namespace

int renderer_samples(int size_setting) { return modelkit::samples_for_setting(size_setting); }

unsigned long renderer_frame_count() { return state.frames; }

int renderer_start(HWND window, int width, int height, int quality, int size_setting) {
    (void)quality;  // the software renderer has one quality
    std::setlocale(LC_ALL, "Japanese");  // the runtime's text functions as the host's texts expect
    modelkit::kit& kit = model_kit();
    kit.set_background({1, 1, 1});
    if (!kit.initialise(width, height, renderer_samples(size_setting))) return 0;
    state.window = window;
    state.width = width;
    state.height = height;
    state.surface = show_create_dib(width, height, &state.surface_bits);
    return state.surface ? 1 : 0;
}

int renderer_end() {
    model_kit().end();
    if (state.surface) DeleteObject(state.surface);
    state = renderer_state{};
    return 1;
}

int model_draw_frame(HDC dc, mascot_model* model, const view_override& view) {
    if (state.drawing) return 1;
    state.drawing = true;
    modelkit::kit& kit = model_kit();
    if (!model) {
        kit.set_background({1, 1, 1});
        kit.clear();
        present(dc);
        state.drawing = false;
        return 1;
    }
    kit.clear();
    const float* near_far = view.near_far_on ? view.near_far : model->view.near_far;
    const float* camera = view.camera_on ? view.camera : model->view.camera;
    const float* placement = view.model_on ? view.model : model->view.model;
    kit.camera_set_near_far(near_far[0], near_far[1]);
    kit.camera_set_position_target({camera[0], camera[1], camera[2]}, {camera[3], camera[4], camera[5]});
    kit.model_set_position(model->handle, {placement[0], placement[1], placement[2]});
    kit.model_set_rotation(model->handle, {placement[3], placement[4], placement[5]});
    for (int m = 0; m < kit.material_count(model->handle); ++m) kit.material_set_outline(model->handle, m, 0, 0);
    kit.set_blend_mode(1, 255);
    kit.set_background({static_cast<std::uint8_t>(model->view.background[0]),
                        static_cast<std::uint8_t>(model->view.background[1]),
                        static_cast<std::uint8_t>(model->view.background[2])});
    kit.attachment_set_time(model->handle, model->attachment, model->time);
    if (model->fading && model->fade_weight > 0) {
        kit.attachment_set_time(model->handle, model->fade_attachment, model->fade_time);
        kit.attachment_set_blend_rate(model->handle, model->attachment, 1 - model->fade_weight);
        kit.attachment_set_blend_rate(model->handle, model->fade_attachment, model->fade_weight);
        model->fade_weight -= 0.03f;
    } else if (model->fading) {
        kit.motion_detach(model->handle, model->fade_attachment);
        kit.attachment_set_blend_rate(model->handle, model->attachment, 1);
        model->fading = 0;
        model->fade_weight = 0;
        model->fade_attachment = -1;
    }
    kit.model_draw(model->handle);
    model->time += 0.5f;
    if (model->time >= model->length) next_motion(model);
    present(dc);
    state.drawing = false;
    return 1;
}
