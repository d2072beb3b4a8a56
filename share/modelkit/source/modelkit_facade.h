// The kit as the host drives it: one explicit context holding the drawing
// surface, the loaded models and their attached motions, with exactly the
// operations the host needs (initialise, end, load and delete models, motion
// counts and lengths, attach, time, blend rate, detach, placement, materials
// and outlines, clear, camera, blend mode, draw, present).
//
// Threads: a kit belongs to the thread that drives it (the host's
// user-interface thread); nothing in it is locked.
//
// Time is in motion frames (30 per second of the source).  A motion's total
// time is its last keyframe's frame.  Times past the end hold the last pose,
// except for motions of the "L" (loop) form, whose times wrap around.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modelkit_load.h"
#include "modelkit_pose.h"
#include "modelkit_render.h"

namespace modelkit {

class kit {
public:
    kit();
    ~kit();
    kit(const kit&) = delete;
    kit& operator=(const kit&) = delete;

    // The drawing surface: size and 1, 2, 4, 8 or 16 samples.  0 on failure.
    // Draws with the given renderer, or the software one when none is given.
    int initialise(int width, int height, int samples, std::unique_ptr<renderer> backend = nullptr);
    void end();
    bool initialised() const { return renderer_ != nullptr; }

    // A handle (0 or more), or -1 when the model cannot be loaded.  Its numbered
    // motion files are loaded with it.  path is UTF-8.
    int model_load(const std::string& path, std::string* error = nullptr);
    int model_delete(int handle);
    int motion_count(int handle) const;
    // Files of a loaded model that were found but could not be read: its
    // numbered motions and its textures (UTF-8 paths), each with whether it is
    // a motion (else a picture).  The model loads without them.
    struct unreadable_file {
        std::string path;
        bool motion;
    };
    std::vector<unreadable_file> unreadable_files(int handle) const;
    // Loads one more motion from a VMD file into the model; its number, or -1.
    int motion_add(int handle, const std::string& path, std::string* error = nullptr);
    float motion_total_time(int handle, int motion) const;  // 0 or less when it does not exist

    // An attachment index (0 or more) at full blend rate and time 0, or -1.
    int motion_attach(int handle, int motion);
    float attached_total_time(int handle, int attachment) const;
    int attachment_set_time(int handle, int attachment, float time);
    int attachment_set_blend_rate(int handle, int attachment, float rate);
    int motion_detach(int handle, int attachment);

    int model_set_position(int handle, vec3 position);
    int model_set_rotation(int handle, vec3 radians);
    int material_count(int handle) const;
    int material_set_outline(int handle, int material, float width, float dot_width);

    // The anti-aliasing quality (0 to 3, see texture_quality in
    // modelkit_render.h), from the next draw on; 2 unless set.
    void set_antialiasing_quality(int quality);
    void set_background(colour c) { background_ = c; }
    void clear();
    void camera_set_near_far(float near_plane, float far_plane);
    void camera_set_position_target(vec3 position, vec3 target);
    // Only alpha blending at 255 (full opacity) is used; other modes are kept as given.
    void set_blend_mode(int mode, int parameter);
    // A morph's index by its name (UTF-8), or -1.
    int morph_find(int handle, const std::string& name) const;
    // Holds a morph at a weight (0 to 1) over whatever the motions give it, from
    // the next draw on; a negative weight hands it back to the motions.
    int morph_set_override(int handle, int morph, float weight);

    // A bone's index by its name (UTF-8), or -1.
    int bone_find(int handle, const std::string& name) const;
    // Turns a bone by a further local rotation after the motions, from the next
    // draw on (the identity rotation turns it back to the motions' pose).
    int bone_set_extra_rotation(int handle, int bone, quat rotation);

    // Poses the model from its attachments and advances its physics by the
    // time the heaviest attachment moved since the last update, or by the
    // seconds given to model_set_elapsed for this update.
    int model_update(int handle);
    // The clock's seconds since the model's last update, for its physics: a
    // program that keeps its own clock hands it over, so that hair and skirts
    // move in real time even while a motion is held or starts again (still in
    // the simulation's fixed steps).  Used by the next update only.
    int model_set_elapsed(int handle, float seconds);
    // model_update, then draws the model.
    int model_draw(int handle);
    // From now on (and after initialise) a frame of one model draws again only
    // where it moved since the last frame, within a quarter of a pixel; the
    // rest of the picture is kept.  For a program that draws a mostly still
    // character many times a second.  Off by default.
    void redraw_only_what_moves(bool on);
    // The frame drawn since the last clear.
    const bgra_image& present();
    // The part of the picture the last present changed: only it needs copying
    // to the window again.
    pixel_rect present_area() const { return renderer_ ? renderer_->changed_area() : pixel_rect{}; }

    // What the last model_draw and present cost, in milliseconds of the
    // steady clock, for benchmarks and the status of the program.
    struct stage_times {
        double animate = 0;  // motions applied, bones, IK and morphs evaluated
        double skin = 0;
        double raster = 0;
        double present = 0;  // samples resolved into the picture
    };
    const stage_times& last_stage_times() const { return stages_; }

    const loaded_model* model(int handle) const;
    // The pose of the last update (bones after IK and physics), or null.
    const model_pose* pose(int handle) const;

private:
    struct attachment;
    struct instance;
    instance* find(int handle) const;

    std::unique_ptr<renderer> renderer_;
    std::vector<std::unique_ptr<instance>> models_;
    colour background_{1, 1, 1};
    camera camera_;
    int blend_mode_ = 1, blend_parameter_ = 255;
    bool redraw_only_what_moves_ = false;
    int antialiasing_quality_ = default_texture_quality;
    stage_times stages_;
};

}  // namespace modelkit
