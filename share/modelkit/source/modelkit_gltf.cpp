// The glTF / VRM reader: a .vrm, .glb or .gltf file into model_data, its VRM
// extensions into model_data::vrm.  cgltf parses the glTF itself (accessors,
// sparse data, validation of every range); the VRM extensions, which cgltf
// keeps as raw JSON text, are read here with nlohmann::json.
//
// [SECTION] JSON helpers        typed reads that never throw
// [SECTION] Buffers and images  data URIs, GLB chunk, files beside the model
// [SECTION] Nodes and bones     the node tree, one kit bone per node
// [SECTION] Meshes              vertices at the bind pose, materials, morphs
// [SECTION] VRM 1.0             VRMC_vrm, VRMC_springBone, MToon, constraints
// [SECTION] VRM 0.x             the VRM extension, converted to the 1.0 form
// [SECTION] Entry               read_gltf
//
// Space: the mesh and bones become the kit's (left-handed, facing -Z, MMD
// units): a VRM 1.0 avatar faces +Z and is mirrored in Z, a 0.x avatar faces
// -Z and is mirrored in X (which also turns it round), and metres are scaled
// by vrm_to_kit_scale.  A front face stays counter-clockwise as the mirrored
// camera sees it, and the kit's front faces run clockwise: every triangle's
// last two indices swap.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "modelkit_files.h"
#include "modelkit_model_data.h"

#define CGLTF_IMPLEMENTATION
#include <cgltf.h>
#include <nlohmann/json.hpp>

namespace modelkit {

namespace {

using json = nlohmann::ordered_json;  // file order, as the reference runtime keeps it

// A desktop avatar has far fewer; a broken file must not make us allocate
// more than this, whatever its accessors claim.
constexpr std::size_t vertex_limit = std::size_t{4} << 20;
// The index limit applies to the whole model: append_part checks each primitive's count and the
// running total against it.
constexpr std::size_t index_limit = std::size_t{16} << 20;
// Buffers and pictures read from beside a .gltf file.
constexpr std::size_t side_file_limit = std::size_t{512} << 20;

// =============================================================================
// [SECTION] JSON helpers
// =============================================================================

const json* member(const json* object, const char* key) {
    // Gives null for a missing key or a non-object, so chains like member(member(x, "a"), "b")
    // need no checks between the steps.
    if (!object || !object->is_object()) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

float number(const json* value, float fallback) {
    // Any JSON number, whole or not, is read as float; strings, null and a null pointer give the
    // fallback.
    return value && value->is_number() ? value->get<float>() : fallback;
}

int integer(const json* value, int fallback) {
    if (!value || !value->is_number()) return fallback;
    // Read as double first so that values outside int range, such as 1e10, give the fallback
    // instead of overflowing the cast; fractions are cut toward zero, 2.7 giving 2.
    double d = value->get<double>();
    return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<int>(d) : fallback;
}

bool boolean(const json* value, bool fallback) { return value && value->is_boolean() ? value->get<bool>() : fallback; }

std::string text(const json* value, const std::string& fallback = {}) {
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// A string is taken as it is; an array's string items are joined with ", " and other items
// skipped, so ["A", 3, "B"] gives "A, B".
std::string joined(const json* value) {
    if (value && value->is_string()) return value->get<std::string>();
    std::string out;
    if (value && value->is_array())
        for (const json& item : *value)
            if (item.is_string()) out += (out.empty() ? "" : ", ") + item.get<std::string>();
    return out;
}

// [x, y, z] (1.0) with a fallback for what is missing.
vec3 vector3(const json* value, vec3 fallback) {
    // A short array keeps the fallback for the missing components, and a non-number item keeps its
    // own: [1, "x"] with fallback {0, 0, 9} gives {1, 0, 9}.
    if (!value || !value->is_array()) return fallback;
    float v[3] = {fallback.x, fallback.y, fallback.z};
    for (std::size_t i = 0; i < 3 && i < value->size(); ++i) v[i] = number(&(*value)[i], v[i]);
    return {v[0], v[1], v[2]};
}

vec4 vector4(const json* value, vec4 fallback) {
    if (!value || !value->is_array()) return fallback;
    float v[4] = {fallback.x, fallback.y, fallback.z, fallback.w};
    for (std::size_t i = 0; i < 4 && i < value->size(); ++i) v[i] = number(&(*value)[i], v[i]);
    return {v[0], v[1], v[2], v[3]};
}

vec2 vector2(const json* value, vec2 fallback) {
    // Goes through vector4 with zeros in the unused slots, so extra elements past the second are
    // read but dropped.
    vec4 v = vector4(value, {fallback.x, fallback.y, 0, 0});
    return {v.x, v.y};
}

// {"x":..,"y":..,"z":..} (0.x)
vec3 xyz(const json* value, vec3 fallback) {
    // The 0.x object form: each missing or non-number key falls back on its own.
    if (!value || !value->is_object()) return fallback;
    return {number(member(value, "x"), fallback.x), number(member(value, "y"), fallback.y),
            number(member(value, "z"), fallback.z)};
}

// An index into a table of count entries, or -1.
int index_in(const json* value, std::size_t count) {
    // Missing, non-number and out-of-range values all give -1, so a caller needs only a sign check
    // before indexing a table of count entries.
    int i = integer(value, -1);
    return i >= 0 && static_cast<std::size_t>(i) < count ? i : -1;
}

json parse_extension(const cgltf_extension* extensions, cgltf_size count, const char* name) {
    // The first extension with the name wins; JSON is parsed without exceptions, and broken text
    // yields a discarded value, which is not an object, so callers that test is_object treat it as
    // absent.
    for (cgltf_size i = 0; i < count; ++i)
        if (extensions[i].name && extensions[i].data && std::strcmp(extensions[i].name, name) == 0)
            return json::parse(extensions[i].data, nullptr, false);
    return json();
}

float gamma_to_linear(float c) {
    // The sRGB transfer function, as three-vrm converts 0.x colours.
    return c < 0.04045f ? c * 0.0773993808f : std::pow(c * 0.9478672986f + 0.0521327014f, 2.4f);
}

// =============================================================================
// [SECTION] Buffers and images
// =============================================================================

struct reader_state {
    // Shared by all reading stages: read_images fills image_of_texture, read_nodes fills world and
    // the bones, read_meshes fills node_morphs, and the VRM readers rely on all three, so the
    // stages must run in that order.
    const cgltf_data* gltf = nullptr;
    // An empty path also makes read_side_file refuse every external buffer.
    std::string path;  // the model file, for what lies beside it ("" when read from memory)
    model_data* model = nullptr;
    std::string error;
    // Chosen once from which VRM extension the file carries, before any geometry is read, because
    // to_kit reads it for every point.
    bool mirror_x = false;  // 0.x: mirror in X; 1.0: in Z
    std::vector<mat4> world;         // per node, glTF space, rest pose
    std::vector<int> image_of_texture;  // glTF texture -> kit texture (= glTF image), -1
    // Per node with a mesh: the kit morph of each of its mesh's targets.
    std::vector<std::vector<int>> node_morphs;
};

// Only the "data:" prefix is tested; decode_data_uri checks the rest.
bool is_data_uri(const char* uri) { return std::strncmp(uri, "data:", 5) == 0; }

// A URI that names something other than a file beside the model (a scheme,
// an absolute path) is refused: a model must not make us read elsewhere.
bool is_relative_file_uri(const std::string& uri) {
    if (uri.empty() || uri[0] == '/' || uri[0] == '\\') return false;
    for (char c : uri) {
        if (c == ':') return false;  // a scheme or a drive letter
        if (c == '/' || c == '\\') break;
    }
    return true;
}

std::string decoded_uri(const char* uri) {
    std::string s = uri;
    // cgltf_decode_uri decodes percent escapes in place and gives the shorter length, which the
    // resize cuts the string to.
    s.resize(cgltf_decode_uri(s.data()));
    return s;
}

// Decodes the base64 payload of a data URI.
bool decode_data_uri(const char* uri, std::vector<std::uint8_t>& out) {
    const char* comma = std::strchr(uri, ',');
    // Only base64 payloads are accepted: ";base64" must appear in the header before the comma.
    if (!comma || !std::strstr(std::string(uri, comma).c_str(), ";base64")) return false;
    const char* payload = comma + 1;
    std::size_t length = std::strlen(payload);
    while (length && payload[length - 1] == '=') --length;
    // With padding dropped, length * 3 / 4 is the exact byte count: a payload of 8 characters
    // ending in "==" leaves 6, giving 6 * 3 / 4 = 4 bytes.
    std::size_t size = length * 3 / 4;
    // An empty payload gives an empty buffer without calling the decoder with a size of 0.
    if (!size) {
        out.clear();
        return true;
    }
    cgltf_options options{};
    void* data = nullptr;
    // The decoder allocates its own block; it is copied into out and then freed here, so that out
    // holds the only copy.
    if (cgltf_load_buffer_base64(&options, size, payload, &data) != cgltf_result_success) return false;
    out.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    return true;
}

bool read_side_file(reader_state& s, const std::string& uri, std::vector<std::uint8_t>& out, std::string& reason) {
    // A model read from memory has no folder, so no external file can be resolved for it.
    if (s.path.empty()) {
        reason = "it is not inside the file";
        return false;
    }
    if (!is_relative_file_uri(uri)) {
        reason = "it does not name a file beside the model";
        return false;
    }
    // Resolution ignores letter case and accepts backslashes, as resolve_model_file does for PMX
    // textures.
    std::string found = resolve_model_file(s.path, uri);
    if (found.empty()) {
        reason = "the file is missing";
        return false;
    }
    // The side-file limit caps what one external buffer or picture may cost; read_whole_file puts
    // its message into reason on failure.
    return read_whole_file(found, out, reason, side_file_limit);
}

// Every buffer's bytes: the GLB chunk, a data URI or a file beside the model.
// Sizes are checked before anything is allocated for them.
bool load_buffers(reader_state& s, cgltf_data* gltf) {
    // The loop stops at the first buffer that cannot be read, with s.error naming it.
    for (cgltf_size i = 0; i < gltf->buffers_count; ++i) {
        cgltf_buffer& buffer = gltf->buffers[i];
        if (!buffer.uri) {
            // A buffer without a URI is accepted only as buffer 0 of a GLB, and only when the
            // binary chunk holds at least byteLength bytes. That data is borrowed from the
            // caller's input, so free method none keeps cgltf_free from releasing it.
            if (i == 0 && gltf->bin && gltf->bin_size >= buffer.size) {
                buffer.data = const_cast<void*>(gltf->bin);
                buffer.data_free_method = cgltf_data_free_method_none;
                continue;
            }
            s.error = "buffer " + std::to_string(i) + " has no data";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        std::string reason;
        if (is_data_uri(buffer.uri)) {
            const char* comma = std::strchr(buffer.uri, ',');
            // The declared byteLength is checked against the most the base64 text could decode to
            // before decoding allocates anything: a comma followed by 400 characters allows at
            // most 401 / 4 * 3 + 3 = 303 bytes.
            if (!comma || buffer.size > std::strlen(comma) / 4 * 3 + 3 || !decode_data_uri(buffer.uri, bytes))
                reason = "its data URI is broken";
        } else {
            // The URI is percent-decoded before lookup, so "my%20skin.bin" names the file "my
            // skin.bin".
            read_side_file(s, decoded_uri(buffer.uri), bytes, reason);
        }
        // Data longer than byteLength is accepted; only a shortfall is refused.
        if (reason.empty() && bytes.size() < buffer.size) reason = "it is shorter than its byteLength";
        if (!reason.empty()) {
            s.error = "buffer " + std::to_string(i) + " (" + (is_data_uri(buffer.uri) ? "data URI" : buffer.uri) +
                      ") cannot be read: " + reason;
            return false;
        }
        // At least one byte is allocated, so an empty buffer is told apart from a failed
        // allocation; cgltf_free later releases the block with free because of the free method set
        // below.
        void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
        if (!copy) {
            s.error = "out of memory";
            return false;
        }
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        buffer.data = copy;
        buffer.data_free_method = cgltf_data_free_method_memory_free;
    }
    return true;
}

std::string image_extension(const cgltf_image& image) {
    // Anything but JPEG, a missing MIME type included, is named ".png"; the extension goes into
    // the texture's name.
    std::string mime = image.mime_type ? image.mime_type : "";
    if (mime == "image/jpeg") return ".jpg";
    return ".png";
}

// Pictures inside the file become texture bytes; pictures beside a .gltf
// stay names that the loader resolves like a PMX model's textures.
void read_images(reader_state& s) {
    const cgltf_data* gltf = s.gltf;
    model_data& m = *s.model;
    for (cgltf_size i = 0; i < gltf->images_count; ++i) {
        const cgltf_image& image = gltf->images[i];
        // An unnamed image becomes "image" plus its index, so every texture with bytes has a name.
        std::string name = image.name && *image.name ? image.name : "image" + std::to_string(i);
        std::vector<std::uint8_t> bytes;
        // A buffer view wins over a URI. The bytes are copied out of the loaded buffer, so the
        // texture outlives cgltf's data, which is freed when read_gltf returns.
        if (image.buffer_view && image.buffer_view->buffer->data) {
            const auto* base = static_cast<const std::uint8_t*>(image.buffer_view->buffer->data) + image.buffer_view->offset;
            bytes.assign(base, base + image.buffer_view->size);
            name += image_extension(image);
        } else if (image.uri && is_data_uri(image.uri)) {
            // A broken data URI leaves bytes empty; the texture then has a name but no data.
            decode_data_uri(image.uri, bytes);
            name += image_extension(image);
        } else if (image.uri) {
            name = decoded_uri(image.uri);
            if (!is_relative_file_uri(name)) name.clear();  // never looked for
        }
        // One kit texture per glTF image, in the same order, which lets image_of_texture map a
        // glTF texture to its image's index directly.
        m.textures.push_back(name);
        m.texture_bytes.push_back(std::move(bytes));
    }
    // Textures without an image map to -1, as do indices out of range in kit_texture_index.
    s.image_of_texture.assign(gltf->textures_count, -1);
    for (cgltf_size i = 0; i < gltf->textures_count; ++i)
        if (gltf->textures[i].image) s.image_of_texture[i] = static_cast<int>(gltf->textures[i].image - gltf->images);
}

int kit_texture(const reader_state& s, const cgltf_texture_view& view) {
    if (!view.texture) return -1;
    // view.texture points into cgltf's texture array, so the difference is its index, which is
    // within the table filled by read_images.
    return s.image_of_texture[static_cast<std::size_t>(view.texture - s.gltf->textures)];
}

int kit_texture_index(const reader_state& s, int gltf_texture) {
    // The counterpart of kit_texture for indices read from the VRM JSON, which cgltf does not
    // validate, hence the range check.
    return gltf_texture >= 0 && static_cast<std::size_t>(gltf_texture) < s.image_of_texture.size()
               ? s.image_of_texture[static_cast<std::size_t>(gltf_texture)]
               : -1;
}

// =============================================================================
// [SECTION] Nodes and bones
// =============================================================================

vec3 to_kit(const reader_state& s, vec3 p) {
    // Scale first, then mirror one axis: with s = vrm_to_kit_scale, a 1.0 point (1, 2, 3) becomes
    // (s, 2s, -3s), and a 0.x point becomes (-s, 2s, 3s).
    p = p * vrm_to_kit_scale;
    return s.mirror_x ? vec3{-p.x, p.y, p.z} : vec3{p.x, p.y, -p.z};
}

// Directions are mirrored like points but not scaled, so a unit normal stays unit length.
vec3 to_kit_direction(const reader_state& s, vec3 d) { return s.mirror_x ? vec3{-d.x, d.y, d.z} : vec3{d.x, d.y, -d.z}; }

mat4 matrix_of(const float* m) {
    // cgltf gives 16 floats in column-major order: element c * 4 + r is column c, row r, which is
    // how mat4::m is indexed here.
    mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.m[c][r] = m[c * 4 + r];
    return out;
}

void read_nodes(reader_state& s) {
    const cgltf_data* gltf = s.gltf;
    model_data& m = *s.model;
    vrm_data& vrm = m.vrm;
    std::size_t n = gltf->nodes_count;
    // vrm.nodes and s.world are indexed by glTF node index throughout the reader.
    vrm.nodes.resize(n);
    s.world.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cgltf_node& node = gltf->nodes[i];
        vrm_node& out = vrm.nodes[i];
        out.name = node.name ? node.name : "node" + std::to_string(i);
        out.parent = node.parent ? static_cast<int>(node.parent - gltf->nodes) : -1;
        // A child is listed only when its parent link points back here; since each node has a
        // single parent link, no node is in two children lists.
        for (cgltf_size c = 0; c < node.children_count; ++c)
            if (node.children[c]->parent == &node) out.children.push_back(static_cast<int>(node.children[c] - gltf->nodes));
        float local[16];
        // cgltf composes translation, rotation and scale, or returns the stored matrix, into one
        // local matrix.
        cgltf_node_transform_local(&node, local);
        mat4 lm = matrix_of(local);
        if (node.has_matrix) {
            // Split into translation, rotation and scale (no shear in avatars).
            vec3 x{lm.m[0][0], lm.m[0][1], lm.m[0][2]}, y{lm.m[1][0], lm.m[1][1], lm.m[1][2]},
                z{lm.m[2][0], lm.m[2][1], lm.m[2][2]};
            // Column lengths are the axis scales. A column shorter than 1e-12 keeps an identity
            // column in r, so rotation_of still receives a rotation.
            out.scale = {length(x), length(y), length(z)};
            mat4 r;
            for (int c = 0; c < 3; ++c) {
                float sc = c == 0 ? out.scale.x : c == 1 ? out.scale.y : out.scale.z;
                for (int row = 0; row < 3; ++row) r.m[c][row] = sc > 1e-12f ? lm.m[c][row] / sc : (c == row ? 1.0f : 0.0f);
            }
            out.rotation = rotation_of(r);
            out.translation = translation_of(lm);
        } else {
            out.translation = {node.translation[0], node.translation[1], node.translation[2]};
            // Normalised so that a rotation stored slightly off unit length still gives a pure
            // rotation.
            out.rotation = normalize(quat{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]});
            out.scale = {node.scale[0], node.scale[1], node.scale[2]};
        }
        // -1 marks a node without a mesh; read_meshes and the 0.x mesh lookups test it.
        out.mesh = node.mesh ? static_cast<int>(node.mesh - gltf->meshes) : -1;
    }
    // Rest world matrices and the bones, parents before children (the pose
    // evaluates bones in this order): depth first from the roots.
    std::vector<int> order;
    std::vector<char> seen(n, 0);
    std::vector<int> stack;
    // The default scene, else the first one; with neither, only parentless nodes start the walk.
    const cgltf_scene* scene = gltf->scene ? gltf->scene : gltf->scenes_count ? &gltf->scenes[0] : nullptr;
    std::vector<int> roots;
    if (scene)
        for (cgltf_size i = 0; i < scene->nodes_count; ++i) roots.push_back(static_cast<int>(scene->nodes[i] - gltf->nodes));
    // vrm.roots keeps only the scene's roots, copied before parentless nodes outside the scene are
    // added for the walk.
    vrm.roots = roots;
    // Every parentless node is also a root, so nodes of other scenes, or of none, still become
    // bones; seen skips a node met twice.
    for (std::size_t i = 0; i < n; ++i)
        if (vrm.nodes[i].parent < 0) roots.push_back(static_cast<int>(i));
    for (int root : roots) {
        // A root already reached from an earlier root is skipped whole.
        if (seen[static_cast<std::size_t>(root)]) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            int at = stack.back();
            stack.pop_back();
            if (seen[static_cast<std::size_t>(at)]) continue;
            seen[static_cast<std::size_t>(at)] = 1;
            order.push_back(at);
            const auto& children = vrm.nodes[static_cast<std::size_t>(at)].children;
            // Children are pushed in reverse so that they pop in file order: children [3, 5] push
            // 5 then 3, and 3 with its whole subtree comes out first.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (int at : order) {
        float world[16];
        // cgltf walks the parent chain itself to build each world matrix, in glTF space at the
        // rest pose.
        cgltf_node_transform_world(&gltf->nodes[at], world);
        s.world[static_cast<std::size_t>(at)] = matrix_of(world);
    }
    m.bones.reserve(order.size());
    for (int at : order) {
        vrm_node& node = vrm.nodes[static_cast<std::size_t>(at)];
        // Bones are numbered in walk order, so node.bone is the bone's index, and a parent reached
        // first already has its index ready for the child.
        node.bone = static_cast<int>(m.bones.size());
        bone b;
        b.name = node.name;
        // A bone gets only a rest position, the world translation moved into kit space; its rest
        // rotation is not stored in the bone.
        b.position = to_kit(s, translation_of(s.world[static_cast<std::size_t>(at)]));
        b.parent = node.parent >= 0 ? vrm.nodes[static_cast<std::size_t>(node.parent)].bone : -1;
        // Every glTF bone gets the same flags: it can be turned, moved, shown and operated.
        b.flags = bone_rotatable | bone_movable | bone_visible | bone_operable;
        m.bones.push_back(std::move(b));
    }
    for (const vrm_node& node : vrm.nodes) {
        if (node.bone < 0 || node.children.empty()) continue;
        bone& b = m.bones[static_cast<std::size_t>(node.bone)];
        // The first child is the tail, so a node with several children, such as hips with legs and
        // spine, points at whichever child is listed first.
        b.tail_bone = vrm.nodes[static_cast<std::size_t>(node.children[0])].bone;
        b.flags |= bone_tail_is_bone;
    }
}

// =============================================================================
// [SECTION] Meshes
// =============================================================================

const cgltf_accessor* attribute(const cgltf_primitive& p, cgltf_attribute_type type, int index = 0) {
    // index picks among numbered sets such as TEXCOORD_0 and TEXCOORD_1; the callers here use set
    // 0.
    for (cgltf_size i = 0; i < p.attributes_count; ++i)
        if (p.attributes[i].type == type && p.attributes[i].index == index) return p.attributes[i].data;
    return nullptr;
}

const cgltf_accessor* target_attribute(const cgltf_morph_target& t, cgltf_attribute_type type) {
    // The first attribute of that type in the target is used.
    for (cgltf_size i = 0; i < t.attributes_count; ++i)
        if (t.attributes[i].type == type) return t.attributes[i].data;
    return nullptr;
}

// Reads element i of an accessor as up to 4 floats (sparse data applied by
// unpacking the whole accessor once, by the caller).
struct accessor_floats {
    std::vector<float> values;
    std::size_t width = 0;
    // Fills values with count * width floats or fails; the same object is reused across primitives
    // so its allocation is kept.
    bool read(const cgltf_accessor* a, std::size_t want_width) {
        values.clear();
        // width is set even on failure so that at() keeps the stride the caller asked for.
        width = want_width;
        if (!a) return false;
        std::size_t components = cgltf_num_components(a->type);
        // A type of another width, such as VEC2 where VEC3 is wanted, or more than vertex_limit
        // elements fails before anything is allocated.
        if (components != want_width || a->count > vertex_limit) return false;
        values.resize(a->count * components);
        if (!a->buffer_view && !a->is_sparse) return true;  // all zeros, as glTF says
        // cgltf converts each component type to float and applies sparse substitutions; the call
        // must fill every value, otherwise the read fails.
        return cgltf_accessor_unpack_floats(a, values.data(), values.size()) == values.size();
    }
    // No bounds check: callers keep i below the count that read() accepted.
    const float* at(std::size_t i) const { return &values[i * width]; }
};

// The default MMD-like look of a glTF material until the MToon renderer
// arrives: the base colour lit, a soft ambient from the same colour.
material kit_material_of(const reader_state& s, const cgltf_material* source, std::size_t index_count) {
    material out;
    out.index_count = static_cast<std::int32_t>(index_count);
    // Every glTF material casts and receives shadows in the kit's terms; only double_sided adds a
    // flag.
    out.flags = material_ground_shadow | material_self_shadow_map | material_self_shadow;
    if (!source) {
        out.name = "default";
        out.diffuse = {0.8f, 0.8f, 0.8f, 1};
        out.ambient = {0.4f, 0.4f, 0.4f};
        return out;
    }
    out.name = source->name ? source->name : "material";
    const float* c = source->pbr_metallic_roughness.base_color_factor;
    out.diffuse = {c[0], c[1], c[2], c[3]};
    // The ambient is half the base colour: a base of (0.8, 0.6, 0.4) gives (0.4, 0.3, 0.2).
    out.ambient = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f};
    if (source->double_sided) out.flags |= material_double_sided;
    // -1 when there is no base-colour texture.
    out.texture = kit_texture(s, source->pbr_metallic_roughness.base_color_texture);
    return out;
}

struct mesh_part {
    std::vector<std::uint32_t> indices;
};

// Primitives share vertices only when every attribute and every morph-target attribute points at
// the very same accessor, in the same order; equal contents in different accessors do not count.
bool same_vertices(const cgltf_primitive& a, const cgltf_primitive& b) {
    if (a.attributes_count != b.attributes_count || a.targets_count != b.targets_count) return false;
    for (cgltf_size i = 0; i < a.attributes_count; ++i)
        if (a.attributes[i].type != b.attributes[i].type || a.attributes[i].index != b.attributes[i].index ||
            a.attributes[i].data != b.attributes[i].data)
            return false;
    for (cgltf_size t = 0; t < a.targets_count; ++t) {
        if (a.targets[t].attributes_count != b.targets[t].attributes_count) return false;
        for (cgltf_size i = 0; i < a.targets[t].attributes_count; ++i)
            if (a.targets[t].attributes[i].data != b.targets[t].attributes[i].data) return false;
    }
    return true;
}

// One material's triangles over vertices from base on (count of them).
bool append_part(reader_state& s, const cgltf_mesh& mesh, const cgltf_primitive& prim, std::uint32_t base,
                 std::size_t count, std::size_t& total_indices, std::vector<material>& materials,
                 std::vector<mesh_part>& parts) {
    const cgltf_data* gltf = s.gltf;
    vrm_data& vrm = s.model->vrm;
    mesh_part out;
    if (prim.indices) {
        // Checking the count alone first keeps the sum below from adding a huge count to the
        // total.
        if (prim.indices->count > index_limit || total_indices + prim.indices->count > index_limit) {
            s.error = "the model has more than " + std::to_string(index_limit) + " indices";
            return false;
        }
        out.indices.resize(prim.indices->count);
        for (std::size_t i = 0; i < prim.indices->count; ++i) {
            // Each index must address one of this primitive's own count vertices before base
            // shifts it into the model's vertex array.
            std::size_t index = cgltf_accessor_read_index(prim.indices, i);
            if (index >= count) {
                s.error = "mesh \"" + std::string(mesh.name ? mesh.name : "") + "\" has an index out of range";
                return false;
            }
            // With base 1200, index 5 becomes vertex 1205 of the model.
            out.indices[i] = base + static_cast<std::uint32_t>(index);
        }
    } else {
        // Without indices, the vertices are taken in order as a triangle list.
        out.indices.resize(count);
        for (std::size_t i = 0; i < count; ++i) out.indices[i] = base + static_cast<std::uint32_t>(i);
    }
    // One or two leftover indices cannot make a triangle and are dropped: 10 indices keep 9.
    out.indices.resize(out.indices.size() / 3 * 3);
    // Swapping the last two of each triangle reverses its winding: (0, 1, 2) becomes (0, 2, 1).
    for (std::size_t i = 0; i < out.indices.size(); i += 3) std::swap(out.indices[i + 1], out.indices[i + 2]);
    total_indices += out.indices.size();
    // One kit material per primitive, even when primitives share a glTF material, with index_count
    // equal to this part's indices.
    materials.push_back(kit_material_of(s, prim.material, out.indices.size()));
    // Kept in step with the materials: entry k gives the glTF material behind kit material k, or
    // -1.
    vrm.kit_material_source.push_back(prim.material ? static_cast<int>(prim.material - gltf->materials) : -1);
    parts.push_back(std::move(out));
    return true;
}

bool read_meshes(reader_state& s) {
    const cgltf_data* gltf = s.gltf;
    model_data& m = *s.model;
    vrm_data& vrm = m.vrm;
    // One list per node, empty for nodes without a mesh; expression binds look targets up in it by
    // node and target index.
    s.node_morphs.assign(vrm.nodes.size(), {});
    std::size_t total_vertices = 0, total_indices = 0;
    // Nodes in bone order, so that the mesh reads like the tree.
    std::vector<int> by_bone(m.bones.size(), -1);
    for (std::size_t i = 0; i < vrm.nodes.size(); ++i)
        if (vrm.nodes[i].bone >= 0) by_bone[static_cast<std::size_t>(vrm.nodes[i].bone)] = static_cast<int>(i);
    std::vector<material> materials;
    std::vector<mesh_part> parts;
    // Reused across primitives to keep their allocations; each read() resets them.
    accessor_floats positions, normals, uvs, weights, joints, offsets;
    for (int node_index : by_bone) {
        const cgltf_node& node = gltf->nodes[node_index];
        if (!node.mesh) continue;
        const cgltf_mesh& mesh = *node.mesh;
        const cgltf_skin* skin = node.skin;
        // Bind pose: a skinned vertex goes to sum(w * joint world * inverse bind);
        // an unskinned one to the node's world.
        std::vector<mat4> joint_bind;
        std::vector<int> joint_bone;
        if (skin) {
            accessor_floats inverse;
            // Without inverse bind matrices, or with too few values, each joint uses the identity.
            bool have_inverse = skin->inverse_bind_matrices && inverse.read(skin->inverse_bind_matrices, 16) &&
                                inverse.values.size() >= skin->joints_count * 16;
            for (cgltf_size j = 0; j < skin->joints_count; ++j) {
                // skins' joint pointers point into cgltf's node array, so the difference is the
                // joint's node index.
                int joint_node = static_cast<int>(skin->joints[j] - gltf->nodes);
                mat4 ibm = have_inverse ? matrix_of(inverse.at(j)) : mat4{};
                // joint_bind[j] takes a point from the skin's bind space to the rest-pose world of
                // glTF space.
                joint_bind.push_back(s.world[static_cast<std::size_t>(joint_node)] * ibm);
                joint_bone.push_back(vrm.nodes[static_cast<std::size_t>(joint_node)].bone);
            }
        }
        const mat4& node_world = s.world[static_cast<std::size_t>(node_index)];
        int node_bone = vrm.nodes[static_cast<std::size_t>(node_index)].bone;
        // Targets are counted from the first primitive; each later primitive fills at most that
        // many.
        std::size_t target_count = mesh.primitives_count ? mesh.primitives[0].targets_count : 0;
        std::vector<int>& node_morphs = s.node_morphs[static_cast<std::size_t>(node_index)];
        for (std::size_t t = 0; t < target_count; ++t) {
            morph mo;
            mo.kind = morph_kind::vertex;
            // A target without a name becomes "morph" plus its index.
            std::string target = t < mesh.target_names_count && mesh.target_names[t] ? mesh.target_names[t]
                                                                                        : "morph" + std::to_string(t);
            // Named after the node, so a mesh shown by two nodes gives two sets of morphs: node
            // "Face" with target "smile" gives "Face/smile".
            mo.name = vrm.nodes[static_cast<std::size_t>(node_index)].name + "/" + target;
            mo.panel = 4;
            // node_morphs[t] is the kit morph of target t; the vertex offsets below and the
            // expression binds both use it.
            node_morphs.push_back(static_cast<int>(m.morphs.size()));
            m.morphs.push_back(std::move(mo));
        }
        // Exporters let the primitives of one mesh share their vertices (one
        // per material): those are read once.
        std::vector<std::pair<const cgltf_primitive*, std::uint32_t>> read_before;
        for (cgltf_size p = 0; p < mesh.primitives_count; ++p) {
            const cgltf_primitive& prim = mesh.primitives[p];
            if (prim.type != cgltf_primitive_type_triangles) continue;  // points and lines are not drawn
            const cgltf_primitive* twin = nullptr;
            // By default a primitive's vertices start at the end of the model's vertex array.
            std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
            // An earlier primitive with the same accessors lends its vertices; any match has the
            // same data, so any one gives the same base.
            for (const auto& [earlier, earlier_base] : read_before)
                if (same_vertices(*earlier, prim)) twin = earlier, base = earlier_base;
            const cgltf_accessor* position = attribute(prim, cgltf_attribute_type_position);
            if (twin) {
                // A twin adds only its own indices and material over the earlier vertices; its
                // targets are not read again.
                if (!append_part(s, mesh, prim, base, position ? position->count : 0, total_indices, materials, parts)) return false;
                continue;
            }
            // Recorded before reading, so later primitives can find this one.
            read_before.emplace_back(&prim, base);
            if (!position || !positions.read(position, 3)) {
                s.error = "mesh \"" + std::string(mesh.name ? mesh.name : "") + "\" has no readable positions";
                return false;
            }
            std::size_t count = position->count;
            // Only vertices actually read count toward the limit; twins add none.
            total_vertices += count;
            if (total_vertices > vertex_limit) {
                s.error = "the model has more than " + std::to_string(vertex_limit) + " vertices";
                return false;
            }
            // Missing or mismatched normals or UVs are not fatal: those fields are left unset on
            // the vertex.
            bool has_normals = normals.read(attribute(prim, cgltf_attribute_type_normal), 3);
            bool has_uvs = uvs.read(attribute(prim, cgltf_attribute_type_texcoord, 0), 2);
            // A skinned vertex needs both JOINTS_0 and WEIGHTS_0 as four-component accessors;
            // without them the primitive follows its node rigidly.
            bool skinned = skin && joints.read(attribute(prim, cgltf_attribute_type_joints), 4) &&
                           weights.read(attribute(prim, cgltf_attribute_type_weights), 4);
            // Each vertex's bind-to-world matrix is kept for transforming its morph offsets below.
            std::vector<mat4> bind(count);
            for (std::size_t v = 0; v < count; ++v) {
                vertex out;
                mat4 to_world = node_world;
                if (skinned) {
                    const float* jw = weights.at(v);
                    const float* jj = joints.at(v);
                    // Weights are divided by the sum of all four slots: (0.5, 0.3, 0, 0) becomes
                    // 0.625 and 0.375.
                    float sum = jw[0] + jw[1] + jw[2] + jw[3];
                    mat4 blend;
                    // The blend starts from zero because the matrices are summed with weights
                    // below.
                    for (auto& column : blend.m)
                        for (float& x : column) x = 0;
                    int used = 0;
                    for (int k = 0; k < 4; ++k) {
                        std::size_t j = static_cast<std::size_t>(jj[k]);
                        // Slots whose weight is not positive, NaN included, or whose joint lies
                        // outside the skin are skipped.
                        if (!(jw[k] > 0) || jj[k] < 0 || j >= joint_bind.size()) continue;
                        float w = sum > 0 ? jw[k] / sum : 0;
                        for (int c = 0; c < 4; ++c)
                            for (int r = 0; r < 4; ++r) blend.m[c][r] += joint_bind[j].m[c][r] * w;
                        // Kept slots move to the front: a vertex weighted on slots 1 and 3 ends
                        // with bones[0] and bones[1] filled.
                        out.bones[used] = joint_bone[j];
                        out.weights[used] = w;
                        ++used;
                    }
                    // With no usable slot, the vertex follows the node's bone at full weight and
                    // keeps the node's world placement.
                    if (used == 0) {
                        out.bones[0] = node_bone;
                        out.weights[0] = 1;
                    } else {
                        // The rest position is the weighted sum of joint matrices, as a skinning
                        // pass would place it.
                        to_world = blend;
                        for (int k = used; k < 4; ++k) out.bones[k] = -1, out.weights[k] = 0;
                    }
                    // One slot gives bdef1, two bdef2, three or four bdef4.
                    out.weighting = used <= 1 ? weight_type::bdef1 : used == 2 ? weight_type::bdef2 : weight_type::bdef4;
                } else {
                    // An unskinned vertex hangs on the node's own bone.
                    out.bones[0] = node_bone;
                }
                bind[v] = to_world;
                const float* pv = positions.at(v);
                // The position is baked into the rest pose in glTF world space, then mirrored and
                // scaled into kit space.
                out.position = to_kit(s, transform_point(to_world, {pv[0], pv[1], pv[2]}));
                if (has_normals) {
                    const float* nv = normals.at(v);
                    // Normalised after the transform, since scaled joint or node matrices stretch
                    // normals.
                    out.normal = normalize(to_kit_direction(s, transform_vector(to_world, {nv[0], nv[1], nv[2]})));
                }
                // UVs are taken as stored; texture transforms are kept with the material instead.
                if (has_uvs) out.uv = {uvs.at(v)[0], uvs.at(v)[1]};
                m.vertices.push_back(out);
            }
            // The second bound covers primitives that have fewer targets than the first.
            for (std::size_t t = 0; t < target_count && t < prim.targets_count; ++t) {
                // A target without readable position offsets adds nothing to its morph.
                if (!offsets.read(target_attribute(prim.targets[t], cgltf_attribute_type_position), 3)) continue;
                morph& mo = m.morphs[static_cast<std::size_t>(node_morphs[t])];
                for (std::size_t v = 0; v < count; ++v) {
                    const float* d = offsets.at(v);
                    // Zero offsets are left out, so a morph lists only the vertices it moves.
                    if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
                    // Offsets are directions: they go through the vertex's bind matrix without
                    // translation, then are mirrored and scaled like positions, so 0.01 along glTF
                    // +Z with an identity bind becomes -0.01 * vrm_to_kit_scale in kit Z for a 1.0
                    // avatar.
                    vec3 offset = to_kit_direction(s, transform_vector(bind[v], {d[0], d[1], d[2]})) * vrm_to_kit_scale;
                    mo.vertices.push_back({static_cast<std::int32_t>(base + v), offset});
                }
            }
            if (!append_part(s, mesh, prim, base, count, total_indices, materials, parts)) return false;
        }
    }
    // Parts are joined in the order they were read, so each material's indices follow right after
    // those of the material before it.
    m.indices.reserve(total_indices);
    for (const mesh_part& p : parts) m.indices.insert(m.indices.end(), p.indices.begin(), p.indices.end());
    m.materials = std::move(materials);
    return true;
}

// =============================================================================
// [SECTION] VRM 1.0
// =============================================================================

constexpr const char* expression_presets[] = {
    "happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou", "ee", "oh", "blink", "blinkLeft",
    "blinkRight", "lookUp", "lookDown", "lookLeft", "lookRight", "neutral",
};

bool is_preset(const std::string& name) {
    for (const char* p : expression_presets)
        if (name == p) return true;
    return false;
}

vrm_override override_of(const json* value) {
    std::string v = text(value);
    // Anything but "block" or "blend", a missing value included, means none.
    return v == "block" ? vrm_override::block : v == "blend" ? vrm_override::blend : vrm_override::none;
}

vrm_texture_ref texture_ref(const reader_state& s, const json* info) {
    vrm_texture_ref ref;
    // The index is a glTF texture index from the JSON, turned into the kit texture of its image,
    // or -1.
    ref.texture = kit_texture_index(s, integer(member(info, "index"), -1));
    ref.uv = integer(member(info, "texCoord"), 0);
    ref.scale = number(member(info, "scale"), 1);
    return ref;
}

void read_meta_1(vrm_meta& meta, const json* j) {
    meta.name = text(member(j, "name"));
    meta.version = text(member(j, "version"));
    // authors and references may be one string or an array of strings.
    meta.authors = joined(member(j, "authors"));
    meta.contact = text(member(j, "contactInformation"));
    meta.references = joined(member(j, "references"));
    meta.copyright = text(member(j, "copyrightInformation"));
    meta.licence_url = text(member(j, "licenseUrl"));
    // Missing permission fields fall back to the narrowest choice each offers.
    meta.avatar_permission = text(member(j, "avatarPermission"), "onlyAuthor");
    meta.violent_usage = boolean(member(j, "allowExcessivelyViolentUsage"), false);
    meta.sexual_usage = boolean(member(j, "allowExcessivelySexualUsage"), false);
    meta.commercial_usage = text(member(j, "commercialUsage"), "personalNonProfit");
    meta.redistribution = boolean(member(j, "allowRedistribution"), false);
    meta.modification = text(member(j, "modification"), "prohibited");
}

void read_humanoid_1(reader_state& s, const json* humanoid) {
    const json* bones = member(humanoid, "humanBones");
    // In 1.0, humanBones is an object keyed by bone name.
    if (!bones || !bones->is_object()) return;
    for (auto it = bones->begin(); it != bones->end(); ++it) {
        int node = index_in(member(&it.value(), "node"), s.model->vrm.nodes.size());
        // Bones whose node is missing or out of range are left out; names are kept as written.
        if (node >= 0) s.model->vrm.humanoid[it.key()] = node;
    }
}

void read_expression_1(reader_state& s, const std::string& name, const json& j, bool preset) {
    vrm_data& vrm = s.model->vrm;
    vrm_expression e;
    e.name = name;
    e.preset = preset;
    e.is_binary = boolean(member(&j, "isBinary"), false);
    e.override_blink = override_of(member(&j, "overrideBlink"));
    e.override_look_at = override_of(member(&j, "overrideLookAt"));
    e.override_mouth = override_of(member(&j, "overrideMouth"));
    if (const json* binds = member(&j, "morphTargetBinds"); binds && binds->is_array()) {
        for (const json& b : *binds) {
            int node = index_in(member(&b, "node"), vrm.nodes.size());
            int index = integer(member(&b, "index"), -1);
            // A bind without a valid node or index is skipped, so one bad bind does not drop the
            // expression.
            if (node < 0 || index < 0) continue;
            const auto& morphs = s.node_morphs[static_cast<std::size_t>(node)];
            if (static_cast<std::size_t>(index) >= morphs.size()) continue;  // as three-vrm: ignored
            // The weight defaults to 1.
            e.morphs.push_back({morphs[static_cast<std::size_t>(index)], number(member(&b, "weight"), 1)});
        }
    }
    if (const json* binds = member(&j, "materialColorBinds"); binds && binds->is_array()) {
        for (const json& b : *binds) {
            int material = index_in(member(&b, "material"), s.gltf->materials_count);
            std::string type = text(member(&b, "type"));
            vrm_color_kind kind;
            if (type == "color") kind = vrm_color_kind::color;
            else if (type == "emissionColor") kind = vrm_color_kind::emission;
            else if (type == "shadeColor") kind = vrm_color_kind::shade;
            else if (type == "matcapColor") kind = vrm_color_kind::matcap;
            else if (type == "rimColor") kind = vrm_color_kind::rim;
            else if (type == "outlineColor") kind = vrm_color_kind::outline;
            else continue;
            // The type is tested first, so an unknown type drops the bind even when its material
            // is valid; either failure drops only that bind.
            if (material < 0) continue;
            // targetValue defaults to opaque black, and a three-element value keeps alpha 1.
            e.colors.push_back({material, kind, vector4(member(&b, "targetValue"), {0, 0, 0, 1})});
        }
    }
    if (const json* binds = member(&j, "textureTransformBinds"); binds && binds->is_array()) {
        for (const json& b : *binds) {
            int material = index_in(member(&b, "material"), s.gltf->materials_count);
            if (material < 0) continue;
            // Scale defaults to (1, 1) and offset to (0, 0), so a bind without them changes
            // nothing.
            e.texture_transforms.push_back(
                {material, vector2(member(&b, "scale"), {1, 1}), vector2(member(&b, "offset"), {0, 0})});
        }
    }
    vrm.expressions.push_back(std::move(e));
}

void read_expressions_1(reader_state& s, const json* expressions) {
    // Preset keys must be one of the known names and custom keys must not, so a custom "happy" is
    // dropped rather than shadowing the preset; presets are added first.
    if (const json* presets = member(expressions, "preset"); presets && presets->is_object())
        for (auto it = presets->begin(); it != presets->end(); ++it)
            if (is_preset(it.key()) && it.value().is_object()) read_expression_1(s, it.key(), it.value(), true);
    if (const json* custom = member(expressions, "custom"); custom && custom->is_object())
        for (auto it = custom->begin(); it != custom->end(); ++it)
            if (!is_preset(it.key()) && it.value().is_object()) read_expression_1(s, it.key(), it.value(), false);
}

vrm_range_map range_map_of(const json* j, float default_scale) {
    vrm_range_map r;
    // A value of 0 or below in the file becomes 0.01.
    r.input_max = std::max(number(member(j, "inputMaxValue"), 90), 0.01f);
    r.output_scale = number(member(j, "outputScale"), default_scale);
    return r;
}

void read_look_at_1(vrm_look_at& look, const json* j) {
    if (!j || !j->is_object()) return;
    look.present = true;
    look.expression_type = text(member(j, "type")) == "expression";
    // The output scale defaults to 1 for the expression type and 10 for any other type.
    float scale = look.expression_type ? 1.0f : 10.0f;
    // The offset keeps the file's axes; only 0.x flips its z.
    look.offset_from_head = vector3(member(j, "offsetFromHeadBone"), {0, 0.06f, 0});
    look.horizontal_inner = range_map_of(member(j, "rangeMapHorizontalInner"), scale);
    look.horizontal_outer = range_map_of(member(j, "rangeMapHorizontalOuter"), scale);
    look.vertical_down = range_map_of(member(j, "rangeMapVerticalDown"), scale);
    look.vertical_up = range_map_of(member(j, "rangeMapVerticalUp"), scale);
}

vrm_first_person_kind first_person_kind(const std::string& v) {
    std::string lower;
    // Compared in lower case, so the capitalised 0.x flags and the 1.0 names both match:
    // "ThirdPersonOnly" and "thirdPersonOnly" give the same kind.
    for (char c : v) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "both") return vrm_first_person_kind::both;
    if (lower == "thirdpersononly") return vrm_first_person_kind::third_person_only;
    if (lower == "firstpersononly") return vrm_first_person_kind::first_person_only;
    // An unknown or missing value means automatic.
    return vrm_first_person_kind::automatic;
}

void read_first_person_1(reader_state& s, const json* j) {
    const json* annotations = member(j, "meshAnnotations");
    if (!annotations || !annotations->is_array()) return;
    for (const json& a : *annotations) {
        int node = index_in(member(&a, "node"), s.model->vrm.nodes.size());
        // Annotations with a missing or out-of-range node are dropped.
        if (node >= 0) s.model->vrm.first_person.push_back({node, first_person_kind(text(member(&a, "type")))});
    }
}

void read_material_base(reader_state& s, const cgltf_material& source, vrm_material& out) {
    out.name = source.name ? source.name : "";
    // Set by cgltf from KHR_materials_unlit.
    out.unlit = source.unlit;
    out.alpha_mode = source.alpha_mode == cgltf_alpha_mode_mask    ? vrm_alpha_mode::mask
                     : source.alpha_mode == cgltf_alpha_mode_blend ? vrm_alpha_mode::blend
                                                                   : vrm_alpha_mode::opaque;
    // The cutoff is copied for every mode; only mask uses it.
    out.alpha_cutoff = source.alpha_cutoff;
    out.double_sided = source.double_sided;
    const float* c = source.pbr_metallic_roughness.base_color_factor;
    out.base_color = {c[0], c[1], c[2], c[3]};
    const cgltf_texture_view& base = source.pbr_metallic_roughness.base_color_texture;
    out.base_texture.texture = kit_texture(s, base);
    out.base_texture.uv = base.texcoord;
    // KHR_texture_transform on the base-colour texture; without it the UV fields keep their
    // defaults.
    if (base.has_transform) {
        out.uv_offset = {base.transform.offset[0], base.transform.offset[1]};
        out.uv_scale = {base.transform.scale[0], base.transform.scale[1]};
        out.uv_rotate = base.transform.rotation;
    }
    out.emissive = {source.emissive_factor[0], source.emissive_factor[1], source.emissive_factor[2]};
    // KHR_materials_emissive_strength multiplies the emissive factor: (1, 0.5, 0) at strength 2
    // gives (2, 1, 0).
    if (source.has_emissive_strength) out.emissive = out.emissive * source.emissive_strength.emissive_strength;
    out.emissive_texture.texture = kit_texture(s, source.emissive_texture);
    out.normal_texture.texture = kit_texture(s, source.normal_texture);
    // The normal-map scale is copied even when there is no normal texture.
    out.normal_texture.scale = source.normal_texture.scale;
}

void read_mtoon_1(reader_state& s, const json* j, vrm_material& out) {
    if (!j || !j->is_object()) return;
    // Any MToon object, even an empty one, switches the material to MToon with the defaults below.
    out.mtoon = true;
    out.transparent_with_z_write = boolean(member(j, "transparentWithZWrite"), false);
    out.render_queue_offset = integer(member(j, "renderQueueOffsetNumber"), 0);
    out.shade_color = vector3(member(j, "shadeColorFactor"), {0, 0, 0});
    out.shade_texture = texture_ref(s, member(j, "shadeMultiplyTexture"));
    out.shading_shift = number(member(j, "shadingShiftFactor"), 0);
    out.shading_shift_texture = texture_ref(s, member(j, "shadingShiftTexture"));
    // Each default applies when the key is absent or not a number.
    out.shading_toony = number(member(j, "shadingToonyFactor"), 0.9f);
    out.gi_equalization = number(member(j, "giEqualizationFactor"), 0.9f);
    out.matcap_color = vector3(member(j, "matcapFactor"), {1, 1, 1});
    out.matcap_texture = texture_ref(s, member(j, "matcapTexture"));
    out.rim_color = vector3(member(j, "parametricRimColorFactor"), {0, 0, 0});
    out.rim_texture = texture_ref(s, member(j, "rimMultiplyTexture"));
    out.rim_lighting_mix = number(member(j, "rimLightingMixFactor"), 1);
    out.rim_fresnel_power = number(member(j, "parametricRimFresnelPowerFactor"), 5);
    out.rim_lift = number(member(j, "parametricRimLiftFactor"), 0);
    // An unknown outline mode means none.
    std::string mode = text(member(j, "outlineWidthMode"), "none");
    out.outline_mode = mode == "worldCoordinates"    ? vrm_outline_mode::world
                       : mode == "screenCoordinates" ? vrm_outline_mode::screen
                                                     : vrm_outline_mode::none;
    out.outline_width = number(member(j, "outlineWidthFactor"), 0);
    out.outline_width_texture = texture_ref(s, member(j, "outlineWidthMultiplyTexture"));
    out.outline_color = vector3(member(j, "outlineColorFactor"), {0, 0, 0});
    out.outline_lighting_mix = number(member(j, "outlineLightingMixFactor"), 1);
    out.uv_animation_mask = texture_ref(s, member(j, "uvAnimationMaskTexture"));
    out.uv_scroll_x = number(member(j, "uvAnimationScrollXSpeedFactor"), 0);
    out.uv_scroll_y = number(member(j, "uvAnimationScrollYSpeedFactor"), 0);
    out.uv_rotation = number(member(j, "uvAnimationRotationSpeedFactor"), 0);
}

bool read_collider_shape(const json* shape, vrm_collider& c, bool extended) {
    // A sphere is tried first, then a capsule, then, only in the extended form, a plane; the first
    // shape present wins.
    if (const json* sphere = member(shape, "sphere")) {
        c.shape = vrm_collider_shape::sphere;
        c.offset = vector3(member(sphere, "offset"), {});
        c.radius = number(member(sphere, "radius"), 0);
        // inside is honoured only in the extended form; the plain form always gets false.
        c.inside = extended && boolean(member(sphere, "inside"), false);
        return true;
    }
    if (const json* capsule = member(shape, "capsule")) {
        c.shape = vrm_collider_shape::capsule;
        c.offset = vector3(member(capsule, "offset"), {});
        c.radius = number(member(capsule, "radius"), 0);
        c.tail = vector3(member(capsule, "tail"), {});
        c.inside = extended && boolean(member(capsule, "inside"), false);
        return true;
    }
    if (const json* plane = extended ? member(shape, "plane") : nullptr) {
        c.shape = vrm_collider_shape::plane;
        c.offset = vector3(member(plane, "offset"), {});
        // A plane without a normal faces +Z.
        c.normal = vector3(member(plane, "normal"), {0, 0, 1});
        return true;
    }
    return false;
}

void read_spring_bone_1(reader_state& s, const json& ext) {
    vrm_data& vrm = s.model->vrm;
    std::size_t n = vrm.nodes.size();
    // Colliders that cannot be read keep their place as -1 so groups' indices hold.
    std::vector<int> collider_index;
    if (const json* colliders = member(&ext, "colliders"); colliders && colliders->is_array()) {
        for (const json& c : *colliders) {
            vrm_collider out;
            out.node = index_in(member(&c, "node"), n);
            const json* extended = member(member(&c, "extensions"), "VRMC_springBone_extended_collider");
            bool ok = false;
            // The extended shape is used only with specVersion "1.0"; otherwise, or when it holds
            // no known shape, the plain shape is read.
            if (extended && text(member(extended, "specVersion")) == "1.0")
                ok = read_collider_shape(member(extended, "shape"), out, true);
            if (!ok) ok = read_collider_shape(member(&c, "shape"), out, false);
            // A placeholder of -1 keeps later colliders at the positions that groups refer to.
            if (out.node < 0 || !ok) {
                collider_index.push_back(-1);
                continue;
            }
            // With colliders [good, bad, good], collider_index is [0, -1, 1]: a group listing 2
            // gets kit collider 1, and one listing 1 gets nothing.
            collider_index.push_back(static_cast<int>(vrm.colliders.size()));
            vrm.colliders.push_back(out);
        }
    }
    if (const json* groups = member(&ext, "colliderGroups"); groups && groups->is_array()) {
        for (const json& g : *groups) {
            vrm_collider_group out;
            out.name = text(member(&g, "name"));
            // A group's entries are indices into the file's collider list, mapped through
            // collider_index.
            if (const json* list = member(&g, "colliders"); list && list->is_array())
                for (const json& c : *list) {
                    int at = index_in(&c, collider_index.size());
                    if (at >= 0 && collider_index[static_cast<std::size_t>(at)] >= 0)
                        out.colliders.push_back(collider_index[static_cast<std::size_t>(at)]);
                }
            vrm.collider_groups.push_back(std::move(out));
        }
    }
    const json* springs = member(&ext, "springs");
    if (!springs || !springs->is_array()) return;
    for (const json& sp : *springs) {
        vrm_spring out;
        out.name = text(member(&sp, "name"));
        // -1 when the spring has no valid center node.
        out.center = index_in(member(&sp, "center"), n);
        if (const json* list = member(&sp, "colliderGroups"); list && list->is_array())
            for (const json& g : *list) {
                // Entries outside the groups read above are dropped.
                int at = index_in(&g, vrm.collider_groups.size());
                if (at >= 0) out.collider_groups.push_back(at);
            }
        // Each joint turns toward the next one; the settings are the turning joint's.
        const json* joints = member(&sp, "joints");
        if (!joints || !joints->is_array()) continue;
        const json* previous = nullptr;
        for (const json& j : *joints) {
            // Pairs run over consecutive joints: joints [A, B, C] give A to B with A's settings
            // and B to C with B's; C only ends the chain and its settings are unused.
            if (previous) {
                vrm_spring_joint joint;
                joint.node = index_in(member(previous, "node"), n);
                joint.child = index_in(member(&j, "node"), n);
                joint.hit_radius = number(member(previous, "hitRadius"), 0);
                joint.stiffness = number(member(previous, "stiffness"), 1);
                joint.gravity_power = number(member(previous, "gravityPower"), 0);
                joint.gravity_dir = vector3(member(previous, "gravityDir"), {0, -1, 0});
                joint.drag_force = number(member(previous, "dragForce"), 0.4f);
                // A pair with a bad node is dropped, but the chain goes on from the next joint.
                if (joint.node >= 0 && joint.child >= 0) out.joints.push_back(joint);
            }
            previous = &j;
        }
        // A spring is kept even when none of its pairs survive.
        vrm.springs.push_back(std::move(out));
    }
}

void read_constraints(reader_state& s) {
    vrm_data& vrm = s.model->vrm;
    for (cgltf_size i = 0; i < s.gltf->nodes_count; ++i) {
        const cgltf_node& node = s.gltf->nodes[i];
        // Parsed for every node; a missing or broken extension leaves constraint null and the node
        // skipped.
        json ext = parse_extension(node.extensions, node.extensions_count, "VRMC_node_constraint");
        const json* constraint = member(&ext, "constraint");
        if (!constraint) continue;
        vrm_constraint c;
        c.node = static_cast<int>(i);
        const json* body = nullptr;
        // Roll is tried first, then aim, then rotation; the first present kind wins.
        if ((body = member(constraint, "roll"))) {
            c.kind = vrm_constraint_kind::roll;
            std::string axis = text(member(body, "rollAxis"), "X");
            // X gives 0, Y 1, Z 2; anything else counts as X.
            c.axis = axis == "Y" ? 1 : axis == "Z" ? 2 : 0;
        } else if ((body = member(constraint, "aim"))) {
            c.kind = vrm_constraint_kind::aim;
            static const char* axes[] = {"PositiveX", "NegativeX", "PositiveY", "NegativeY", "PositiveZ", "NegativeZ"};
            std::string axis = text(member(body, "aimAxis"), "PositiveX");
            // The axis is the position in the list, 0 to 5; an unrecognised name matches none and
            // sets nothing.
            for (std::uint8_t a = 0; a < 6; ++a)
                if (axis == axes[a]) c.axis = a;
        } else if ((body = member(constraint, "rotation"))) {
            c.kind = vrm_constraint_kind::rotation;
        } else {
            continue;
        }
        c.source = index_in(member(body, "source"), vrm.nodes.size());
        c.weight = number(member(body, "weight"), 1);
        // A constraint without a valid source, or whose source is its own node, is dropped.
        if (c.source >= 0 && c.source != c.node) vrm.constraints.push_back(c);
    }
}

bool read_vrm_1(reader_state& s, const json& ext) {
    vrm_data& vrm = s.model->vrm;
    // Expressions need node_morphs from read_meshes, which is why this runs after read_scene.
    vrm.spec_version = text(member(&ext, "specVersion"));
    read_meta_1(vrm.meta, member(&ext, "meta"));
    read_humanoid_1(s, member(&ext, "humanoid"));
    read_expressions_1(s, member(&ext, "expressions"));
    read_look_at_1(vrm.look_at, member(&ext, "lookAt"));
    read_first_person_1(s, member(&ext, "firstPerson"));
    return true;
}

// The 1.0 parts that stand on their own: a glTF file may carry spring bones,
// MToon materials or constraints without being an avatar.
void read_parts_1(reader_state& s) {
    vrm_data& vrm = s.model->vrm;
    for (cgltf_size i = 0; i < s.gltf->materials_count; ++i) {
        const cgltf_material& source = s.gltf->materials[i];
        json mtoon = parse_extension(source.extensions, source.extensions_count, "VRMC_materials_mtoon");
        // vrm.materials was sized to the glTF materials in read_scene, so index i is in range;
        // without the extension the fields from read_material_base stay as they are.
        read_mtoon_1(s, mtoon.is_object() ? &mtoon : nullptr, vrm.materials[i]);
    }
    json springs = parse_extension(s.gltf->data_extensions, s.gltf->data_extensions_count, "VRMC_springBone");
    std::string version = text(member(&springs, "specVersion"));
    // Spring-bone data of any other version is ignored without error.
    if (version == "1.0" || version == "1.0-beta") read_spring_bone_1(s, springs);
    // Constraints are read whatever the spring-bone version.
    read_constraints(s);
}

// =============================================================================
// [SECTION] VRM 0.x
// =============================================================================

void read_meta_0(vrm_meta& meta, const json* j) {
    meta.name = text(member(j, "title"));
    meta.version = text(member(j, "version"));
    meta.authors = text(member(j, "author"));
    meta.contact = text(member(j, "contactInformation"));
    meta.references = text(member(j, "reference"));
    meta.licence_url = text(member(j, "otherPermissionUrl"));
    // An unknown value falls back to "OnlyAuthor", which maps to "onlyAuthor".
    std::string user = text(member(j, "allowedUserName"), "OnlyAuthor");
    meta.avatar_permission = user == "Everyone"                   ? "everyone"
                             : user == "ExplicitlyLicensedPerson" ? "onlySeparatelyLicensedPerson"
                                                                  : "onlyAuthor";
    // The keys are spelled as the 0.x schema spells them.
    meta.violent_usage = text(member(j, "violentUssageName")) == "Allow";
    meta.sexual_usage = text(member(j, "sexualUssageName")) == "Allow";
    // Only "Allow" maps to personal profit; anything else, a missing value included, maps to
    // personal non-profit.
    meta.commercial_usage = text(member(j, "commercialUssageName")) == "Allow" ? "personalProfit" : "personalNonProfit";
    std::string licence = text(member(j, "licenseName"));
    // CC0 and the open CC licences allow redistribution and change.
    bool open = licence == "CC0" || licence == "CC_BY" || licence == "CC_BY_SA" || licence == "CC_BY_NC" ||
                licence == "CC_BY_NC_SA";
    meta.redistribution = open;
    meta.modification = open ? "allowModificationRedistribution" : "prohibited";
    meta.copyright = licence;
}

void read_humanoid_0(reader_state& s, const json* humanoid) {
    const json* bones = member(humanoid, "humanBones");
    // In 0.x, humanBones is an array of {bone, node} entries.
    if (!bones || !bones->is_array()) return;
    for (const json& b : *bones) {
        std::string name = text(member(&b, "bone"));
        int node = index_in(member(&b, "node"), s.model->vrm.nodes.size());
        if (name.empty() || node < 0) continue;
        // 0.x names the thumb's bones one step further out.
        if (name == "leftThumbProximal") name = "leftThumbMetacarpal";
        else if (name == "leftThumbIntermediate") name = "leftThumbProximal";
        else if (name == "rightThumbProximal") name = "rightThumbMetacarpal";
        else if (name == "rightThumbIntermediate") name = "rightThumbProximal";
        s.model->vrm.humanoid.emplace(name, node);  // the first entry of a name counts
    }
}

void read_expressions_0(reader_state& s, const json* master) {
    static const std::map<std::string, std::string> preset_names = {
        {"a", "aa"},           {"e", "ee"},           {"i", "ih"},
        {"o", "oh"},           {"u", "ou"},           {"blink", "blink"},
        {"joy", "happy"},      {"angry", "angry"},    {"sorrow", "sad"},
        {"fun", "relaxed"},    {"lookup", "lookUp"},  {"lookdown", "lookDown"},
        {"lookleft", "lookLeft"}, {"lookright", "lookRight"}, {"blink_l", "blinkLeft"},
        {"blink_r", "blinkRight"}, {"neutral", "neutral"},
    };
    vrm_data& vrm = s.model->vrm;
    const json* groups = member(master, "blendShapeGroups");
    if (!groups || !groups->is_array()) return;
    std::set<std::string> seen;
    for (const json& g : *groups) {
        // Preset names are matched as written in the table, in lower case.
        std::string preset = text(member(&g, "presetName"));
        auto known = preset_names.find(preset);
        bool is_preset_name = known != preset_names.end();
        const json* name_value = member(&g, "name");
        // A group is kept when its preset is known or it has a string name; a known preset takes
        // its 1.0 name and ignores its own, so presetName "joy" named "Smile" becomes "happy".
        if (!is_preset_name && !(name_value && name_value->is_string())) continue;
        std::string name = is_preset_name ? known->second : text(name_value);
        if (!seen.insert(name).second) continue;  // duplicates: the first counts
        vrm_expression e;
        e.name = name;
        e.preset = is_preset_name;
        e.is_binary = boolean(member(&g, "isBinary"), false);
        if (const json* binds = member(&g, "binds"); binds && binds->is_array()) {
            for (const json& b : *binds) {
                // 0.x binds name a mesh rather than a node.
                int mesh = integer(member(&b, "mesh"), -1);
                int index = integer(member(&b, "index"), -1);
                if (mesh < 0 || index < 0) continue;
                // Every node that shows the mesh.
                for (std::size_t node = 0; node < vrm.nodes.size(); ++node) {
                    if (vrm.nodes[node].mesh != mesh) continue;
                    const auto& morphs = s.node_morphs[node];
                    if (static_cast<std::size_t>(index) >= morphs.size()) continue;
                    // 0.x weights run from 0 to 100: 50 becomes 0.5, and a missing weight counts
                    // as 100, giving 1.
                    e.morphs.push_back({morphs[static_cast<std::size_t>(index)], 0.01f * number(member(&b, "weight"), 100)});
                }
            }
        }
        if (const json* values = member(&g, "materialValues"); values && values->is_array()) {
            static const std::map<std::string, vrm_color_kind> colors = {
                {"_Color", vrm_color_kind::color},       {"_EmissionColor", vrm_color_kind::emission},
                {"_ShadeColor", vrm_color_kind::shade},  {"_RimColor", vrm_color_kind::rim},
                {"_OutlineColor", vrm_color_kind::outline},
            };
            for (const json& v : *values) {
                std::string material_name = text(member(&v, "materialName"));
                std::string property = text(member(&v, "propertyName"));
                const json* target = member(&v, "targetValue");
                if (material_name.empty() || property.empty() || !target || !target->is_array()) continue;
                // Materials are matched by name, so every glTF material with that name gets the
                // bind.
                for (cgltf_size m = 0; m < s.gltf->materials_count; ++m) {
                    const char* mn = s.gltf->materials[m].name;
                    if (!mn || material_name != mn) continue;
                    vec4 t = vector4(target, {0, 0, 0, 1});
                    // The four values are scale x, scale y, offset x, offset y: (1, 2, 0, 0.25)
                    // gives scale (1, 2) and offset (0, 1 - 0.25 - 2) = (0, -1.25).
                    if (property == "_MainTex_ST") {
                        // Unity's scale/offset with V flipped.
                        e.texture_transforms.push_back({static_cast<int>(m), {t.x, t.y}, {t.z, 1 - t.w - t.y}});
                    } else if (auto c = colors.find(property); c != colors.end()) {
                        e.colors.push_back({static_cast<int>(m), c->second, t});
                    }
                }
            }
        }
        vrm.expressions.push_back(std::move(e));
    }
}

vrm_range_map degree_map_of(const json* j, float default_scale) {
    vrm_range_map r;
    // xRange becomes the input maximum, at least 0.01, and yRange the output scale.
    r.input_max = std::max(number(member(j, "xRange"), 90), 0.01f);
    r.output_scale = number(member(j, "yRange"), default_scale);
    return r;
}

void read_first_person_0(reader_state& s, const json* j) {
    if (!j || !j->is_object()) return;
    vrm_data& vrm = s.model->vrm;
    vrm_look_at& look = vrm.look_at;
    look.present = true;
    // "BlendShape" is the 0.x name for the expression type.
    look.expression_type = text(member(j, "lookAtTypeName")) == "BlendShape";
    float scale = look.expression_type ? 1.0f : 10.0f;
    if (const json* offset = member(j, "firstPersonBoneOffset")) {
        vec3 o = xyz(offset, {0, 0.06f, 0});
        // z is negated: (0, 0.06, 0.02) becomes (0, 0.06, -0.02).
        look.offset_from_head = {o.x, o.y, -o.z};
    } else {
        look.offset_from_head = {0, 0.06f, 0};
    }
    look.horizontal_inner = degree_map_of(member(j, "lookAtHorizontalInner"), scale);
    look.horizontal_outer = degree_map_of(member(j, "lookAtHorizontalOuter"), scale);
    look.vertical_down = degree_map_of(member(j, "lookAtVerticalDown"), scale);
    look.vertical_up = degree_map_of(member(j, "lookAtVerticalUp"), scale);
    if (const json* annotations = member(j, "meshAnnotations"); annotations && annotations->is_array()) {
        for (const json& a : *annotations) {
            int mesh = integer(member(&a, "mesh"), -1);
            if (mesh < 0) continue;
            // An annotation applies to every node that shows the mesh.
            for (std::size_t node = 0; node < vrm.nodes.size(); ++node)
                if (vrm.nodes[node].mesh == mesh)
                    vrm.first_person.push_back({static_cast<int>(node), first_person_kind(text(member(&a, "firstPersonFlag")))});
        }
    }
}

void read_mtoon_0(reader_state& s, const json* props, vrm_material& out) {
    std::string shader = text(member(props, "shader"));
    const json* floats = member(props, "floatProperties");
    const json* vectors = member(props, "vectorProperties");
    const json* textures = member(props, "textureProperties");
    const json* keywords = member(props, "keywordMap");
    // Each lambda falls back when its property table is missing, since member gives null.
    auto f = [&](const char* key, float fallback) { return number(member(floats, key), fallback); };
    // Colours are gamma-encoded in 0.x and converted to linear; their alpha is dropped.
    auto colour = [&](const char* key, vec4 fallback) {
        vec4 c = vector4(member(vectors, key), fallback);
        return vec3{gamma_to_linear(c.x), gamma_to_linear(c.y), gamma_to_linear(c.z)};
    };
    auto tex = [&](const char* key) {
        vrm_texture_ref r;
        r.texture = kit_texture_index(s, integer(member(textures, key), -1));
        return r;
    };
    if (shader != "VRM/MToon") return;  // unlit and standard shaders keep the glTF material
    out.mtoon = true;
    bool transparent = boolean(member(keywords, "_ALPHABLEND_ON"), false);
    bool cutoff = boolean(member(keywords, "_ALPHATEST_ON"), false);
    // Blending wins when both keywords are on.
    out.alpha_mode = transparent ? vrm_alpha_mode::blend : cutoff ? vrm_alpha_mode::mask : vrm_alpha_mode::opaque;
    // The stored cutoff is used only with alpha testing; otherwise 0.5.
    out.alpha_cutoff = cutoff ? f("_Cutoff", 0.5f) : 0.5f;
    // _ZWrite is stored as a float, 1 meaning on.
    out.transparent_with_z_write = transparent && f("_ZWrite", 0) == 1;
    // _CullMode 0 turns culling off; only that value makes the material double-sided, and the
    // default 2 does not.
    out.double_sided = f("_CullMode", 2) == 0;
    vec4 base = vector4(member(vectors, "_Color"), {1, 1, 1, 1});
    // The base colour's RGB is converted to linear; its alpha is kept as stored.
    out.base_color = {gamma_to_linear(base.x), gamma_to_linear(base.y), gamma_to_linear(base.z), base.w};
    // Without a _MainTex entry the base texture from the glTF material stays.
    if (vrm_texture_ref main = tex("_MainTex"); main.texture >= 0) out.base_texture = main;
    vec4 st = vector4(member(vectors, "_MainTex"), {0, 0, 1, 1});
    // The same V flip as _MainTex_ST binds: scale (1, 1) with offset (0, 0) gives offset (0, 0).
    out.uv_offset = {st.x, 1 - st.w - st.y};
    out.uv_scale = {st.z, st.w};
    out.emissive = colour("_EmissionColor", {0, 0, 0, 1});
    out.emissive_texture = tex("_EmissionMap");
    out.normal_texture = tex("_BumpMap");
    out.normal_texture.scale = f("_BumpScale", 1);
    out.shade_color = colour("_ShadeColor", {0.97f, 0.81f, 0.86f, 1});
    out.shade_texture = tex("_ShadeTexture");
    float shift = f("_ShadeShift", 0), toony = f("_ShadeToony", 0.9f);
    // The 0.x shift and toony pair maps onto 1.0's: with shift 0 and toony 0.9, t is 0.5,
    // shading_toony becomes 0.9 + 0.1 * 0.5 = 0.95, and shading_shift becomes -0.05.
    float t = 0.5f + 0.5f * shift;
    out.shading_toony = toony + (1 - toony) * t;
    out.shading_shift = -shift - (1 - out.shading_toony);
    float gi = f("_IndirectLightIntensity", 0.1f);
    // The default intensity of 0.1 gives 0.9, and 0 also gives 0.9.
    out.gi_equalization = gi != 0 ? 1 - gi : 0.9f;
    out.matcap_texture = tex("_SphereAdd");
    out.rim_lighting_mix = f("_RimLightingMix", 0);
    out.rim_texture = tex("_RimTexture");
    out.rim_color = colour("_RimColor", {0, 0, 0, 1});
    out.rim_fresnel_power = f("_RimFresnelPower", 1);
    out.rim_lift = f("_RimLift", 0);
    // 1 means world coordinates, 2 screen coordinates, anything else no outline.
    int mode = static_cast<int>(f("_OutlineWidthMode", 0));
    out.outline_mode = mode == 1 ? vrm_outline_mode::world : mode == 2 ? vrm_outline_mode::screen : vrm_outline_mode::none;
    // The width is scaled by 0.01: 0.5 becomes 0.005.
    out.outline_width = 0.01f * f("_OutlineWidth", 0);
    out.outline_width_texture = tex("_OutlineWidthTexture");
    out.outline_color = colour("_OutlineColor", {0, 0, 0, 1});
    // The lighting mix is read only when _OutlineColorMode is 1; otherwise it is 0.
    out.outline_lighting_mix = f("_OutlineColorMode", 0) == 1 ? f("_OutlineLightingMix", 1) : 0;
    out.uv_animation_mask = tex("_UvAnimMaskTexture");
    out.uv_scroll_x = f("_UvAnimScrollX", 0);
    // Y scroll is negated to match the flipped V.
    out.uv_scroll_y = -f("_UvAnimScrollY", 0);
    out.uv_rotation = f("_UvAnimRotation", 0);
    out.render_queue_offset = 0;
}

void read_secondary_animation_0(reader_state& s, const json* j) {
    vrm_data& vrm = s.model->vrm;
    std::size_t n = vrm.nodes.size();
    // Each 0.x collider group is one node with spheres: one 1.0 group of them.
    if (const json* groups = member(j, "colliderGroups"); groups && groups->is_array()) {
        for (const json& g : *groups) {
            vrm_collider_group out;
            int node = index_in(member(&g, "node"), n);
            // A group with a bad node gets no colliders.
            if (const json* colliders = member(&g, "colliders"); node >= 0 && colliders && colliders->is_array()) {
                for (const json& c : *colliders) {
                    vrm_collider collider;
                    collider.node = node;
                    vec3 o = xyz(member(&c, "offset"), {});
                    collider.offset = {o.x, o.y, -o.z};  // 0.x stores z the other way
                    collider.radius = number(member(&c, "radius"), 0);
                    out.colliders.push_back(static_cast<int>(vrm.colliders.size()));
                    vrm.colliders.push_back(collider);
                }
            }
            // Every group is kept, even an empty one, so bone groups' indices into colliderGroups
            // still line up.
            vrm.collider_groups.push_back(std::move(out));
        }
    }
    const json* bone_groups = member(j, "boneGroups");
    if (!bone_groups || !bone_groups->is_array()) return;
    for (const json& g : *bone_groups) {
        const json* roots = member(&g, "bones");
        if (!roots || !roots->is_array()) continue;
        vrm_spring_joint settings;
        settings.hit_radius = number(member(&g, "hitRadius"), 0);
        settings.stiffness = number(member(&g, "stiffiness"), 1);  // sic: the 0.x schema's spelling
        settings.gravity_power = number(member(&g, "gravityPower"), 0);
        // A missing gravityDir points down; a present one reads its missing keys as 0 and is not
        // flipped.
        settings.gravity_dir = member(&g, "gravityDir") ? xyz(member(&g, "gravityDir"), {}) : vec3{0, -1, 0};
        settings.drag_force = number(member(&g, "dragForce"), 0.4f);
        vrm_spring base;
        base.name = text(member(&g, "comment"));
        // -1 when the center node is missing or out of range.
        base.center = index_in(member(&g, "center"), n);
        if (const json* list = member(&g, "colliderGroups"); list && list->is_array())
            for (const json& c : *list) {
                int at = index_in(&c, vrm.collider_groups.size());
                if (at >= 0) base.collider_groups.push_back(at);
            }
        // Every root with its whole subtree, depth first; each joint's tail is
        // its first child.
        for (const json& r : *roots) {
            // Roots with a bad node index are skipped.
            int root = index_in(&r, n);
            if (root < 0) continue;
            // Each root becomes its own spring, with a copy of the group's settings and collider
            // groups.
            vrm_spring spring = base;
            std::vector<int> stack{root};
            // seen is kept per root, so a node under two listed roots joins both springs.
            std::vector<char> seen(n, 0);
            while (!stack.empty()) {
                int at = stack.back();
                stack.pop_back();
                if (seen[static_cast<std::size_t>(at)]) continue;
                seen[static_cast<std::size_t>(at)] = 1;
                const auto& children = vrm.nodes[static_cast<std::size_t>(at)].children;
                vrm_spring_joint joint = settings;
                joint.node = at;
                // A leaf gets child -1; a node with several children takes the first as its tail
                // while all of them still join the spring.
                joint.child = children.empty() ? -1 : children[0];
                spring.joints.push_back(joint);
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
            }
            vrm.springs.push_back(std::move(spring));
        }
    }
}

bool read_vrm_0(reader_state& s, const json& ext) {
    vrm_data& vrm = s.model->vrm;
    // legacy marks the 0.x form for everything read after this.
    vrm.legacy = true;
    // A missing version is recorded as "0.0".
    vrm.spec_version = text(member(&ext, "specVersion"), "0.0");
    read_meta_0(vrm.meta, member(&ext, "meta"));
    read_humanoid_0(s, member(&ext, "humanoid"));
    read_expressions_0(s, member(&ext, "blendShapeMaster"));
    read_first_person_0(s, member(&ext, "firstPerson"));
    // Material properties line up with glTF materials by position; entries past either count are
    // ignored.
    if (const json* props = member(&ext, "materialProperties"); props && props->is_array())
        for (std::size_t i = 0; i < props->size() && i < vrm.materials.size(); ++i)
            read_mtoon_0(s, &(*props)[i], vrm.materials[i]);
    read_secondary_animation_0(s, member(&ext, "secondaryAnimation"));
    return true;
}

// =============================================================================
// [SECTION] Entry
// =============================================================================

const char* cgltf_reason(cgltf_result r) {
    // Turns cgltf's result codes into words for the error message.
    switch (r) {
    case cgltf_result_data_too_short: return "the file ends too early or a range points outside its data";
    case cgltf_result_unknown_format: return "not a glTF file";
    case cgltf_result_invalid_json: return "its JSON is broken";
    case cgltf_result_invalid_gltf: return "its glTF structure is broken";
    case cgltf_result_out_of_memory: return "out of memory";
    case cgltf_result_legacy_gltf: return "glTF 1.0 is not supported";
    default: return "it cannot be read";
    }
}

// Extensions a file may require that we honour (or that change nothing we draw).
bool extension_understood(const std::string& name) {
    // Extensions outside this list that a file marks as required make the load fail.
    static const char* known[] = {
        "VRMC_vrm", "VRMC_springBone", "VRMC_springBone_extended_collider", "VRMC_node_constraint",
        "VRMC_materials_mtoon", "VRMC_materials_hdr_emissiveMultiplier", "VRMC_vrm_animation", "VRM",
        "KHR_texture_transform", "KHR_materials_unlit", "KHR_materials_emissive_strength", "KHR_mesh_quantization",
    };
    for (const char* k : known)
        if (name == k) return true;
    return false;
}

// Fills the standard part of the model (everything but VRM) and the node tree.
bool read_scene(reader_state& s, cgltf_data* gltf) {
    s.gltf = gltf;
    model_data& m = *s.model;
    // Checked before validation, so the error names the extension rather than a broken structure.
    for (cgltf_size i = 0; i < gltf->extensions_required_count; ++i) {
        std::string name = gltf->extensions_required[i] ? gltf->extensions_required[i] : "";
        if (!extension_understood(name)) {
            s.error = "the file needs the glTF extension " + name + ", which this program cannot read";
            return false;
        }
    }
    // Validation runs before any buffer is loaded, so byteLengths and view ranges are known to fit
    // before load_buffers trusts them.
    if (cgltf_result r = cgltf_validate(gltf); r != cgltf_result_success) {
        s.error = std::string("broken glTF: ") + cgltf_reason(r);
        return false;
    }
    if (!load_buffers(s, gltf)) return false;
    // Ranges inside buffers loaded only now (indices) are checked again.
    if (cgltf_result r = cgltf_validate(gltf); r != cgltf_result_success) {
        s.error = std::string("broken glTF: ") + cgltf_reason(r);
        return false;
    }
    // The generator stands in as the model name until a VRM title replaces it.
    m.name = gltf->asset.generator ? gltf->asset.generator : "";
    // Images come first because materials look up textures; nodes come before meshes because
    // meshes need bones and world matrices.
    read_images(s);
    read_nodes(s);
    // Sized here so the 1.0 and 0.x readers may index vrm.materials by glTF material.
    m.vrm.materials.resize(gltf->materials_count);
    for (cgltf_size i = 0; i < gltf->materials_count; ++i) read_material_base(s, gltf->materials[i], m.vrm.materials[i]);
    return read_meshes(s);
}

// One group morph per expression, named after it, so that motions and
// scripts that name "blink" or "aa" find it like an MMD morph.
void add_expression_morphs(model_data& m) {
    // Runs only after every expression is read, so e.morph indexes the final morph list.
    for (vrm_expression& e : m.vrm.expressions) {
        morph g;
        g.name = e.name;
        g.name_en = e.name;
        g.kind = morph_kind::group;
        // The panel is 1 for the blink expressions, 3 for the five vowels and 4 for any other
        // expression.
        g.panel = e.name == "blink" || e.name == "blinkLeft" || e.name == "blinkRight" ? 1
                  : e.name == "aa" || e.name == "ih" || e.name == "ou" || e.name == "ee" || e.name == "oh" ? 3
                                                                                                             : 4;
        // Only the morph binds become group entries; colour and texture-transform binds stay with
        // the expression.
        for (const vrm_morph_bind& b : e.morphs) g.group.push_back({b.morph, b.weight});
        // Each expression records the index of its group morph.
        e.morph = static_cast<int>(m.morphs.size());
        m.morphs.push_back(std::move(g));
    }
}

}  // namespace

const char* const vrm_humanoid_bone_names[] = {
    "hips", "spine", "chest", "upperChest", "neck", "head", "leftEye", "rightEye", "jaw",
    "leftUpperLeg", "leftLowerLeg", "leftFoot", "leftToes", "rightUpperLeg", "rightLowerLeg", "rightFoot", "rightToes",
    "leftShoulder", "leftUpperArm", "leftLowerArm", "leftHand", "rightShoulder", "rightUpperArm", "rightLowerArm",
    "rightHand", "leftThumbMetacarpal", "leftThumbProximal", "leftThumbDistal", "leftIndexProximal",
    "leftIndexIntermediate", "leftIndexDistal", "leftMiddleProximal", "leftMiddleIntermediate", "leftMiddleDistal",
    "leftRingProximal", "leftRingIntermediate", "leftRingDistal", "leftLittleProximal", "leftLittleIntermediate",
    "leftLittleDistal", "rightThumbMetacarpal", "rightThumbProximal", "rightThumbDistal", "rightIndexProximal",
    "rightIndexIntermediate", "rightIndexDistal", "rightMiddleProximal", "rightMiddleIntermediate",
    "rightMiddleDistal", "rightRingProximal", "rightRingIntermediate", "rightRingDistal", "rightLittleProximal",
    "rightLittleIntermediate", "rightLittleDistal",
};
// Computed from the table, so adding a name updates the count.
const int vrm_humanoid_bone_count = static_cast<int>(sizeof vrm_humanoid_bone_names / sizeof *vrm_humanoid_bone_names);

int vrm_data::find_expression(const std::string& name) const {
    // The first expression with the name wins.
    for (std::size_t i = 0; i < expressions.size(); ++i)
        if (expressions[i].name == name) return static_cast<int>(i);
    return -1;
}

int vrm_data::humanoid_node(const std::string& name) const {
    auto it = humanoid.find(name);
    return it == humanoid.end() ? -1 : it->second;
}

bool is_gltf(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // A GLB starts with the four letters "glTF".
    if (size >= 4 && std::memcmp(p, "glTF", 4) == 0) return true;
    // Otherwise JSON is recognised by its first non-blank character being '{', after an optional
    // three-byte marker at the very start.
    std::size_t i = size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    while (i < size && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    return i < size && p[i] == '{';
}

bool read_gltf(const void* data, std::size_t size, const std::string& path, model_data& model, std::string& error) {
    // Reset first, so that nothing from an earlier model survives into this one.
    model = {};
    cgltf_options options{};
    cgltf_data* gltf = nullptr;
    if (cgltf_result r = cgltf_parse(&options, data, size, &gltf); r != cgltf_result_success) {
        error = std::string("broken glTF: ") + cgltf_reason(r);
        return false;
    }
    // cgltf_free releases the parsed data and the buffers load_buffers allocated, but not the
    // borrowed GLB chunk.
    std::unique_ptr<cgltf_data, void (*)(cgltf_data*)> owner(gltf, cgltf_free);
    reader_state s;
    s.path = path;
    s.model = &model;
    json vrm1 = parse_extension(gltf->data_extensions, gltf->data_extensions_count, "VRMC_vrm");
    // A file carrying both extensions is read as 1.0; the 0.x extension is parsed only when no 1.0
    // one exists.
    json vrm0 = vrm1.is_object() ? json() : parse_extension(gltf->data_extensions, gltf->data_extensions_count, "VRM");
    // The mirroring axis must be known before read_scene bakes any position.
    s.mirror_x = vrm0.is_object();
    bool ok = read_scene(s, gltf);
    // Everything that is not 0.x gets the stand-alone 1.0 parts, plain glTF included.
    if (ok && !vrm0.is_object()) read_parts_1(s);
    if (ok && vrm1.is_object()) {
        model.vrm.present = true;
        ok = read_vrm_1(s, vrm1);
    } else if (ok && vrm0.is_object()) {
        model.vrm.present = true;
        ok = read_vrm_0(s, vrm0);
    }
    if (ok && model.vrm.present) {
        // Fifteen humanoid bones must be present in any VRM; a plain glTF file is not checked.
        static const char* required[] = {"hips", "spine", "head", "leftUpperLeg", "leftLowerLeg", "leftFoot",
                                         "rightUpperLeg", "rightLowerLeg", "rightFoot", "leftUpperArm",
                                         "leftLowerArm", "leftHand", "rightUpperArm", "rightLowerArm", "rightHand"};
        for (const char* name : required)
            if (model.vrm.humanoid_node(name) < 0) {
                s.error = std::string("the VRM humanoid has no \"") + name + "\" bone";
                ok = false;
                break;
            }
    }
    if (!ok) {
        error = s.error;
        // A failure in any reading stage leaves the model empty.
        model = {};
        return false;
    }
    // Group morphs are appended after the vertex morphs, so indices into node_morphs stay valid.
    add_expression_morphs(model);
    // The English name field carries the humanoid name, so tools show both.
    for (const auto& [name, node] : model.vrm.humanoid) {
        int b = model.vrm.nodes[static_cast<std::size_t>(node)].bone;
        // Humanoid bones whose node became no bone are left without the name.
        if (b >= 0) model.bones[static_cast<std::size_t>(b)].name_en = name;
    }
    model.format = model.vrm.present ? "VRM" : "glTF";
    // 0 for VRM 0.x, 1 for VRM 1.0 and 2 for plain glTF.
    model.version = model.vrm.present ? (model.vrm.legacy ? 0.0f : 1.0f) : 2.0f;
    if (model.vrm.present && !model.vrm.meta.name.empty()) model.name = model.vrm.meta.name;
    // The final index check decides the result of a load that got this far.
    return check_model_indices(model, error);
}

bool vrm_use_permitted(const vrm_meta& meta, std::string& reason) {
    // Only "everyone" permits use; any other value, unknown ones included, is refused with a
    // reason.
    if (meta.avatar_permission == "everyone") return true;
    reason = meta.avatar_permission == "onlySeparatelyLicensedPerson"
                 ? "the avatar's licence lets only people licensed separately by its author use it"
                 : "the avatar's licence lets only its author use it";
    return false;
}

}  // namespace modelkit
