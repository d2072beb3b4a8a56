// modelrender <model> [--motion file.vmd] [--frame N] [--size WxH] [--samples N] [--quality Q]
//             [--camera px,py,pz,tx,ty,tz] [--model-pos x,y,z] [--model-rot x,y,z]
//             [--near-far n,f] [--background r,g,b] -o out.png
// modelrender <model> [options as above] --bench N [--redraw-moved]
//
// Renders one frame of a model to PNG through the same kit facade the host
// uses.  With --bench it draws N frames the way the host does (clear, camera,
// placement, motion time advanced by half a frame, draw, present) and prints
// the mean and median milliseconds of the whole frame and of each stage; -o
// then writes the last frame.  --redraw-moved draws as the host does: each
// frame only where the model moved since the last.  Defaults are those of a character's view settings: camera at
// (0, 10, -22) looking at (0, 10, 0), model at (0, -5, -5), near 0.1, far 250,
// background (1, 1, 1), 800x600, 4 samples, anti-aliasing quality 2 (0 to 3:
// how textures are filtered, see modelkit_render.h).  Without --motion the model's own
// motion 0 is played when it has one.  Physics runs from frame 0 to --frame.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modelkit_facade.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace modelkit;

namespace {

bool parse_floats(const char* text, int count, float* out) {
    std::string s = text;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(s.c_str() + at, &end);
        if (end == s.c_str() + at) return false;
        at = static_cast<std::size_t>(end - s.c_str());
        if (i + 1 < count) {
            if (at >= s.size() || s[at] != ',') return false;
            ++at;
        }
    }
    return at == s.size();
}

int usage() {
    std::fprintf(stderr,
                 "usage: modelrender <model> [--motion file.vmd] [--frame N] [--size WxH] [--samples N] [--quality Q]\n"
                 "       [--camera px,py,pz,tx,ty,tz] [--model-pos x,y,z] [--model-rot x,y,z] [--near-far n,f]\n"
                 "       [--background r,g,b] (-o out.png | --bench N [--redraw-moved] [-o last.png])\n");
    return 2;
}

// Per-frame milliseconds of one stage over the benchmark's frames.
struct stage_samples {
    const char* name;
    std::vector<double> ms;
};

void print_stages(std::vector<stage_samples>& stages) {
    std::printf("%-10s %10s %10s\n", "stage", "mean ms", "median ms");
    for (auto& stage : stages) {
        if (stage.ms.empty()) continue;
        double sum = 0;
        for (double v : stage.ms) sum += v;
        std::vector<double> sorted = stage.ms;
        std::sort(sorted.begin(), sorted.end());
        std::size_t n = sorted.size();
        double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        std::printf("%-10s %10.3f %10.3f\n", stage.name, sum / static_cast<double>(n), median);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string model_path, motion_path, output;
    float frame = 0, camera_values[6] = {0, 10, -22, 0, 10, 0}, position[3] = {0, -5, -5}, rotation[3] = {0, 0, 0};
    float near_far[2] = {0.1f, 250}, background[3] = {1, 1, 1}, size[2] = {800, 600};
    int samples = 4, bench_frames = 0, quality = default_texture_quality;
    bool redraw_moved = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--redraw-moved") {
            redraw_moved = true;
            continue;
        }
        if (arg == "--motion" && value) motion_path = value;
        else if (arg == "--frame" && value) ok = parse_floats(value, 1, &frame);
        else if (arg == "--samples" && value) {
            float n = 0;
            ok = parse_floats(value, 1, &n);
            samples = static_cast<int>(n);
        } else if (arg == "--quality" && value) {
            float q = 0;
            ok = parse_floats(value, 1, &q) && (q == 0 || q == 1 || q == 2 || q == 3);
            quality = static_cast<int>(q);
        } else if (arg == "--size" && value) {
            std::string s = value;
            auto x = s.find('x');
            ok = x != std::string::npos && parse_floats(s.substr(0, x).c_str(), 1, size) &&
                 parse_floats(s.substr(x + 1).c_str(), 1, size + 1);
        } else if (arg == "--camera" && value) ok = parse_floats(value, 6, camera_values);
        else if (arg == "--model-pos" && value) ok = parse_floats(value, 3, position);
        else if (arg == "--model-rot" && value) ok = parse_floats(value, 3, rotation);
        else if (arg == "--near-far" && value) ok = parse_floats(value, 2, near_far);
        else if (arg == "--background" && value) ok = parse_floats(value, 3, background);
        else if (arg == "-o" && value) output = value;
        else if (arg == "--bench" && value) {
            float n = 0;
            ok = parse_floats(value, 1, &n) && n >= 1 && n <= 100000;
            bench_frames = static_cast<int>(n);
        } else if (model_path.empty() && arg.rfind("-", 0) != 0) {
            model_path = arg;
            continue;
        } else return usage();
        if (!ok) {
            std::fprintf(stderr, "modelrender: bad value for %s\n", arg.c_str());
            return 2;
        }
        ++i;
    }
    if (model_path.empty() || (output.empty() && bench_frames == 0)) return usage();
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8 && samples != 16) {
        std::fprintf(stderr, "modelrender: --samples takes 1, 2, 4, 8 or 16\n");
        return 2;
    }

    kit k;
    k.redraw_only_what_moves(redraw_moved);
    k.set_antialiasing_quality(quality);
    k.set_background({static_cast<std::uint8_t>(background[0]), static_cast<std::uint8_t>(background[1]),
                      static_cast<std::uint8_t>(background[2])});
    if (!k.initialise(static_cast<int>(size[0]), static_cast<int>(size[1]), samples)) {
        std::fprintf(stderr, "modelrender: cannot make a %gx%g picture\n", size[0], size[1]);
        return 2;
    }
    std::string error;
    int model = k.model_load(model_path, &error);
    if (model < 0) {
        std::fprintf(stderr, "modelrender: %s\n", error.c_str());
        return 1;
    }
    int motion = 0;
    if (!motion_path.empty()) {
        motion = k.motion_add(model, motion_path, &error);
        if (motion < 0) {
            std::fprintf(stderr, "modelrender: %s: %s\n", motion_path.c_str(), error.c_str());
            return 1;
        }
    }
    int attachment = motion < k.motion_count(model) ? k.motion_attach(model, motion) : -1;
    float length = attachment >= 0 ? k.attached_total_time(model, attachment) : 0;
    if (attachment >= 0) {
        // Physics is simulated from frame 0 in display frames of 1/60 s.
        for (float f = 0; f < frame; f += 0.5f) {
            k.attachment_set_time(model, attachment, f);
            k.model_update(model);
        }
    }
    // Draws one frame as the host does; returns what the clear cost (ms).
    auto draw_frame = [&](float time) {
        auto start = std::chrono::steady_clock::now();
        k.clear();
        double clear_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        k.camera_set_near_far(near_far[0], near_far[1]);
        k.camera_set_position_target({camera_values[0], camera_values[1], camera_values[2]},
                                     {camera_values[3], camera_values[4], camera_values[5]});
        k.model_set_position(model, {position[0], position[1], position[2]});
        k.model_set_rotation(model, {rotation[0], rotation[1], rotation[2]});
        for (int m = 0; m < k.material_count(model); ++m) k.material_set_outline(model, m, 0, 0);
        if (attachment >= 0) k.attachment_set_time(model, attachment, time);
        k.model_draw(model);
        return clear_ms;
    };
    if (bench_frames > 0) {
        std::vector<stage_samples> stages{{"frame", {}}, {"clear", {}},  {"animate", {}},
                                          {"skin", {}},  {"raster", {}}, {"present", {}}};
        float time = frame;
        draw_frame(time);  // warm-up: first touch of the buffers and textures
        k.present();
        std::clock_t cpu_start = std::clock();
        auto wall_start = std::chrono::steady_clock::now();
        for (int i = 0; i < bench_frames; ++i) {
            auto start = std::chrono::steady_clock::now();
            double clear_ms = draw_frame(time);
            k.present();
            double frame_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const kit::stage_times& t = k.last_stage_times();
            stages[0].ms.push_back(frame_ms);
            stages[1].ms.push_back(clear_ms);
            stages[2].ms.push_back(t.animate);
            stages[3].ms.push_back(t.skin);
            stages[4].ms.push_back(t.raster);
            stages[5].ms.push_back(t.present);
            time += 0.5f;
            if (length > 0 && time >= length) time = 0;
        }
        double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / bench_frames;
        double wall_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count() /
            bench_frames;
        std::printf("%d frames of %s at %gx%g, %d samples%s\n", bench_frames, model_path.c_str(), size[0], size[1],
                    samples, redraw_moved ? ", redrawn where it moved" : "");
        print_stages(stages);
        // On a busy machine the wall clock counts the waits for a core too; the
        // processor time of all threads per frame shows the work alone.
        std::printf("processor time per frame, all threads: %.3f ms (wall %.3f ms)\n", cpu_ms, wall_ms);
        if (output.empty()) return 0;
    } else {
        draw_frame(frame);
    }
    const bgra_image& picture = k.present();

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        std::uint32_t p = picture.pixels[i];
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba[i * 4 + 3] = 255;
    }
    if (!stbi_write_png(output.c_str(), picture.width, picture.height, 4, rgba.data(), picture.width * 4)) {
        std::fprintf(stderr, "modelrender: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
