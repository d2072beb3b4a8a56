// VRM spring bones: hair, skirts and ribbons that swing after the body.
// Verlet integration of each joint's tail with stiffness, drag and gravity,
// pushed out of sphere, capsule and plane colliders, optionally in the space
// of a centre node; the joint then turns toward its tail.  The arithmetic and
// the order of every update follow the format's reference runtime (three-vrm)
// step by step, down to which world matrices are fresh at which moment, so
// that the same file swings the same way here and there.
//
// Everything works on the glTF node tree in the file's own space
// (vrm_node_pose); vrm_pose_from_kit and vrm_pose_to_kit carry a node pose
// from and to the kit's model_pose.  Time advances in fixed steps like the
// rigid-body physics: results depend only on the total time given.
//
// Threads: one simulation belongs to the thread that owns its pose.
#pragma once

#include <vector>

#include "modelkit_model_data.h"

namespace modelkit {

class model_pose;

// The local transform of every glTF node, relative to its parent.
struct vrm_node_pose {
    std::vector<vec3> translation;
    std::vector<quat> rotation;
    std::vector<vec3> scale;

    static vrm_node_pose rest(const vrm_data& vrm);
};

class vrm_spring_bones {
public:
    explicit vrm_spring_bones(const vrm_data& vrm);

    bool active() const { return !joints_.empty(); }
    // Takes the pose's spring joints as their rest and puts every tail where
    // the pose holds it, at rest (three-vrm's setInitState).
    void reset(const vrm_node_pose& pose);
    // Advances by seconds in whole fixed steps (the remainder is kept for the
    // next call) and turns the spring joints of pose.  After a long stall at
    // most catch_up_limit steps are run; the rest of the time is dropped.
    void step(vrm_node_pose& pose, float seconds);
    // One update of delta seconds, as three-vrm's manager.update(delta).
    void update(vrm_node_pose& pose, float delta);

    // Nodes whose rotation the springs set.
    const std::vector<char>& driven_nodes() const { return driven_; }

    static constexpr float fixed_step = 1.0f / 60.0f;
    static constexpr int catch_up_limit = 8;

private:
    struct joint {
        int bone, child, center;
        vrm_spring_joint settings;
        std::vector<int> colliders;
        mat4 initial_local;
        quat initial_rotation;
        vec3 initial_child_position, bone_axis;
        vec3 current_tail, previous_tail;
        float world_length = 0;
    };
    struct collider_object {
        const vrm_collider* shape;
        mat4 matrix;  // the node's world with the offset as translation
    };

    mat4 local_of(const vrm_node_pose& pose, int node) const;
    const mat4& parent_world(int node) const;
    void update_world(const vrm_node_pose& pose, int node);
    void update_colliders_of(int node);
    void update_children(const vrm_node_pose& pose, int node);
    quat update_joint(joint& j, float delta);  // the bone's new local rotation
    void collide(const joint& j, vec3& tail, vec3 bone_position) const;
    void sort_joints();

    const vrm_data& vrm_;
    std::vector<joint> joints_;       // in update order
    std::vector<collider_object> colliders_;
    std::vector<std::vector<int>> node_colliders_;  // per node, its collider objects
    std::vector<char> is_joint_bone_;  // per node
    std::vector<char> driven_;
    std::vector<int> ancestors_;  // refreshed before the joints, in order
    bool ancestors_from_root_ = false;
    std::vector<mat4> world_;     // per node: its last computed world matrix
    std::vector<mat4> local_;     // per node: the local matrix that world was made from (joints)
    float carried_ = 0;
};

// The node pose that a kit pose shows (glTF space), and back: the kit bones
// of the given nodes set to what the node pose says, their descendants
// following.
void vrm_pose_from_kit(const model_data& data, const model_pose& pose, vrm_node_pose& out);
void vrm_pose_to_kit(const model_data& data, const vrm_node_pose& nodes, const std::vector<char>& which,
                     model_pose& pose);

}  // namespace modelkit
