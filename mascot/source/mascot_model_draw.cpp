#include "mascot_model_draw.h"

#include <emmintrin.h>

#include <clocale>
#include <cstdint>
#include <cstring>

#include "modelkit_render_d3d11.h"
#include "nivoapi_memory.h"
#include "nivoapi_show.h"

namespace {

// The frame's pixels carry in their alpha how much of each the model covers
// (0 nothing, 255 wholly); an anti-aliased edge pixel's colour is the
// model's mixed with the clear colour (the key) in that share.  These turn
// such a pixel into what the window needs.

// One channel of the model's colour times its cover: the key's share taken
// out.  Never above the cover (a premultiplied colour).
inline std::uint32_t covered_part(std::uint32_t channel, std::uint32_t cover, std::uint32_t key) {
    std::uint32_t key_share = (255 - cover) * key / 255;
    std::uint32_t part = channel > key_share ? channel - key_share : 0;
    return part < cover ? part : cover;
}

// An edge pixel (alpha between 0 and 255) for the window's own alpha: the
// premultiplied colour, the cover as alpha.
inline std::uint32_t premultiplied(std::uint32_t p, COLORREF key) {
    std::uint32_t a = p >> 24;
    return a << 24 | covered_part((p >> 16) & 0xFF, a, GetRValue(key)) << 16 |
           covered_part((p >> 8) & 0xFF, a, GetGValue(key)) << 8 | covered_part(p & 0xFF, a, GetBValue(key));
}

// An edge pixel for the colour key: the key or the model's own colour, never
// a mix of the two (a mix of the dark key and the model is a dark rim on a
// light desktop).  Edge pixels the model covers half or more show its
// colour, the rest the key.
inline std::uint32_t keyed(std::uint32_t p, std::uint32_t key_pixel, COLORREF key) {
    std::uint32_t a = p >> 24;
    if (a < 128) return key_pixel;
    auto unmixed = [a](std::uint32_t part) { return (part * 255 + a / 2) / a; };
    return 0xFF000000u | unmixed(covered_part((p >> 16) & 0xFF, a, GetRValue(key))) << 16 |
           unmixed(covered_part((p >> 8) & 0xFF, a, GetGValue(key))) << 8 |
           unmixed(covered_part(p & 0xFF, a, GetBValue(key)));
}

// Converts a row of the frame for the window: pixels the model covers wholly
// are copied, pixels it does not cover become `uncovered`, edge pixels go
// through `edge`.  Most of a frame is the first two kinds: they are taken four
// at a time (a whole 800 x 600 frame in about a millisecond, against 2.5 one
// by one).
template <class Edge>
void convert_row(std::uint32_t* to, const std::uint32_t* from, int x0, int x1, std::uint32_t uncovered, Edge edge) {
    const __m128i one = _mm_set1_epi32(1), not_edge = _mm_set1_epi32(0xFE), zero = _mm_setzero_si128();
    const __m128i blank = _mm_set1_epi32(static_cast<int>(uncovered));
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        __m128i alpha = _mm_srli_epi32(p, 24);
        // alpha + 1 has none of the bits 1 to 7 exactly for alpha 0 and 255.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(alpha, one), not_edge), zero)) != 0xFFFF) {
            for (int k = 0; k < 4; ++k) {
                std::uint32_t q = from[x + k], a = q >> 24;
                to[x + k] = a == 255 ? q : a == 0 ? uncovered : edge(q);
            }
            continue;
        }
        __m128i none = _mm_cmpeq_epi32(alpha, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_andnot_si128(none, p), _mm_and_si128(none, blank)));
    }
    for (; x < x1; ++x) {
        std::uint32_t q = from[x], a = q >> 24;
        to[x] = a == 255 ? q : a == 0 ? uncovered : edge(q);
    }
}

// Whether the system composes a layered window's own alpha over the
// desktop.  Windows does on every desktop.  Wine hands the window to X,
// where only a compositing manager blends it; without one (a bare X server,
// most window managers) X shows the premultiplied colours as they are: every
// half-covered pixel darkened, the very rim the colour key had.  A Win32
// program cannot ask X whether a compositing manager runs, so under Wine the
// colour key stays.
bool system_composes_pixel_alpha() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
}

// Copies the frame into the window: only the rectangle that changed since the
// last frame (the window keeps the rest), the whole picture first.
void present(renderer_part& state, HDC dc) {
    modelkit::kit& kit = model_kit();
    const modelkit::bgra_image& picture = kit.present();
    if (!state.surface_dc || picture.width != state.width || picture.height != state.height) return;
    modelkit::pixel_rect area =
        state.whole_present ? modelkit::pixel_rect{0, 0, state.width, state.height} : kit.present_area();
    state.whole_present = false;
    ++state.frames;
    if (area.empty()) return;
    auto* bits = static_cast<std::uint32_t*>(state.surface_bits);
    const COLORREF key = state.key;
    const std::uint32_t key_pixel = 0xFF000000u | GetRValue(key) << 16 | GetGValue(key) << 8 | GetBValue(key);
    for (int y = area.y0; y < area.y1; ++y) {
        std::uint32_t* to = bits + static_cast<std::size_t>(y) * state.width;
        const std::uint32_t* from = picture.pixels.data() + static_cast<std::size_t>(y) * state.width;
        if (state.pixel_alpha)
            convert_row(to, from, area.x0, area.x1, 0, [key](std::uint32_t p) { return premultiplied(p, key); });
        else
            convert_row(to, from, area.x0, area.x1, key_pixel,
                        [key, key_pixel](std::uint32_t p) { return keyed(p, key_pixel, key); });
    }
    if (!state.pixel_alpha) {
        BitBlt(dc, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, state.surface_dc, area.x0, area.y0,
               SRCCOPY);
        return;
    }
    // The window keeps its place; only the changed rectangle is handed over.
    SIZE size{state.width, state.height};
    POINT origin{0, 0};
    RECT dirty{area.x0, area.y0, area.x1, area.y1};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(state.translate), AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO update{sizeof update, nullptr, nullptr, &size, state.surface_dc, &origin, 0, &blend,
                                   ULW_ALPHA, &dirty};
    if (!UpdateLayeredWindowIndirect(state.window, &update)) {
        // Refused (a window made see-through by its colour key before): the
        // colour key from now on.
        MASCOT_REPORT("The window's own alpha was refused; the colour key is used");
        state.pixel_alpha = false;
        state.whole_present = true;
        SetLayeredWindowAttributes(state.window, key, static_cast<BYTE>(state.translate), LWA_COLORKEY | LWA_ALPHA);
    }
}

// Motion time is counted in the motion format's frames, 30 to a second.
constexpr double motion_frames_per_second = 30;
// A cross-fade lowers the outgoing motion's weight by 0.03 for every
// sixtieth of a second: it lasts the time of 34 frames at 60 a second (about
// 0.57 s), whatever the frame rate.
constexpr double fade_weight_per_second = 0.03 * 60;
// A longer gap between two frames is a pause (the window was hidden, the
// machine suspended), not a slow frame: the motion resumes where it stood
// instead of jumping ahead.
constexpr clock_micros longest_step = clock_per_second;

void motion_step(mascot_model* model, double seconds) {
    model->time += static_cast<float>(seconds * motion_frames_per_second);
    if (model->fading) model->fade_weight -= static_cast<float>(seconds * fade_weight_per_second);
}

// The clock's seconds since the model's previous frame, and the clock noted.
double seconds_since_last_frame(mascot_model* model, clock_micros now) {
    clock_micros step = model->clock_running ? now - model->clock_at : 0;
    model->clock_running = 1;
    model->clock_at = now;
    if (step < 0) step = 0;
    if (step > longest_step) step = longest_step;
    return static_cast<double>(step) / clock_per_second;
}

// Moves to the next motion of the list, or starts the list again (looping) or
// the resting list "everyday" (played once) when it is exhausted.  False when
// nothing could be started.
bool next_motion(mascot_model* model) {
    modelkit::kit& kit = model_kit();
    ++model->list_position;
    if (model->list_position < model->list_count) {
        model_fade_out_current(model);
        model->attachment = kit.motion_attach(model->handle, model->list[model->list_position]);
        model->time = 0;
        model->length = kit.attached_total_time(model->handle, model->attachment);
        return true;
    }
    char name[256];
    std::strcpy(name, model->list_loops && model->list_name[0] ? model->list_name : "everyday");
    return model_play_list(model, name) != 0;
}

// Brings the motions forward to now: the current motion's time, the fade's
// weight, and the next motion once the current one has ended.  The next
// motion starts where the ended one would have been had it gone on, so that a
// list keeps its pace however seldom frames come.
// Returns the clock's seconds since the previous frame.
double motion_advance(mascot_model* model, clock_micros now) {
    double seconds = seconds_since_last_frame(model, now);
    motion_step(model, seconds);
    if (model->time < model->length) return seconds;
    float reached = model->time, ended = model->length;
    model->time = ended;  // the outgoing motion is held at its last pose
    if (next_motion(model)) {
        model->clock_running = 1;  // started inside this frame: counting goes on from now
        motion_step(model, (reached - ended) / motion_frames_per_second);
    } else {
        model->time = reached;  // tried again on the next frame
    }
    return seconds;
}

}  // namespace

int renderer_samples(int size_setting) { return modelkit::samples_for_setting(size_setting); }

unsigned long renderer_frame_count(const renderer_part& state) { return state.frames; }

bool renderer_uses_gpu(const renderer_part& state) { return state.gpu; }

bool renderer_uses_pixel_alpha(const renderer_part& state) { return state.pixel_alpha; }

void renderer_see_through(renderer_part& state, HWND window, COLORREF key, int translate) {
    state.key = key;
    state.translate = translate < 0 ? 0 : translate > 255 ? 255 : translate;
    if (state.pixel_alpha && state.window == window) {
        state.whole_present = true;  // the next frame carries the new alpha
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    SetLayeredWindowAttributes(window, key, static_cast<BYTE>(state.translate), LWA_COLORKEY | LWA_ALPHA);
}

void renderer_present_whole(renderer_part& state) { state.whole_present = true; }

int renderer_start(renderer_part& state, HWND window, int width, int height, int quality, int size_setting,
                   int renderer_setting) {
    (void)quality;                       // both renderers have one quality
    std::setlocale(LC_ALL, "Japanese");  // the runtime's text functions as the host's texts expect
    modelkit::kit& kit = model_kit();
    kit.set_background({1, 1, 1});
    modelkit::renderer_choice choice = renderer_setting == 1   ? modelkit::renderer_choice::gpu
                                       : renderer_setting == 2 ? modelkit::renderer_choice::software
                                                               : modelkit::renderer_choice::automatic;
    modelkit::renderer_report report;
    int samples = renderer_samples(size_setting);
    // The character stands beside the user's work all day, mostly still:
    // each frame is drawn again only where it moved.
    kit.redraw_only_what_moves(true);
    state.gpu = false;
    if (kit.initialise(width, height, samples, modelkit::make_renderer(choice, &report))) {
        state.gpu = report.gpu;
    } else if (!report.gpu || !kit.initialise(width, height, samples)) {
        return 0;  // a GPU that cannot make the surface falls back to software
    }
    state.whole_present = true;
    state.window = window;
    state.width = width;
    state.height = height;
    state.surface = show_create_dib(width, height, &state.surface_bits);
    state.surface_dc = state.surface ? CreateCompatibleDC(nullptr) : nullptr;
    if (!state.surface_dc) return 0;
    state.surface_dc_old = SelectObject(state.surface_dc, state.surface);
    state.pixel_alpha = window && system_composes_pixel_alpha();
    if (state.pixel_alpha) {
        // A window once given a colour key refuses UpdateLayeredWindow until
        // it is made layered afresh.
        LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~WS_EX_LAYERED);
        SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
    }
    return 1;
}

int renderer_end(renderer_part& state) {
    model_kit().end();
    if (state.surface_dc) {
        SelectObject(state.surface_dc, state.surface_dc_old);
        DeleteDC(state.surface_dc);
    }
    if (state.surface) DeleteObject(state.surface);
    state = renderer_part{};
    return 1;
}

int model_draw_frame(renderer_part& state, HDC dc, mascot_model* model, const view_override& view, clock_micros now) {
    if (state.drawing) return 1;
    state.drawing = true;
    modelkit::kit& kit = model_kit();
    if (!model) {
        kit.set_background({1, 1, 1});
        kit.clear();
        present(state, dc);
        state.drawing = false;
        return 1;
    }
    // Hair and skirts move by the same clock as the motions.
    kit.model_set_elapsed(model->handle, static_cast<float>(motion_advance(model, now)));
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
    } else if (model->fading) {
        kit.motion_detach(model->handle, model->fade_attachment);
        kit.attachment_set_blend_rate(model->handle, model->attachment, 1);
        model->fading = 0;
        model->fade_weight = 0;
        model->fade_attachment = -1;
    }
    kit.model_draw(model->handle);
    present(state, dc);
    state.drawing = false;
    return 1;
}
