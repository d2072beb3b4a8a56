/*
 * Simulates a model's rigid bodies and joints in a Bullet world and exchanges transforms with a
 * model_pose. Each body keeps an offset to its bone, so kinematic bodies are placed as bone global
 * times offset, and simulated bones are read back as body transform times the inverse offset. step
 * copies kinematic bodies from the pose, runs whole fixed steps from accumulated time, then writes
 * dynamic bodies' bones and their descendants back. reset teleports every body to the pose at rest
 * before settling. pose_simulated_to replays a motion from frame 0 in half-frame steps.
 */
#include "modelkit_physics.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "modelkit_animation.h"

namespace modelkit {

namespace {

// Model units are about 8 cm; the format's runtime uses this gravity.
constexpr float gravity = -9.8f * 10.0f;
// Whole steps are taken out of pending before this cap, so extra steps are dropped, not carried:
// with 0.5 s pending, 30 steps are counted and pending is emptied, but only 12 run.
constexpr int max_steps_per_call = 12;  // a long stall is not caught up in one frame

// mat4 is indexed m[column][row] with the translation in m[3], while btMatrix3x3 takes its nine
// values row by row, hence the transposed order.
btTransform to_bullet(const mat4& m) {
    btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                      m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

// Only the 3x3 basis and origin are written; the fourth row and column keep mat4's default values.
mat4 from_bullet(const btTransform& t) {
    mat4 m;
    const btMatrix3x3& b = t.getBasis();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.m[c][r] = static_cast<float>(b[r][c]);
    const btVector3& o = t.getOrigin();
    m.m[3][0] = static_cast<float>(o.x());
    m.m[3][1] = static_cast<float>(o.y());
    m.m[3][2] = static_cast<float>(o.z());
    return m;
}

// Shape 0 is a sphere of radius size.x, 1 a box with half extents size, and any other value a
// capsule of radius size.x and height size.y. The capsule height is clamped to zero rather than
// floored.
std::unique_ptr<btCollisionShape> shape_of(const rigid_body& b) {
    // Sizes of zero or below would make degenerate shapes; a tiny floor keeps
    // a careless file simulating.
    auto at_least = [](float v) { return std::max(v, 1e-3f); };
    switch (b.shape) {
    case 0: return std::make_unique<btSphereShape>(at_least(b.size.x));
    case 1: return std::make_unique<btBoxShape>(btVector3(at_least(b.size.x), at_least(b.size.y), at_least(b.size.z)));
    default: return std::make_unique<btCapsuleShape>(at_least(b.size.x), std::max(b.size.y, 0.0f));
    }
}

// Kinematic bodies read their place from here; Bullet asks at every step.
struct bone_motion_state : btMotionState {
    // Written by follow_bones and place_all for kinematic bodies, and by Bullet itself for dynamic
    // ones.
    btTransform transform;
    void getWorldTransform(btTransform& out) const override { out = transform; }
    void setWorldTransform(const btTransform& in) override { transform = in; }
};

}  // namespace

struct model_physics::world {
    const model_data& data;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};

    // Members are destroyed in reverse order, so rigid goes before the motion state and shape it
    // points to.
    struct body {
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<bone_motion_state> motion;
        std::unique_ptr<btRigidBody> rigid;
        mat4 offset;          // the body relative to its bone at rest
        mat4 inverse_offset;  // the bone relative to the body
        int bone = -1;
        // 0 follows the bone; a nonzero mode with positive mass is simulated, and 2 also keeps the
        // bone's animated translation.
        int mode = 0;
    };
    std::vector<body> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    // One entry per bone, set to 1 when a simulated body drives it; it is passed to
    // update_descendants.
    std::vector<char> driven;
    float pending = 0;  // time given but not yet stepped

    explicit world(const model_data& d) : data(d) { dynamics.setGravity(btVector3(0, gravity, 0)); }
    // Constraints and bodies are removed before the members are destroyed, because bodies and
    // joints are destroyed before dynamics and it must not keep pointers to them.
    ~world() {
        for (auto& j : joints) dynamics.removeConstraint(j.get());
        for (auto& b : bodies) dynamics.removeRigidBody(b.rigid.get());
    }

    void add_body(const rigid_body& source);
    void add_joint(const joint& source);
    // A body without a bone uses the default matrix, so it stays at its rest place in model space.
    mat4 bone_global(const model_pose& pose, int bone) const { return bone >= 0 ? pose.global(bone) : mat4{}; }
    void follow_bones(const model_pose& pose);
    void write_bones(model_pose& pose);
    void place_all(const model_pose& pose);
};

void model_physics::world::add_body(const rigid_body& source) {
    body b;
    b.bone = source.bone;
    b.mode = source.mode;
    b.shape = shape_of(source);
    mat4 rest = mat4_rigid(source.position, quat_from_euler(source.rotation));
    vec3 bone_position = b.bone >= 0 ? data.bones[static_cast<std::size_t>(b.bone)].position : vec3{};
    // This assumes the bone's rest global transform is a plain translation to its position. For a
    // bone at (0,10,0) and a body at (0,12,0), the offset translates by (0,2,0).
    b.offset = mat4_translation(-bone_position) * rest;
    b.inverse_offset = inverse_rigid(b.offset);

    // A body with nonzero mode but zero mass becomes kinematic: it follows its bone and does not
    // mark the bone as driven.
    bool dynamic = b.mode != 0 && source.mass > 0;
    btScalar mass = dynamic ? source.mass : 0;
    btVector3 inertia(0, 0, 0);
    if (dynamic) b.shape->calculateLocalInertia(mass, inertia);
    b.motion = std::make_unique<bone_motion_state>();
    b.motion->transform = to_bullet(rest);
    btRigidBody::btRigidBodyConstructionInfo info(mass, b.motion.get(), b.shape.get(), inertia);
    info.m_linearDamping = std::clamp(source.linear_damping, 0.0f, 1.0f);
    info.m_angularDamping = std::clamp(source.angular_damping, 0.0f, 1.0f);
    info.m_restitution = source.restitution;
    info.m_friction = source.friction;
    info.m_additionalDamping = true;
    b.rigid = std::make_unique<btRigidBody>(info);
    if (!dynamic) {
        b.rigid->setCollisionFlags(b.rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    // Bodies are never deactivated, so kinematic moves and springs act on every step.
    b.rigid->setActivationState(DISABLE_DEACTIVATION);
    b.rigid->setSleepingThresholds(0.01f, 0.1f * pi / 180.0f);
    // The file's mask names the groups this body does not collide with.
    int group = 1 << (source.group & 15);
    // For example, group 2 gives bit 4, and a file mask of 0x0001 gives 0xFFFE, so the body skips
    // group 0 only.
    int mask = ~static_cast<int>(source.mask) & 0xFFFF;
    dynamics.addRigidBody(b.rigid.get(), group, mask);
    if (dynamic && b.bone >= 0) driven[static_cast<std::size_t>(b.bone)] = 1;
    bodies.push_back(std::move(b));
}

void model_physics::world::add_joint(const joint& source) {
    // Joints with a missing body or with both ends on one body are skipped.
    if (source.body_a < 0 || source.body_b < 0 || source.body_a == source.body_b) return;
    btRigidBody* a = bodies[static_cast<std::size_t>(source.body_a)].rigid.get();
    btRigidBody* b = bodies[static_cast<std::size_t>(source.body_b)].rigid.get();
    btTransform at = to_bullet(mat4_rigid(source.position, quat_from_euler(source.rotation)));
    // The joint frame is taken at rest in each body's local space; the bodies' world transforms
    // come from their motion states set in add_body.
    btTransform in_a = a->getWorldTransform().inverse() * at;
    btTransform in_b = b->getWorldTransform().inverse() * at;
    auto spring = std::make_unique<btGeneric6DofSpringConstraint>(*a, *b, in_a, in_b, true);
    spring->setLinearLowerLimit(btVector3(source.linear_lower.x, source.linear_lower.y, source.linear_lower.z));
    spring->setLinearUpperLimit(btVector3(source.linear_upper.x, source.linear_upper.y, source.linear_upper.z));
    spring->setAngularLowerLimit(btVector3(source.angular_lower.x, source.angular_lower.y, source.angular_lower.z));
    spring->setAngularUpperLimit(btVector3(source.angular_upper.x, source.angular_upper.y, source.angular_upper.z));
    const float stiffness[6] = {source.spring_linear.x,  source.spring_linear.y,  source.spring_linear.z,
                                source.spring_angular.x, source.spring_angular.y, source.spring_angular.z};
    // Axes 0 to 2 are linear and 3 to 5 angular; a zero stiffness leaves that axis without a
    // spring.
    for (int i = 0; i < 6; ++i) {
        if (stiffness[i] == 0) continue;
        spring->enableSpring(i, true);
        spring->setStiffness(i, stiffness[i]);
    }
    // The rest offsets between the bodies become the springs' rest position.
    spring->setEquilibriumPoint();
    // The second argument turns off collisions between the two linked bodies.
    dynamics.addConstraint(spring.get(), true);
    joints.push_back(std::move(spring));
}

void model_physics::world::follow_bones(const model_pose& pose) {
    for (auto& b : bodies) {
        if (!b.rigid->isStaticOrKinematicObject()) continue;
        // Bullet reads this through the motion state at the next step.
        b.motion->transform = to_bullet(bone_global(pose, b.bone) * b.offset);
    }
}

void model_physics::world::write_bones(model_pose& pose) {
    for (auto& b : bodies) {
        if (b.bone < 0 || b.rigid->isStaticOrKinematicObject()) continue;
        // Mode 2 then replaces the translation with the animated one, so the bone turns but does
        // not move.
        mat4 global = from_bullet(b.rigid->getWorldTransform()) * b.inverse_offset;
        if (b.mode == 2) {
            vec3 animated = translation_of(pose.global(b.bone));
            global.m[3][0] = animated.x;
            global.m[3][1] = animated.y;
            global.m[3][2] = animated.z;
        }
        pose.set_global(b.bone, global);
    }
    // Bones below a simulated bone that physics does not drive follow it.
    for (auto& b : bodies)
        if (b.bone >= 0 && !b.rigid->isStaticOrKinematicObject()) pose.update_descendants(b.bone, driven);
}

// Every body, dynamic ones included, is teleported and stripped of velocity and forces, so the
// settle starts from rest.
void model_physics::world::place_all(const model_pose& pose) {
    for (auto& b : bodies) {
        btTransform t = to_bullet(bone_global(pose, b.bone) * b.offset);
        b.motion->transform = t;
        b.rigid->setWorldTransform(t);
        b.rigid->setInterpolationWorldTransform(t);
        b.rigid->setLinearVelocity(btVector3(0, 0, 0));
        b.rigid->setAngularVelocity(btVector3(0, 0, 0));
        b.rigid->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        b.rigid->setInterpolationAngularVelocity(btVector3(0, 0, 0));
        b.rigid->clearForces();
    }
}

model_physics::model_physics(const model_data& data) : world_(std::make_unique<world>(data)) {
    // driven must be sized before add_body indexes it. Joints come after bodies because add_joint
    // looks up bodies by their index in rigid_bodies.
    world_->driven.assign(data.bones.size(), 0);
    world_->bodies.reserve(data.rigid_bodies.size());
    for (const auto& b : data.rigid_bodies) world_->add_body(b);
    for (const auto& j : data.joints) world_->add_joint(j);
}

model_physics::~model_physics() = default;

bool model_physics::active() const { return !world_->bodies.empty(); }

void model_physics::step(model_pose& pose, float seconds) {
    if (!active()) return;
    world& w = *world_;
    w.follow_bones(pose);
    // For example, 0.02 s from an empty pending gives one step and leaves about 0.0033 s; the next
    // 0.02 s gives 0.0233 s and one step. Non-finite or non-positive seconds add nothing, but the
    // bones are still followed and written.
    if (std::isfinite(seconds) && seconds > 0) w.pending += seconds;
    int steps = static_cast<int>(w.pending / fixed_step);
    w.pending -= static_cast<float>(steps) * fixed_step;
    steps = std::min(steps, max_steps_per_call);
    // With maxSubSteps 0, Bullet takes exactly one step of the given length, with no
    // interpolation.
    for (int i = 0; i < steps; ++i) w.dynamics.stepSimulation(fixed_step, 0, fixed_step);
    w.write_bones(pose);
}

void model_physics::reset(model_pose& pose, float settle_seconds) {
    if (!active()) return;
    world& w = *world_;
    w.place_all(pose);
    w.pending = 0;
    // The quotient is truncated; zero or negative settle_seconds gives no steps.
    int steps = static_cast<int>(settle_seconds / fixed_step);
    // The kinematic bodies are placed once, so the pose is held for all settle steps.
    w.follow_bones(pose);
    for (int i = 0; i < steps; ++i) w.dynamics.stepSimulation(fixed_step, 0, fixed_step);
    w.write_bones(pose);
}

mat4 model_physics::body_transform(int body) const {
    // body indexes bodies in the order of model_data::rigid_bodies.
    return from_bullet(world_->bodies[static_cast<std::size_t>(body)].rigid->getWorldTransform());
}

const std::vector<char>& model_physics::driven_bones() const { return world_->driven; }

void evaluate_with_physics(model_pose& pose, model_physics* physics, float seconds) {
    pose.evaluate_before_physics();
    if (physics) physics->step(pose, seconds);
    pose.evaluate_after_physics();
}

void pose_simulated_to(model_pose& pose, model_physics& physics, const motion_data& motion,
                       const motion_binding& binding, float frame) {
    apply_motions(pose, {{&motion, &binding, 0.0f, 1.0f}});
    pose.evaluate_before_physics();
    physics.reset(pose);
    pose.evaluate_after_physics();
    const float frames_per_step = 0.5f;  // 30 motion frames per second, 60 steps
    // The 1e-4 tolerance absorbs drift from summing 0.5. For frame 2.25, steps run at 0.5, 1, 1.5
    // and 2.
    for (float f = frames_per_step; f <= frame + 1e-4f; f += frames_per_step) {
        apply_motions(pose, {{&motion, &binding, f, 1.0f}});
        evaluate_with_physics(pose, &physics, 1.0f / 60.0f);
    }
    // A frame between two steps is shown with the simulation of the step before it.
    float stepped = std::floor(frame / frames_per_step) * frames_per_step;
    // For 2.25, stepped is 2.0, so the pose at 2.25 is evaluated with zero seconds: kinematic
    // bodies follow it, while simulated bones come from the step at 2.0.
    if (frame > stepped + 1e-4f) {
        apply_motions(pose, {{&motion, &binding, frame, 1.0f}});
        evaluate_with_physics(pose, &physics, 0.0f);
    }
}

}  // namespace modelkit
