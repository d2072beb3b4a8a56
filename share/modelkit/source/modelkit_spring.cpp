/*
 * Simulates spring-bone joints on a glTF node tree and converts poses between that tree and the
 * kit's bones. The constructor collects joints and colliders per node, then orders the joints so
 * each comes after the joints its parent and colliders hang under, and lists the non-joint nodes
 * to refresh first. reset builds every world matrix and records each joint's rest state and tail.
 * step splits time into fixed updates; each update refreshes that list, then handles each joint in
 * order: recompute its world, integrate its tail, turn the bone and refresh what hangs below it.
 * The world_ and local_ caches are shared by all steps, so each read sees whatever was written
 * last.
 */
#include "modelkit_spring.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "modelkit_pose.h"

namespace modelkit {

namespace {

// Columns 0 to 2 of the rotation are scaled by s.x, s.y and s.z, and column 3 takes t, giving
// translation * rotation * scale.
mat4 compose(vec3 t, quat q, vec3 s) {
    mat4 m = mat4_rotation(q);
    for (int r = 0; r < 3; ++r) {
        m.m[0][r] *= s.x;
        m.m[1][r] *= s.y;
        m.m[2][r] *= s.z;
    }
    m.m[3][0] = t.x, m.m[3][1] = t.y, m.m[3][2] = t.z;
    return m;
}

// The upper 3x3 applied to v, normalized (three.js's transformDirection).
vec3 direction(const mat4& m, vec3 v) { return normalize(transform_vector(m, v)); }

// three.js's Quaternion.setFromUnitVectors, branch for branch.
quat from_unit_vectors(vec3 from, vec3 to) {
    // r is 1 + cos of the angle. Nearly opposite vectors take a 180° turn about an axis
    // perpendicular to from. For from = (0,0,1), to = (0,0,-1): |x| = 0 is not above |z| = 1, so q
    // = (0,-1,0,0). Otherwise (cross, r) normalized is the half-angle quaternion: from x to y
    // gives (0,0,1,1), which normalizes to 90° about z.
    float r = dot(from, to) + 1;
    quat q;
    if (r < 1e-8f) {
        r = 0;
        if (std::fabs(from.x) > std::fabs(from.z)) q = {-from.y, from.x, 0, r};
        else q = {0, -from.z, from.y, r};
    } else {
        vec3 c = cross(from, to);
        q = {c.x, c.y, c.z, r};
    }
    return normalize(q);
}

// A node, a collider object (hung under its node) or the scene root, as
// three.js's object tree has them: the sort below walks that tree.
struct object_ref {
    // The scene root uses index -1. A collider's index is its position in vrm.colliders.
    enum kind_t { scene, node, collider } kind;
    int index;
    bool operator==(const object_ref& o) const { return kind == o.kind && index == o.index; }
};

}  // namespace

// One entry per node in node order, so pose indices match vrm.nodes.
vrm_node_pose vrm_node_pose::rest(const vrm_data& vrm) {
    vrm_node_pose pose;
    for (const vrm_node& n : vrm.nodes) {
        pose.translation.push_back(n.translation);
        pose.rotation.push_back(n.rotation);
        pose.scale.push_back(n.scale);
    }
    return pose;
}

// is_joint_bone_ and driven_ mark the same nodes. A joint's colliders are the flattened colliders
// of all its spring's groups, so a collider listed in two groups is tested twice.
vrm_spring_bones::vrm_spring_bones(const vrm_data& vrm) : vrm_(vrm) {
    std::size_t n = vrm.nodes.size();
    node_colliders_.resize(n);
    is_joint_bone_.assign(n, 0);
    driven_.assign(n, 0);
    world_.resize(n);
    local_.resize(n);
    for (std::size_t c = 0; c < vrm.colliders.size(); ++c) {
        colliders_.push_back({&vrm.colliders[c], {}});
        // The collider's node must index vrm.nodes; it is used unchecked.
        node_colliders_[static_cast<std::size_t>(vrm.colliders[c].node)].push_back(static_cast<int>(c));
    }
    for (const vrm_spring& spring : vrm.springs) {
        for (const vrm_spring_joint& settings : spring.joints) {
            joint j{};
            j.bone = settings.node;
            j.child = settings.child;
            j.center = spring.center;
            j.settings = settings;
            for (int g : spring.collider_groups)
                for (int c : vrm.collider_groups[static_cast<std::size_t>(g)].colliders) j.colliders.push_back(c);
            is_joint_bone_[static_cast<std::size_t>(j.bone)] = 1;
            driven_[static_cast<std::size_t>(j.bone)] = 1;
            joints_.push_back(std::move(j));
        }
    }
    sort_joints();
}

// three-vrm's joint order: a joint comes after every joint on the path from
// the root to its parent and to its colliders.  The nodes refreshed before
// the joints are the lowest common ancestor of what the joints depend on and
// its descendants down to the first joints.
void vrm_spring_bones::sort_joints() {
    std::size_t count = joints_.size();
    std::vector<std::vector<int>> joints_of_node(vrm_.nodes.size());
    // When a dependency's chain passes a joint bone, every joint on that node must be placed
    // first. This map finds them.
    for (std::size_t i = 0; i < count; ++i) joints_of_node[static_cast<std::size_t>(joints_[i].bone)].push_back(static_cast<int>(i));
    // Example: collider 3 on node 5, whose parent is root node 2, gives scene, node 2, node 5,
    // collider 3.
    auto chain = [&](object_ref o) {
        // Root first, the object last.
        std::vector<object_ref> path;
        if (o.kind == object_ref::collider) {
            path.push_back(o);
            o = {object_ref::node, vrm_.colliders[static_cast<std::size_t>(o.index)].node};
        }
        while (o.kind == object_ref::node) {
            path.push_back(o);
            int parent = vrm_.nodes[static_cast<std::size_t>(o.index)].parent;
            o = parent >= 0 ? object_ref{object_ref::node, parent} : object_ref{object_ref::scene, -1};
        }
        path.push_back(o);
        std::reverse(path.begin(), path.end());
        return path;
    };
    std::vector<char> tried(count, 0), done(count, 0);
    std::vector<int> order;
    std::vector<object_ref> ancestors;
    // Depth-first placement. tried is set before recursing, so re-entering a joint that is still
    // in progress returns at once, and the joint may land before one of its dependencies.
    std::function<void(int)> insert = [&](int i) {
        if (done[static_cast<std::size_t>(i)] || tried[static_cast<std::size_t>(i)]) return;  // a cycle is cut
        tried[static_cast<std::size_t>(i)] = 1;
        const joint& j = joints_[static_cast<std::size_t>(i)];
        std::vector<object_ref> dependencies;
        int parent = vrm_.nodes[static_cast<std::size_t>(j.bone)].parent;
        // Each joint depends on its parent node (or the scene) and on each of its colliders.
        dependencies.push_back(parent >= 0 ? object_ref{object_ref::node, parent} : object_ref{object_ref::scene, -1});
        for (int c : j.colliders) dependencies.push_back({object_ref::collider, c});
        for (const object_ref& dependency : dependencies) {
            bool met_joint = false;
            bool have_ancestor = false;
            object_ref ancestor{object_ref::scene, -1};
            // Root-first, all joints on any joint bone in the chain are placed first. ancestor
            // ends as the deepest object above the first joint bone, or the dependency itself when
            // the chain holds no joint.
            for (const object_ref& o : chain(dependency)) {
                if (o.kind == object_ref::node && is_joint_bone_[static_cast<std::size_t>(o.index)]) {
                    met_joint = true;
                    for (int other : joints_of_node[static_cast<std::size_t>(o.index)]) insert(other);
                } else if (!met_joint) {
                    ancestor = o;
                    have_ancestor = true;
                }
            }
            if (have_ancestor && std::find(ancestors.begin(), ancestors.end(), ancestor) == ancestors.end())
                ancestors.push_back(ancestor);
        }
        order.push_back(i);
        done[static_cast<std::size_t>(i)] = 1;
    };
    // Joints are tried in their gathered order, so independent joints keep it.
    for (std::size_t i = 0; i < count; ++i) insert(static_cast<int>(i));
    std::vector<joint> sorted;
    for (int i : order) sorted.push_back(joints_[static_cast<std::size_t>(i)]);
    joints_ = std::move(sorted);

    ancestors_.clear();
    if (ancestors.empty()) return;
    // Lowest common ancestor: the last object every chain shares.
    std::vector<object_ref> common = chain(ancestors[0]);
    for (const object_ref& a : ancestors) {
        std::vector<object_ref> path = chain(a);
        std::size_t k = 0;
        while (k < common.size() && k < path.size() && common[k] == path[k]) ++k;
        common.resize(k);
    }
    if (common.empty()) return;
    object_ref lca = common.back();
    // Nodes refreshed: the LCA (from the root), then its descendants down to
    // the joints.  Collider objects are refreshed with their node.
    ancestors_from_root_ = true;
    // Joint bones and their subtrees are skipped here; update_children refreshes those after each
    // joint turns.
    std::function<void(int)> descend = [&](int node) {
        for (int child : vrm_.nodes[static_cast<std::size_t>(node)].children) {
            if (is_joint_bone_[static_cast<std::size_t>(child)]) continue;
            ancestors_.push_back(child);
            descend(child);
        }
    };
    // -1 marks the scene root, which update skips. Every non-joint root subtree is then listed.
    if (lca.kind == object_ref::scene) {
        ancestors_.push_back(-1);
        for (int root : vrm_.roots) {
            if (is_joint_bone_[static_cast<std::size_t>(root)]) continue;
            ancestors_.push_back(root);
            descend(root);
        }
    } else if (lca.kind == object_ref::node) {
        ancestors_.push_back(lca.index);
        descend(lca.index);
    } else {
        // Colliders are encoded as -2 - index (collider 0 is -2, collider 3 is -5); update decodes
        // them the same way.
        ancestors_.push_back(-2 - lca.index);  // a collider alone
    }
}

mat4 vrm_spring_bones::local_of(const vrm_node_pose& pose, int node) const {
    std::size_t i = static_cast<std::size_t>(node);
    return compose(pose.translation[i], pose.rotation[i], pose.scale[i]);
}

// Returns the cached world of the parent, so the parent must already have been updated in this
// pass. Parentless nodes use a static identity.
const mat4& vrm_spring_bones::parent_world(int node) const {
    static const mat4 identity;
    int parent = vrm_.nodes[static_cast<std::size_t>(node)].parent;
    return parent >= 0 ? world_[static_cast<std::size_t>(parent)] : identity;
}

// Keeps the node's rotation and scale but moves the translation to the offset's world position.
// Example: an unrotated, unscaled node at (0,1,0) with offset (0,0.1,0) gives (0,1.1,0).
void vrm_spring_bones::update_colliders_of(int node) {
    for (int c : node_colliders_[static_cast<std::size_t>(node)]) {
        collider_object& o = colliders_[static_cast<std::size_t>(c)];
        o.matrix = world_[static_cast<std::size_t>(node)];
        vec3 at = transform_point(o.matrix, o.shape->offset);
        o.matrix.m[3][0] = at.x, o.matrix.m[3][1] = at.y, o.matrix.m[3][2] = at.z;
    }
}

// local_ is kept too; reset copies a joint's local as its initial_local.
void vrm_spring_bones::update_world(const vrm_node_pose& pose, int node) {
    std::size_t i = static_cast<std::size_t>(node);
    local_[i] = local_of(pose, node);
    world_[i] = parent_world(node) * local_[i];
}

// After a joint turned: its descendants follow, down to the next joints.
void vrm_spring_bones::update_children(const vrm_node_pose& pose, int node) {
    // Recursion stops at joint bones; their subtrees are refreshed when those joints are handled.
    update_colliders_of(node);
    for (int child : vrm_.nodes[static_cast<std::size_t>(node)].children) {
        if (is_joint_bone_[static_cast<std::size_t>(child)]) continue;
        update_world(pose, child);
        update_children(pose, child);
    }
}

// Must run before update or step. The joints' rest values and tails come from here.
void vrm_spring_bones::reset(const vrm_node_pose& pose) {
    // Every world from the root, as a freshly loaded scene has them.
    std::function<void(int)> walk = [&](int node) {
        update_world(pose, node);
        update_colliders_of(node);
        for (int child : vrm_.nodes[static_cast<std::size_t>(node)].children) walk(child);
    };
    for (std::size_t i = 0; i < vrm_.nodes.size(); ++i)
        if (vrm_.nodes[i].parent < 0) walk(static_cast<int>(i));
    for (joint& j : joints_) {
        update_world(pose, j.bone);
        std::size_t b = static_cast<std::size_t>(j.bone);
        j.initial_local = local_[b];
        j.initial_rotation = pose.rotation[b];
        // Without a child, the tail sits 0.07 units along the direction of the bone's own rest
        // translation.
        j.initial_child_position = j.child >= 0 ? pose.translation[static_cast<std::size_t>(j.child)]
                                                : normalize(pose.translation[b]) * 0.07f;
        vec3 tail = transform_point(world_[b], j.initial_child_position);
        // With a centre node, tails are stored in that node's local space, so moving the centre
        // carries them along.
        if (j.center >= 0) tail = transform_point(inverse(world_[static_cast<std::size_t>(j.center)]), tail);
        j.current_tail = j.previous_tail = tail;
        j.bone_axis = normalize(j.initial_child_position);
    }
    // Drops leftover time so the first step after a reset starts clean.
    carried_ = 0;
}

// Colliders are applied in turn, and each one sees the tail as the previous one left it. After
// every push the tail is put back at world_length from the bone.
void vrm_spring_bones::collide(const joint& j, vec3& tail, vec3 bone_position) const {
    float hit = j.settings.hit_radius;
    for (int c : j.colliders) {
        const collider_object& o = colliders_[static_cast<std::size_t>(c)];
        const vrm_collider& shape = *o.shape;
        vec3 at = translation_of(o.matrix);
        vec3 normal;
        float distance;
        if (shape.shape == vrm_collider_shape::plane) {
            // The normal through the inverse transpose, as a normal matrix does.
            mat4 normal_matrix = inverse(o.matrix);
            vec3 nv = shape.normal;
            normal = normalize(vec3{normal_matrix.m[0][0] * nv.x + normal_matrix.m[0][1] * nv.y + normal_matrix.m[0][2] * nv.z,
                                    normal_matrix.m[1][0] * nv.x + normal_matrix.m[1][1] * nv.y + normal_matrix.m[1][2] * nv.z,
                                    normal_matrix.m[2][0] * nv.x + normal_matrix.m[2][1] * nv.y + normal_matrix.m[2][2] * nv.z});
            // Signed distance of the tail from the plane, less the joint's radius. Planes do not
            // continue early; the check below handles them.
            distance = dot(tail - at, normal) - hit;
        } else {
            vec3 to = tail - at;
            if (shape.shape == vrm_collider_shape::capsule) {
                // o.matrix already holds the offset's world position as translation, so
                // transforming tail - offset yields the capsule's world tail. Subtracting at gives
                // the segment.
                vec3 axis = transform_point(o.matrix, shape.tail - shape.offset) - at;
                float length_sq = dot(axis, axis);
                float d = dot(axis, to);
                // Moves the reference point to the nearest point on the segment. Example: axis
                // (0,2,0) and to (1,1,0) give d = 2 and length_sq = 4, so to becomes (1,0,0).
                if (d <= 0) {
                } else if (length_sq <= d) {
                    to = to - axis;
                } else {
                    to = to - axis * (d / length_sq);
                }
            }
            float length = modelkit::length(to);
            // Example for an outside sphere of radius 0.1 with hit 0.02: a tail 0.15 away gives
            // 0.03, which is no hit. An inside collider keeps the tail within radius - hit.
            distance = shape.inside ? shape.radius - hit - length : length - hit - shape.radius;
            if (distance >= 0) continue;
            normal = to * (1.0f / length);
            if (shape.inside) normal = -normal;
        }
        if (distance < 0) {
            tail = tail + normal * -distance;
            vec3 out = tail - bone_position;
            tail = out * (j.world_length / modelkit::length(out)) + bone_position;
        }
    }
}

// The child's position comes from whatever world_ last held for it. world_length is remeasured
// every update, so scaled parents change the spring's length.
quat vrm_spring_bones::update_joint(joint& j, float delta) {
    std::size_t b = static_cast<std::size_t>(j.bone);
    const mat4& world = world_[b];
    vec3 position = translation_of(world);
    vec3 child = j.child >= 0 ? translation_of(world_[static_cast<std::size_t>(j.child)])
                              : transform_point(world, j.initial_child_position);
    j.world_length = length(position - child);
    const mat4& parent = parent_world(j.bone);
    // The direction the bone points at rest, carried through the parent's current world. Stiffness
    // pulls the tail toward it.
    vec3 axis = direction(parent, direction(j.initial_local, j.bone_axis));
    // Verlet: the tail keeps (1 - drag) of its last move, is pulled back
    // toward the rest direction and down by gravity, then held at the bone's
    // length and pushed out of the colliders.
    vec3 next = j.current_tail + (j.current_tail - j.previous_tail) * (1 - j.settings.drag_force);
    // The inertia term is formed in centre space and only then brought to world space, so the
    // centre's own motion adds no swing.
    if (j.center >= 0) next = transform_point(world_[static_cast<std::size_t>(j.center)], next);
    next = next + axis * (j.settings.stiffness * delta);
    next = next + j.settings.gravity_dir * (j.settings.gravity_power * delta);
    // Holds the tail at the bone's current length before collision.
    next = normalize(next - position) * j.world_length + position;
    collide(j, next, position);
    j.previous_tail = j.current_tail;
    // Stored back in centre space to match previous_tail.
    j.current_tail = j.center >= 0 ? transform_point(inverse(world_[static_cast<std::size_t>(j.center)]), next) : next;
    // The bone turns from its rest direction toward the tail.
    vec3 to = normalize(transform_point(inverse(parent * j.initial_local), next));
    return j.initial_rotation * from_unit_vectors(j.bone_axis, to);
}

void vrm_spring_bones::update(vrm_node_pose& pose, float delta) {
    // Negative entries are markers: -1 is the scene and -2 - index is a lone collider. All others
    // are nodes refreshed in list order.
    for (std::size_t i = 0; i < ancestors_.size(); ++i) {
        int node = ancestors_[i];
        if (node == -1) continue;  // the scene root: identity
        if (node < -1) {
            update_colliders_of(vrm_.colliders[static_cast<std::size_t>(-2 - node)].node);
            continue;
        }
        if (i == 0 && ancestors_from_root_) {
            std::vector<int> up;
            for (int p = vrm_.nodes[static_cast<std::size_t>(node)].parent; p >= 0;
                 p = vrm_.nodes[static_cast<std::size_t>(p)].parent)
                up.push_back(p);
            // Only the first entry needs its ancestors rebuilt, root first. Later entries are its
            // descendants and read worlds written earlier in this loop.
            for (auto it = up.rbegin(); it != up.rend(); ++it) update_world(pose, *it);
        }
        update_world(pose, node);
        update_colliders_of(node);
    }
    for (joint& j : joints_) {
        // Refreshed first because the parent may have moved earlier in this pass. With delta 0
        // only worlds and colliders are refreshed and the pose is left unchanged.
        update_world(pose, j.bone);
        if (delta > 0) {
            pose.rotation[static_cast<std::size_t>(j.bone)] = update_joint(j, delta);
            update_world(pose, j.bone);
        }
        update_children(pose, j.bone);
    }
}

// Non-positive and NaN durations are ignored. Example with fixed_step 1/60: carried 0.04 runs 2
// steps and keeps about 0.00667. A 0.5 s stall counts 30 steps, so only 8 run and the remainder is
// dropped.
void vrm_spring_bones::step(vrm_node_pose& pose, float seconds) {
    if (!(seconds > 0)) return;
    carried_ += seconds;
    int steps = static_cast<int>(carried_ / fixed_step);
    if (steps > catch_up_limit) {
        steps = catch_up_limit;
        carried_ = 0;
    } else {
        carried_ -= static_cast<float>(steps) * fixed_step;
    }
    for (int i = 0; i < steps; ++i) update(pose, fixed_step);
}

// ---------------------------------------------------------------------------
// Between the kit's pose and the node pose.  The kit's space is the glTF
// space mirrored (Z for 1.0, X for 0.x) and scaled: kit = M * glTF.  A kit
// bone's skinning transform S (global * inverse rest) moves glTF points by
// M^-1 S M, so a node's posed world is M^-1 S M W_rest, and back.

namespace {

// A diagonal matrix that scales by vrm_to_kit_scale (or its reciprocal) and negates Z, or X for
// legacy files. The mirror is its own inverse, so the two results invert each other.
mat4 space(const vrm_data& vrm, bool to_kit) {
    mat4 m;
    float s = to_kit ? vrm_to_kit_scale : 1.0f / vrm_to_kit_scale;
    m.m[0][0] = vrm.legacy ? -s : s;
    m.m[1][1] = s;
    m.m[2][2] = vrm.legacy ? s : -s;
    return m;
}

// Memoized recursion, so nodes may come in any order relative to their parents.
std::vector<mat4> rest_worlds(const vrm_data& vrm) {
    std::vector<mat4> world(vrm.nodes.size());
    std::vector<char> done(vrm.nodes.size(), 0);
    std::function<const mat4&(int)> of = [&](int n) -> const mat4& {
        std::size_t i = static_cast<std::size_t>(n);
        if (!done[i]) {
            const vrm_node& node = vrm.nodes[i];
            mat4 local = compose(node.translation, node.rotation, node.scale);
            world[i] = node.parent >= 0 ? of(node.parent) * local : local;
            done[i] = 1;
        }
        return world[i];
    };
    for (std::size_t i = 0; i < vrm.nodes.size(); ++i) of(static_cast<int>(i));
    return world;
}

// Scale is the length of each basis column. A zero-length column gives scale 0 and a zero axis
// instead of dividing by zero.
void decompose(const mat4& m, vec3& t, quat& q, vec3& s) {
    vec3 x{m.m[0][0], m.m[0][1], m.m[0][2]}, y{m.m[1][0], m.m[1][1], m.m[1][2]}, z{m.m[2][0], m.m[2][1], m.m[2][2]};
    s = {length(x), length(y), length(z)};
    mat4 r;
    vec3 axes[3] = {x * (s.x > 1e-12f ? 1 / s.x : 0), y * (s.y > 1e-12f ? 1 / s.y : 0), z * (s.z > 1e-12f ? 1 / s.z : 0)};
    for (int c = 0; c < 3; ++c) r.m[c][0] = axes[c].x, r.m[c][1] = axes[c].y, r.m[c][2] = axes[c].z;
    q = rotation_of(r);
    t = translation_of(m);
}

}  // namespace

void vrm_pose_from_kit(const model_data& data, const model_pose& pose, vrm_node_pose& out) {
    const vrm_data& vrm = data.vrm;
    // Starts from rest, so nodes without a bone keep their rest transform.
    out = vrm_node_pose::rest(vrm);
    std::vector<mat4> rest = rest_worlds(vrm);
    mat4 to_kit = space(vrm, true), from_kit = space(vrm, false);
    std::vector<mat4> world(vrm.nodes.size());
    for (std::size_t i = 0; i < vrm.nodes.size(); ++i) {
        int b = vrm.nodes[i].bone;
        if (b < 0) {
            world[i] = rest[i];
            continue;
        }
        // global * translate(-rest position) is the bone's skinning transform S. The node's world
        // is then M^-1 S M W_rest.
        mat4 skin = pose.global(b) * mat4_translation(-data.bones[static_cast<std::size_t>(b)].position);
        world[i] = from_kit * skin * to_kit * rest[i];
    }
    for (std::size_t i = 0; i < vrm.nodes.size(); ++i) {
        int parent = vrm.nodes[i].parent;
        // Locals come from the posed worlds of parents, so each node's world matches what the kit
        // pose shows.
        mat4 local = parent >= 0 ? inverse(world[static_cast<std::size_t>(parent)]) * world[i] : world[i];
        decompose(local, out.translation[i], out.rotation[i], out.scale[i]);
    }
}

void vrm_pose_to_kit(const model_data& data, const vrm_node_pose& nodes, const std::vector<char>& which,
                     model_pose& pose) {
    const vrm_data& vrm = data.vrm;
    std::vector<mat4> rest = rest_worlds(vrm);
    mat4 to_kit = space(vrm, true), from_kit = space(vrm, false);
    // Worlds of the node pose, parents first (bone order is parent-first).
    std::vector<mat4> world(vrm.nodes.size());
    std::vector<int> by_bone(data.bones.size(), -1);
    for (std::size_t i = 0; i < vrm.nodes.size(); ++i)
        if (vrm.nodes[i].bone >= 0) by_bone[static_cast<std::size_t>(vrm.nodes[i].bone)] = static_cast<int>(i);
    std::vector<char> driven(data.bones.size(), 0);
    // Walks nodes in bone order; each parent's world must be built before its child reads it.
    for (int n : by_bone) {
        if (n < 0) continue;
        std::size_t i = static_cast<std::size_t>(n);
        int parent = vrm.nodes[i].parent;
        mat4 local = compose(nodes.translation[i], nodes.rotation[i], nodes.scale[i]);
        world[i] = parent >= 0 ? world[static_cast<std::size_t>(parent)] * local : local;
        // A node outside the range of which counts as not driven.
        if (i < which.size() && which[i]) driven[static_cast<std::size_t>(vrm.nodes[i].bone)] = 1;
    }
    for (int n : by_bone) {
        if (n < 0 || !driven[static_cast<std::size_t>(vrm.nodes[static_cast<std::size_t>(n)].bone)]) continue;
        std::size_t i = static_cast<std::size_t>(n);
        int b = vrm.nodes[i].bone;
        // Inverts the mapping in vrm_pose_from_kit: S = M W W_rest^-1 M^-1, and the global is S
        // moved back by the bone's rest position.
        mat4 skin = to_kit * world[i] * inverse(rest[i]) * from_kit;
        pose.set_global(b, skin * mat4_translation(data.bones[static_cast<std::size_t>(b)].position));
    }
    // Runs after every driven global is set, with the driven mask passed along.
    for (int n : by_bone)
        if (n >= 0 && driven[static_cast<std::size_t>(vrm.nodes[static_cast<std::size_t>(n)].bone)])
            pose.update_descendants(vrm.nodes[static_cast<std::size_t>(n)].bone, driven);
}

}  // namespace modelkit
