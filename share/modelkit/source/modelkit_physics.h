// The rigid bodies and joints of a model simulated with Bullet, between the
// animation and the skinning of every frame:
//   pose.evaluate_before_physics();   // animation, append transforms, IK
//   physics.step(pose, seconds);      // bodies follow or drive their bones
//   pose.evaluate_after_physics();
// Bodies of the "follows the bone" kind are moved by their bones; "physics"
// bodies move their bones; "physics with the bone's position" bodies turn
// their bones but leave them where the animation put them.  Joints are 6DOF
// springs with limits.  Time advances in fixed steps of 1/60 s, the step the
// format's runtime simulates these models with, so results depend only on the
// total time given, not on how it was cut up.
//
// Threads: one simulation belongs to the thread that owns its pose.
#pragma once

#include <memory>
#include <vector>

#include "modelkit_model_data.h"
#include "modelkit_pose.h"

namespace modelkit {

class model_physics {
public:
    explicit model_physics(const model_data& data);
    ~model_physics();
    model_physics(const model_physics&) = delete;
    model_physics& operator=(const model_physics&) = delete;

    // True when the model has bodies to simulate.
    bool active() const;
    // Advances the simulation by seconds (whole fixed steps; the remainder is
    // kept for the next call) and writes the simulated bones into the pose.
    // Call between evaluate_before_physics and evaluate_after_physics.
    void step(model_pose& pose, float seconds);
    // Warm start: every body is put where the current pose says, at rest, and
    // the simulation runs settle_seconds with that pose held, so that hair
    // and skirts hang when the first frame is shown and nothing jumps when a
    // motion starts from a different pose.  Call where step would be called.
    void reset(model_pose& pose, float settle_seconds = 1.0f);

    // A body's global transform (for tests and tools).
    mat4 body_transform(int body) const;
    // Bones that physics moves (mode 1 and 2 bodies' bones).
    const std::vector<char>& driven_bones() const;

    static constexpr float fixed_step = 1.0f / 60.0f;

private:
    struct world;
    std::unique_ptr<world> world_;
};

// Frame evaluation with or without a simulation: the pose halves with the
// step between them.  physics may be null.
void evaluate_with_physics(model_pose& pose, model_physics* physics, float seconds);

struct motion_data;
struct motion_binding;
// The pose at a frame of one motion with the simulation run from frame 0 (a
// warm start there, then steps of 1/60 s): what tools show for one frame.
void pose_simulated_to(model_pose& pose, model_physics& physics, const motion_data& motion,
                       const motion_binding& binding, float frame);

}  // namespace modelkit
