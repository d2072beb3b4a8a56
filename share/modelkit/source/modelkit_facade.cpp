/*
 * Keeps loaded models in a handle-indexed list of instances, each holding its pose, physics,
 * motion attachments and per-model overrides, and drives them all through one renderer. A draw
 * runs model_update, which blends the attached motions, applies morph overrides and extra
 * rotations, and evaluates the pose around a physics reset or step; it then skins the mesh and
 * hands it to the renderer. present resolves the renderer's image. Handles are slot indices that
 * find checks on every call, and deleting a model leaves an empty slot for the next load to reuse.
 */
#include "modelkit_facade.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "modelkit_animation.h"
#include "modelkit_physics.h"

namespace modelkit {

namespace {
double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

struct kit::attachment {
    int motion = -1;  // -1: a free slot
    motion_binding binding;
    float time = 0;
    float rate = 1;
};

struct kit::instance {
    loaded_model loaded;
    std::unique_ptr<model_pose> pose;
    // Real-time physics (the host's physics mode 1): stepped by the time the
    // heaviest attachment advanced since the last draw.
    std::unique_ptr<model_physics> physics;
    bool warm_start = true;  // place the bodies afresh at the next draw
    float last_time = -1;    // the heaviest attachment's time at the last draw
    float elapsed = -1;      // the clock's seconds for the next update, negative: none given
    skinned_mesh mesh;
    std::vector<const image*> pictures;
    std::vector<attachment> attachments;
    vec3 position, rotation;
    std::vector<vec2> outlines;                         // width and dot width per material (not drawn)
    std::vector<float> morph_overrides;                 // per morph; negative: the motions decide
    std::vector<std::pair<int, quat>> extra_rotations;  // bone, rotation after the motions
};

kit::kit() = default;
kit::~kit() { end(); }

// Falls back to the software renderer when no backend is passed. If the resize fails the renderer
// is dropped and 0 is returned, so later draws and presents do nothing. Settings chosen before
// initialise are handed to the new renderer here.
int kit::initialise(int width, int height, int samples, std::unique_ptr<renderer> backend) {
    renderer_ = backend ? std::move(backend) : make_software_renderer();
    if (!renderer_->resize(width, height, samples)) {
        renderer_.reset();
        return 0;
    }
    renderer_->redraw_only_what_moves(redraw_only_what_moves_);
    renderer_->set_texture_quality(antialiasing_quality_);
    renderer_->clear(background_);
    return 1;
}

void kit::end() {
    // Each model's data is released while the renderer still exists, before the renderer itself is
    // dropped; the destructor runs this too.
    for (auto& m : models_)
        if (m && renderer_) renderer_->release_model(m->loaded.data);
    models_.clear();
    renderer_.reset();
}

kit::instance* kit::find(int handle) const {
    // Returns null both for out-of-range handles and for slots emptied by model_delete.
    if (handle < 0 || static_cast<std::size_t>(handle) >= models_.size()) return nullptr;
    return models_[static_cast<std::size_t>(handle)].get();
}

const loaded_model* kit::model(int handle) const {
    instance* m = find(handle);
    return m ? &m->loaded : nullptr;
}

const model_pose* kit::pose(int handle) const {
    instance* m = find(handle);
    return m ? m->pose.get() : nullptr;
}

int kit::model_load(const std::string& path, std::string* error) {
    auto m = std::make_unique<instance>();
    std::string message;
    // On failure nothing is added, and the message is written only when an error string is given.
    if (!load_model_file(path, m->loaded, message)) {
        if (error) *error = message;
        return -1;
    }
    m->pose = std::make_unique<model_pose>(m->loaded.data);
    m->physics = std::make_unique<model_physics>(m->loaded.data);
    // A texture that failed to load keeps a null entry, so the indices still line up with the
    // model's texture list.
    for (const auto& t : m->loaded.textures) m->pictures.push_back(t.loaded ? &t.picture : nullptr);
    // Every material starts with an outline width and a dot width of 1.
    m->outlines.assign(m->loaded.data.materials.size(), {1, 1});
    // The first empty slot is reused, so a handle freed by model_delete may come back for a
    // different model.
    for (std::size_t i = 0; i < models_.size(); ++i)
        if (!models_[i]) {
            models_[i] = std::move(m);
            return static_cast<int>(i);
        }
    models_.push_back(std::move(m));
    return static_cast<int>(models_.size() - 1);
}

int kit::model_delete(int handle) {
    instance* m = find(handle);
    if (!m) return 0;
    if (renderer_) renderer_->release_model(m->loaded.data);
    // The slot stays in the list as null, so every other handle keeps its index.
    models_[static_cast<std::size_t>(handle)].reset();
    return 1;
}

int kit::motion_count(int handle) const {
    instance* m = find(handle);
    return m ? static_cast<int>(m->loaded.motions.size()) : 0;
}

std::vector<kit::unreadable_file> kit::unreadable_files(int handle) const {
    std::vector<unreadable_file> files;
    instance* m = find(handle);
    if (!m) return files;
    for (const loaded_motion& motion : m->loaded.motions)
        if (!motion.loaded) files.push_back({motion.path, true});
    for (const texture_entry& texture : m->loaded.textures)
        if (!texture.loaded && !texture.resolved.empty()) files.push_back({texture.resolved, false});
    return files;
}

int kit::motion_add(int handle, const std::string& path, std::string* error) {
    instance* m = find(handle);
    if (!m) return -1;
    loaded_motion motion{static_cast<int>(m->loaded.motions.size()), path, false, false, {}, {}};
    motion.loaded = load_motion_file(path, motion.data, motion.error);
    if (!motion.loaded) {
        if (error) *error = motion.error;
        return -1;
    }
    // Attachments keep pointers into this list: re-bind nothing, the bindings
    // hold indices only, and motion data is reached through the list each draw.
    m->loaded.motions.push_back(std::move(motion));
    return static_cast<int>(m->loaded.motions.size() - 1);
}

float kit::motion_total_time(int handle, int motion) const {
    instance* m = find(handle);
    if (!m || motion < 0 || static_cast<std::size_t>(motion) >= m->loaded.motions.size()) return -1;
    const loaded_motion& lm = m->loaded.motions[static_cast<std::size_t>(motion)];
    // An index in range whose motion failed to load reports 0; -1 means the handle or the index is
    // invalid.
    return lm.loaded ? static_cast<float>(lm.data.last_frame) : 0.0f;
}

int kit::motion_attach(int handle, int motion) {
    instance* m = find(handle);
    // motion_total_time also serves as the range check for the motion index.
    if (!m || motion_total_time(handle, motion) < 0) return -1;
    attachment a;
    a.motion = motion;
    a.binding = bind_motion(m->loaded.data, m->loaded.motions[static_cast<std::size_t>(motion)].data);
    // A motion that starts with nothing to fade from may start in another
    // pose: the bodies start there too instead of being flung across.
    bool fading_from_another = false;
    // Only another attachment with a positive rate counts as something to fade from; a detached
    // slot or a rate of 0 does not.
    for (const attachment& other : m->attachments) fading_from_another |= other.motion >= 0 && other.rate > 0;
    if (!fading_from_another) m->warm_start = true;
    // Detached slots are reused, so an attachment index may be handed out again.
    for (std::size_t i = 0; i < m->attachments.size(); ++i)
        if (m->attachments[i].motion < 0) {
            m->attachments[i] = std::move(a);
            return static_cast<int>(i);
        }
    m->attachments.push_back(std::move(a));
    return static_cast<int>(m->attachments.size() - 1);
}

namespace {
template <class Instance>
auto* attachment_of(Instance* m, int index) {
    using attachment_type = std::remove_reference_t<decltype(m->attachments[0])>;
    // An index that points at a detached slot counts as invalid, so the setters and detach fail on
    // it.
    if (!m || index < 0 || static_cast<std::size_t>(index) >= m->attachments.size() ||
        m->attachments[static_cast<std::size_t>(index)].motion < 0)
        return static_cast<attachment_type*>(nullptr);
    return &m->attachments[static_cast<std::size_t>(index)];
}
// Seconds to simulate between two draws, from how far the motion time (30
// frames a second) moved.  A jump backwards (a loop or a new motion) or a
// long stall counts as one display frame.
float physics_seconds(float last_time, float time) {
    // Example: time moving from frame 10 to frame 12 gives 2 / 30 s; moving from 20 back to 5, or
    // forward by 7 frames, gives 1/60 s.
    if (last_time < 0 || time < 0) return 1.0f / 60.0f;
    float frames = time - last_time;
    if (frames < 0 || frames > 6) return 1.0f / 60.0f;
    return frames / 30.0f;
}
}  // namespace

float kit::attached_total_time(int handle, int index) const {
    auto* a = attachment_of(find(handle), index);
    return a ? motion_total_time(handle, a->motion) : -1.0f;
}

int kit::attachment_set_time(int handle, int index, float time) {
    auto* a = attachment_of(find(handle), index);
    if (!a) return 0;
    a->time = time;
    return 1;
}

int kit::attachment_set_blend_rate(int handle, int index, float rate) {
    auto* a = attachment_of(find(handle), index);
    if (!a) return 0;
    // Rates are clamped to the range 0 to 1; at 0 the attachment stays, but the blend leaves it
    // out.
    a->rate = rate < 0 ? 0 : rate > 1 ? 1 : rate;
    return 1;
}

int kit::motion_detach(int handle, int index) {
    auto* a = attachment_of(find(handle), index);
    if (!a) return 0;
    *a = attachment{};
    return 1;
}

int kit::model_set_position(int handle, vec3 position) {
    instance* m = find(handle);
    if (!m) return 0;
    m->position = position;
    return 1;
}

int kit::model_set_rotation(int handle, vec3 radians) {
    instance* m = find(handle);
    if (!m) return 0;
    m->rotation = radians;
    return 1;
}

int kit::material_count(int handle) const {
    instance* m = find(handle);
    return m ? static_cast<int>(m->loaded.data.materials.size()) : 0;
}

int kit::material_set_outline(int handle, int material, float width, float dot_width) {
    instance* m = find(handle);
    if (!m || material < 0 || static_cast<std::size_t>(material) >= m->outlines.size()) return 0;
    m->outlines[static_cast<std::size_t>(material)] = {width, dot_width};
    return 1;
}

void kit::set_antialiasing_quality(int quality) {
    antialiasing_quality_ = texture_quality(quality);
    if (renderer_) renderer_->set_texture_quality(antialiasing_quality_);
}

void kit::redraw_only_what_moves(bool on) {
    redraw_only_what_moves_ = on;
    if (renderer_) renderer_->redraw_only_what_moves(on);
}

void kit::clear() {
    if (renderer_) renderer_->clear(background_);
}

void kit::camera_set_near_far(float near_plane, float far_plane) {
    camera_.near_plane = near_plane;
    camera_.far_plane = far_plane;
}

void kit::camera_set_position_target(vec3 position, vec3 target) {
    camera_.position = position;
    camera_.target = target;
}

void kit::set_blend_mode(int mode, int parameter) {
    blend_mode_ = mode;
    blend_parameter_ = parameter;
}

int kit::morph_find(int handle, const std::string& name) const {
    instance* m = find(handle);
    if (!m) return -1;
    const auto& morphs = m->loaded.data.morphs;
    for (std::size_t i = 0; i < morphs.size(); ++i)
        if (morphs[i].name == name) return static_cast<int>(i);
    return -1;
}

int kit::morph_set_override(int handle, int morph, float weight) {
    instance* m = find(handle);
    if (!m || morph < 0 || static_cast<std::size_t>(morph) >= m->loaded.data.morphs.size()) return 0;
    if (m->morph_overrides.empty()) m->morph_overrides.assign(m->loaded.data.morphs.size(), -1.0f);
    // Any negative weight becomes -1, which hands the morph back to the motions, and weights above
    // 1 are capped at 1. The override list is created on first use, with every entry at -1.
    m->morph_overrides[static_cast<std::size_t>(morph)] = weight < 0 ? -1.0f : std::min(weight, 1.0f);
    return 1;
}

int kit::bone_find(int handle, const std::string& name) const {
    instance* m = find(handle);
    if (!m) return -1;
    const auto& bones = m->loaded.data.bones;
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int kit::bone_set_extra_rotation(int handle, int bone, quat rotation) {
    instance* m = find(handle);
    if (!m || bone < 0 || static_cast<std::size_t>(bone) >= m->loaded.data.bones.size()) return 0;
    // A bone has at most one extra rotation; setting it again replaces the earlier one.
    for (auto& entry : m->extra_rotations)
        if (entry.first == bone) {
            entry.second = rotation;
            return 1;
        }
    m->extra_rotations.emplace_back(bone, rotation);
    return 1;
}

int kit::model_update(int handle) {
    instance* m = find(handle);
    if (!m) return 0;
    std::vector<motion_layer> layers;
    float heaviest_time = -1, heaviest_rate = 0;
    for (const attachment& a : m->attachments) {
        if (a.motion < 0) continue;
        const loaded_motion& lm = m->loaded.motions[static_cast<std::size_t>(a.motion)];
        float time = a.time;
        float length = static_cast<float>(lm.data.last_frame);
        // Looping motions wrap the time into the range 0 to length, negative times included: with
        // length 100, time -30 gives -30, then 70, then 70, and time 250 gives 50.
        if (lm.loops && length > 0) time = std::fmod(std::fmod(time, length) + length, length);
        layers.push_back({&lm.data, &a.binding, time, a.rate});
        // The physics clock follows the set time, not the wrapped one, of the attachment with the
        // highest positive rate, the first of them on a tie. When every rate is 0 it stays -1.
        if (a.rate > heaviest_rate) heaviest_rate = a.rate, heaviest_time = a.time;
    }
    apply_motions(*m->pose, layers);
    // Overrides replace the blended morph weights after the motions, but only where they are
    // non-negative.
    for (std::size_t i = 0; i < m->morph_overrides.size() && i < m->pose->morph_weights.size(); ++i)
        if (m->morph_overrides[i] >= 0) m->pose->morph_weights[i] = m->morph_overrides[i];
    // Each extra rotation is multiplied onto the blended rotation on the right, and the result is
    // renormalised.
    for (const auto& [bone, turn] : m->extra_rotations)
        if (static_cast<std::size_t>(bone) < m->pose->input.size())
            m->pose->input[static_cast<std::size_t>(bone)].rotation =
                normalize(m->pose->input[static_cast<std::size_t>(bone)].rotation * turn);
    // Physics runs between the two evaluate stages, so it sees the motion pose and the final stage
    // sees its result.
    m->pose->evaluate_before_physics();
    // A warm start places the bodies to match the pose instead of stepping them. Otherwise the
    // step uses the seconds given to model_set_elapsed, or failing that, seconds derived from the
    // motion time.
    if (m->warm_start) {
        m->physics->reset(*m->pose);
        m->warm_start = false;
    } else {
        m->physics->step(*m->pose, m->elapsed >= 0 ? m->elapsed : physics_seconds(m->last_time, heaviest_time));
    }
    // Given seconds apply to one update only. last_time is stored even when it is -1, which makes
    // the next derived step 1/60 s.
    m->elapsed = -1;
    m->last_time = heaviest_time;
    m->pose->evaluate_after_physics();
    return 1;
}

int kit::model_set_elapsed(int handle, float seconds) {
    instance* m = find(handle);
    // NaN, infinities and negative seconds are refused, and the previous value is kept.
    if (!m || !std::isfinite(seconds) || seconds < 0) return 0;
    m->elapsed = seconds;
    return 1;
}

int kit::model_draw(int handle) {
    instance* m = find(handle);
    auto start = std::chrono::steady_clock::now();
    // The animate timing covers the whole of model_update, physics included.
    if (!m || !renderer_ || !model_update(handle)) return 0;
    stages_.animate = milliseconds_since(start);
    start = std::chrono::steady_clock::now();
    skin_model(*m->pose, m->mesh);
    stages_.skin = milliseconds_since(start);
    start = std::chrono::steady_clock::now();
    renderer_->draw({&m->loaded.data, &m->mesh, &m->pictures, m->position, m->rotation}, camera_);
    stages_.raster = milliseconds_since(start);
    return 1;
}

const bgra_image& kit::present() {
    // Without a renderer a shared empty image is returned, so callers always receive a reference
    // to an existing object.
    static const bgra_image empty;
    if (!renderer_) return empty;
    auto start = std::chrono::steady_clock::now();
    const bgra_image& picture = renderer_->resolve();
    stages_.present = milliseconds_since(start);
    return picture;
}

}  // namespace modelkit
