// The VRM 1.0 writer: a kit model (an MMD figure, ours or a character's)
// written as a .vrm (GLB), so that the same character can be worn by VRM
// programs.  Bones become nodes without rest rotations (MMD bones have none),
// the humanoid is found by the standard MMD bone names, vertex morphs become
// morph targets of one skinned mesh (one primitive per material, all sharing
// the vertices), and the standard MMD mouth, blink and mood morphs become the
// VRM expressions of the same meaning.  Pictures are carried inside.
//
// Space: the kit's (left-handed, facing -Z, MMD units) back to glTF's
// (right-handed, VRM 1.0 facing +Z, metres): Z mirrored, divided by
// vrm_to_kit_scale, every triangle's last two indices swapped back.
#include <algorithm>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "modelkit_writer.h"

namespace modelkit {

namespace {

using json = nlohmann::ordered_json;

// Humanoid bones by the standard MMD names (the hips: see humanoid_of).
const char* const humanoid_names[][2] = {
    {"spine", "上半身"}, {"chest", "上半身2"}, {"neck", "首"}, {"head", "頭"},
    {"leftEye", "左目"}, {"rightEye", "右目"}, {"leftUpperLeg", "左足"}, {"leftLowerLeg", "左ひざ"},
    {"leftFoot", "左足首"}, {"leftToes", "左つま先"}, {"rightUpperLeg", "右足"}, {"rightLowerLeg", "右ひざ"},
    {"rightFoot", "右足首"}, {"rightToes", "右つま先"}, {"leftShoulder", "左肩"}, {"leftUpperArm", "左腕"},
    {"leftLowerArm", "左ひじ"}, {"leftHand", "左手首"}, {"rightShoulder", "右肩"}, {"rightUpperArm", "右腕"},
    {"rightLowerArm", "右ひじ"}, {"rightHand", "右手首"}, {"leftThumbMetacarpal", "左親指０"},
    {"leftThumbProximal", "左親指１"}, {"leftThumbDistal", "左親指２"}, {"leftIndexProximal", "左人指１"},
    {"leftIndexIntermediate", "左人指２"}, {"leftIndexDistal", "左人指３"}, {"leftMiddleProximal", "左中指１"},
    {"leftMiddleIntermediate", "左中指２"}, {"leftMiddleDistal", "左中指３"}, {"leftRingProximal", "左薬指１"},
    {"leftRingIntermediate", "左薬指２"}, {"leftRingDistal", "左薬指３"}, {"leftLittleProximal", "左小指１"},
    {"leftLittleIntermediate", "左小指２"}, {"leftLittleDistal", "左小指３"}, {"rightThumbMetacarpal", "右親指０"},
    {"rightThumbProximal", "右親指１"}, {"rightThumbDistal", "右親指２"}, {"rightIndexProximal", "右人指１"},
    {"rightIndexIntermediate", "右人指２"}, {"rightIndexDistal", "右人指３"}, {"rightMiddleProximal", "右中指１"},
    {"rightMiddleIntermediate", "右中指２"}, {"rightMiddleDistal", "右中指３"}, {"rightRingProximal", "右薬指１"},
    {"rightRingIntermediate", "右薬指２"}, {"rightRingDistal", "右薬指３"}, {"rightLittleProximal", "右小指１"},
    {"rightLittleIntermediate", "右小指２"}, {"rightLittleDistal", "右小指３"},
};

// VRM expressions by the standard MMD morph names.
const char* const expression_names[][2] = {
    {"aa", "あ"},       {"ih", "い"},     {"ou", "う"},       {"ee", "え"},        {"oh", "お"},
    {"blink", "まばたき"}, {"happy", "笑い"}, {"angry", "怒り"}, {"sad", "困る"}, {"surprised", "びっくり"},
};

// The humanoid bones write_vrm insists on: if any of them is left unmapped, nothing is written and
// error names the first one missing, in this order.
const char* const required_bones[] = {"hips", "spine", "head", "leftUpperLeg", "leftLowerLeg", "leftFoot",
                                      "rightUpperLeg", "rightLowerLeg", "rightFoot", "leftUpperArm",
                                      "leftLowerArm", "leftHand", "rightUpperArm", "rightLowerArm", "rightHand"};

// True when ancestor is bone itself or lies on bone's parent chain. The walk ends at a negative
// parent or after 4096 steps, so a chain that loops back on itself yields false instead of running
// forever.
bool is_ancestor(const model_data& m, int ancestor, int bone) {
    for (int b = bone, guard = 0; b >= 0 && guard < 4096; b = m.bones[static_cast<std::size_t>(b)].parent, ++guard)
        if (b == ancestor) return true;
    return false;
}

// The hips must hold both the legs and the spine: 下半身 when 上半身 hangs
// below it, else the centre bone they share (センター, グルーブ).
int hips_of(const model_data& m) {
    // Example: if 上半身's parent chain reaches 下半身, the legs and the spine both hang below 下半身, so
    // it becomes the hips.
    int lower = m.find_bone("下半身"), upper = m.find_bone("上半身");
    if (lower >= 0 && upper >= 0 && is_ancestor(m, lower, upper)) return lower;
    // グルーブ is tried before センター. A candidate qualifies when 上半身 hangs below it, or when the model
    // has no 上半身 at all.
    for (const char* name : {"グルーブ", "センター"}) {
        int b = m.find_bone(name);
        if (b >= 0 && (upper < 0 || is_ancestor(m, b, upper))) return b;
    }
    // The fallback is 下半身 even when it does not hold 上半身, or -1 when the model lacks it. A -1 then
    // fails the required "hips" check in write_vrm.
    return lower;
}

// Mirrors Z and converts to metres. Example: kit (0, 20, 2.5) becomes (0, 1.6, -0.2).
vec3 to_gltf(vec3 p) { return vec3{p.x, p.y, -p.z} * (1.0f / vrm_to_kit_scale); }

// Builds the single binary chunk of the GLB together with the bufferViews and accessors that point
// into it. The returned numbers are positions in views and accessors, and the JSON uses them
// directly as glTF indices.
struct glb_buffer {
    std::vector<std::uint8_t> bytes;
    json views = json::array(), accessors = json::array();
    // Pads to a 4-byte boundary before each view, so float and 32-bit accessors start aligned. The
    // padding bytes belong to no view.
    int view(const void* data, std::size_t size) {
        while (bytes.size() % 4) bytes.push_back(0);
        json v = {{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", size}};
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        views.push_back(v);
        return static_cast<int>(views.size()) - 1;
    }
    // component is the glTF componentType code: 5126 float, 5123 unsigned short, 5125 unsigned
    // int. Keys in extra, such as min and max, are copied onto the accessor.
    int accessor(const void* data, std::size_t size, int component, std::size_t count, const char* type,
                 json extra = json::object()) {
        json a = {{"bufferView", view(data, size)}, {"componentType", component}, {"count", count}, {"type", type}};
        for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
        accessors.push_back(a);
        return static_cast<int>(accessors.size()) - 1;
    }
};

// Recognises a picture only by its leading signature bytes. Any other format yields an empty type,
// and the caller leaves that picture out.
std::string picture_type(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) return "image/png";
    if (bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return "image/jpeg";
    return "";
}

}  // namespace

// Returns the complete GLB file, or an empty vector with error set. pictures[t] is taken as the
// file bytes of m.textures[t]; textures past the end of pictures get no image.
std::vector<std::uint8_t> write_vrm(const model_data& m, const std::vector<std::vector<std::uint8_t>>& pictures,
                                    const vrm_meta& meta, std::string& error) {
    // The humanoid.
    json human_bones = json::object();
    int hips = hips_of(m);
    // The hips are entered first, so the loop below can require every other humanoid bone to lie
    // below them.
    if (hips >= 0) human_bones["hips"] = {{"node", hips}};
    for (const auto& [vrm_name, mmd_name] : humanoid_names) {
        int b = m.find_bone(mmd_name);
        // A bone outside the hips' subtree, or the hips bone itself, stays unmapped. With no hips
        // found, any bone with the standard name is accepted.
        if (b >= 0 && b != hips && (hips < 0 || is_ancestor(m, hips, b))) human_bones[vrm_name] = {{"node", b}};
    }
    for (const char* name : required_bones)
        if (!human_bones.contains(name)) {
            error = std::string("the model has no bone for the VRM humanoid's \"") + name + "\"";
            return {};
        }
    glb_buffer b;
    std::size_t n = m.vertices.size();
    std::vector<float> positions, normals, uvs, weights;
    std::vector<std::uint16_t> joints;
    // Running bounds of the converted positions, which glTF requires as the POSITION accessor's
    // min and max.
    vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const vertex& v : m.vertices) {
        vec3 p = to_gltf(v.position), q = {v.normal.x, v.normal.y, -v.normal.z};
        positions.insert(positions.end(), {p.x, p.y, p.z});
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        normals.insert(normals.end(), {q.x, q.y, q.z});
        uvs.insert(uvs.end(), {v.uv.x, v.uv.y});
        // The number of bone slots this weighting uses: 1 for bdef1, 2 for bdef2 and sdef, and 4
        // for every other kind.
        int used = v.weighting == weight_type::bdef1 ? 1 : v.weighting == weight_type::bdef2 || v.weighting == weight_type::sdef ? 2 : 4;
        float w[4] = {}, sum = 0;
        std::uint16_t j[4] = {};
        for (int k = 0; k < used; ++k)
            if (v.bones[k] >= 0) {
                j[k] = static_cast<std::uint16_t>(v.bones[k]);
                // A bdef1 vertex gets full weight whatever its stored weight. Slots with a
                // negative bone keep joint 0 and weight 0.
                w[k] = used == 1 ? 1.0f : v.weights[k];
                sum += w[k];
            }
        for (int k = 0; k < 4; ++k) {
            joints.push_back(j[k]);
            // Weights are rescaled to sum to 1; for example, bdef2 weights 0.3 and 0.3 become 0.5
            // and 0.5. When no slot has a bone, all the weight goes to joint 0, which is bone 0.
            weights.push_back(sum > 0 ? w[k] / sum : (k == 0 ? 1.0f : 0.0f));
        }
    }
    // JOINTS_0 holds 16-bit joint indices, so bone indices above 65535 cannot be stored.
    if (m.bones.size() > 65535 || n == 0) {
        error = n == 0 ? "the model has no vertices" : "the model has too many bones for VRM";
        return {};
    }
    json attributes = {
        {"POSITION", b.accessor(positions.data(), positions.size() * 4, 5126, n, "VEC3",
                                {{"min", {low.x, low.y, low.z}}, {"max", {high.x, high.y, high.z}}})},
        {"NORMAL", b.accessor(normals.data(), normals.size() * 4, 5126, n, "VEC3")},
        {"TEXCOORD_0", b.accessor(uvs.data(), uvs.size() * 4, 5126, n, "VEC2")},
        {"JOINTS_0", b.accessor(joints.data(), joints.size() * 2, 5123, n, "VEC4")},
        {"WEIGHTS_0", b.accessor(weights.data(), weights.size() * 4, 5126, n, "VEC4")},
    };
    // Vertex morphs as morph targets, shared by every primitive.
    json targets = json::array(), target_names = json::array();
    // Maps a kit morph index to its morph-target index. Only vertex morphs get an entry, and
    // expressions look their targets up here.
    std::map<int, int> target_of_morph;
    for (std::size_t i = 0; i < m.morphs.size(); ++i) {
        const morph& mo = m.morphs[i];
        if (mo.kind != morph_kind::vertex) continue;
        // Morph targets need one offset per vertex, so the sparse kit offsets are spread into a
        // dense array. Two offsets on the same vertex add up.
        std::vector<float> offsets(n * 3, 0.0f);
        for (const vertex_offset& o : mo.vertices) {
            vec3 d = vec3{o.offset.x, o.offset.y, -o.offset.z} * (1.0f / vrm_to_kit_scale);
            std::size_t at = static_cast<std::size_t>(o.vertex) * 3;
            offsets[at] += d.x, offsets[at + 1] += d.y, offsets[at + 2] += d.z;
        }
        target_of_morph[static_cast<int>(i)] = static_cast<int>(targets.size());
        targets.push_back({{"POSITION", b.accessor(offsets.data(), offsets.size() * 4, 5126, n, "VEC3")}});
        target_names.push_back(mo.name);
    }
    // Pictures, textures and materials.
    json images = json::array(), textures = json::array(), materials = json::array();
    // Maps a kit texture to its glTF texture index. It stays -1 when there is no picture for it or
    // the picture is neither PNG nor JPEG.
    std::vector<int> texture_of(m.textures.size(), -1);
    for (std::size_t t = 0; t < m.textures.size() && t < pictures.size(); ++t) {
        std::string type = picture_type(pictures[t]);
        if (type.empty()) continue;  // glTF carries PNG and JPEG only
        images.push_back({{"name", m.textures[t]},
                          {"bufferView", b.view(pictures[t].data(), pictures[t].size())},
                          {"mimeType", type}});
        texture_of[t] = static_cast<int>(textures.size());
        textures.push_back({{"source", static_cast<int>(images.size()) - 1}});
    }
    json primitives = json::array();
    // Start of the current material's range in m.indices. Materials own consecutive ranges, in
    // material order.
    std::size_t first = 0;
    for (const material& mat : m.materials) {
        json pbr = {{"baseColorFactor", {mat.diffuse.x, mat.diffuse.y, mat.diffuse.z, mat.diffuse.w}},
                    {"metallicFactor", 0},
                    {"roughnessFactor", 1}};
        // The base texture is referenced only when that kit texture actually became a glTF
        // texture.
        if (mat.texture >= 0 && static_cast<std::size_t>(mat.texture) < texture_of.size() && texture_of[static_cast<std::size_t>(mat.texture)] >= 0)
            pbr["baseColorTexture"] = {{"index", texture_of[static_cast<std::size_t>(mat.texture)]}};
        json mtoon = {{"specVersion", "1.0"},
                      {"shadeColorFactor", {mat.ambient.x, mat.ambient.y, mat.ambient.z}},
                      {"shadingToonyFactor", 0.9},
                      {"outlineWidthMode", (mat.flags & material_edge) ? "worldCoordinates" : "none"},
                      // An MMD edge of size 1 is drawn about a tenth of a unit wide.
                      {"outlineWidthFactor", (mat.flags & material_edge) ? mat.edge_size * 0.1f / vrm_to_kit_scale : 0.0f},
                      {"outlineColorFactor", {mat.edge_color.x, mat.edge_color.y, mat.edge_color.z}}};
        // Every material is pushed, even one whose primitive is skipped below. This keeps the glTF
        // material index equal to the kit material index, and the primitive refers to it as
        // materials.size() - 1.
        materials.push_back({{"name", mat.name},
                             {"pbrMetallicRoughness", pbr},
                             {"alphaMode", mat.diffuse.w < 1 ? "BLEND" : "OPAQUE"},
                             {"doubleSided", (mat.flags & material_double_sided) != 0},
                             {"extensions", {{"VRMC_materials_mtoon", mtoon}}}});
        std::vector<std::uint32_t> indices;
        // Each triangle's last two indices are swapped, restoring the winding that the Z mirror
        // reversed. The loop stays within both the material's range and m.indices, and it drops a
        // trailing partial triangle.
        for (std::size_t i = first; i + 2 < first + static_cast<std::size_t>(mat.index_count) && i + 2 < m.indices.size(); i += 3)
            indices.insert(indices.end(), {m.indices[i], m.indices[i + 2], m.indices[i + 1]});
        // Advanced even when the primitive is skipped, so the next material still starts at its
        // own range.
        first += static_cast<std::size_t>(mat.index_count);
        if (indices.empty()) continue;
        json primitive = {{"attributes", attributes},
                          {"indices", b.accessor(indices.data(), indices.size() * 4, 5125, indices.size(), "SCALAR")},
                          {"material", static_cast<int>(materials.size()) - 1}};
        // All primitives share one set of vertex accessors, so each one carries every target in
        // the same order.
        if (!targets.empty()) primitive["targets"] = targets;
        primitives.push_back(primitive);
    }
    // Nodes: one per bone, no rest rotation; the mesh on a node of its own.
    json nodes = json::array(), roots = json::array();
    std::vector<float> inverse_bind;
    // Node i is bone i. JOINTS_0 relies on this, since it stores bone indices that the skin's
    // joint list maps one to one.
    for (std::size_t i = 0; i < m.bones.size(); ++i) {
        const bone& bo = m.bones[i];
        vec3 p = to_gltf(bo.position);
        // Translation is relative to the parent's rest position. Example: a bone at kit (0, 10, 0)
        // under a parent at (0, 8, 0) gets (0, 0.16, 0).
        vec3 local = bo.parent >= 0 ? p - to_gltf(m.bones[static_cast<std::size_t>(bo.parent)].position) : p;
        json node = {{"name", bo.name}, {"translation", {local.x, local.y, local.z}}};
        json children = json::array();
        // Children are found by scanning every bone for each bone, so they come out in bone order.
        for (std::size_t c = 0; c < m.bones.size(); ++c)
            if (m.bones[c].parent == static_cast<int>(i)) children.push_back(c);
        if (!children.empty()) node["children"] = children;
        if (bo.parent < 0) roots.push_back(i);
        nodes.push_back(node);
        // A column-major translation by -p, which moves the bone's rest position to the joint
        // origin.
        float ibm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p.x, -p.y, -p.z, 1};
        inverse_bind.insert(inverse_bind.end(), ibm, ibm + 16);
    }
    json all_joints = json::array();
    for (std::size_t i = 0; i < m.bones.size(); ++i) all_joints.push_back(i);
    int skin_matrices = b.accessor(inverse_bind.data(), inverse_bind.size() * 4, 5126, m.bones.size(), "MAT4");
    // The Body node comes after all bone nodes, at index m.bones.size(). Its mesh 0 and skin 0 are
    // the single mesh and skin written below.
    int body = static_cast<int>(nodes.size());
    nodes.push_back({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    roots.push_back(body);
    // Expressions by the MMD morph names; a group morph binds its vertex morphs.
    json presets = json::object();
    for (const auto& [vrm_name, mmd_name] : expression_names) {
        int mo = m.find_morph(mmd_name);
        if (mo < 0) continue;
        json binds = json::array();
        // A member with no morph target, meaning a non-vertex morph, is skipped without notice.
        auto bind = [&](int morph, float weight) {
            auto it = target_of_morph.find(morph);
            if (it != target_of_morph.end()) binds.push_back({{"node", body}, {"index", it->second}, {"weight", weight}});
        };
        const morph& source = m.morphs[static_cast<std::size_t>(mo)];
        if (source.kind == morph_kind::group)
            for (const group_offset& g : source.group) bind(g.morph, std::min(1.0f, std::max(0.0f, g.ratio)));
        else
            bind(mo, 1.0f);
        // An expression with nothing to bind is left out rather than written empty.
        if (binds.empty()) continue;
        presets[vrm_name] = {{"morphTargetBinds", binds}, {"isBinary", false}};
    }
    json authors = json::array();
    // The authors array always holds one entry, with "unknown" used when the meta gives none.
    authors.push_back(meta.authors.empty() ? std::string("unknown") : meta.authors);
    json vrm = {
        {"specVersion", "1.0"},
        {"meta",
         {{"name", meta.name.empty() ? m.name : meta.name},
          {"version", meta.version},
          {"authors", authors},
          {"copyrightInformation", meta.copyright},
          {"licenseUrl", meta.licence_url.empty() ? std::string("https://vrm.dev/licenses/1.0/") : meta.licence_url},
          {"avatarPermission", meta.avatar_permission},
          {"allowExcessivelyViolentUsage", meta.violent_usage},
          {"allowExcessivelySexualUsage", meta.sexual_usage},
          {"commercialUsage", meta.commercial_usage},
          {"allowRedistribution", meta.redistribution},
          {"modification", meta.modification}}},
        {"humanoid", {{"humanBones", human_bones}}},
        {"expressions", {{"preset", presets}}},
    };
    json mesh = {{"name", "Body"}, {"primitives", primitives}};
    // targetNames lists the morph names in the same order as the targets array.
    if (!targets.empty()) mesh["extras"] = {{"targetNames", target_names}};
    json gltf = {
        {"asset", {{"version", "2.0"}, {"generator", "Nivo Mascot modelkit"}}},
        {"extensionsUsed", {"VRMC_vrm", "VRMC_materials_mtoon"}},
        {"scene", 0},
        {"scenes", {{{"nodes", roots}}}},
        {"nodes", nodes},
        {"meshes", {mesh}},
        {"skins", {{{"joints", all_joints}, {"inverseBindMatrices", skin_matrices}}}},
        {"materials", materials},
    };
    if (!images.empty()) {
        gltf["images"] = images;
        gltf["textures"] = textures;
    }
    // Taken only after every view and accessor has been added, so the lists are complete.
    gltf["accessors"] = b.accessors;
    gltf["bufferViews"] = b.views;
    while (b.bytes.size() % 4) b.bytes.push_back(0);
    // The buffer's byteLength counts the trailing padding, matching the size of the BIN chunk.
    gltf["buffers"] = {{{"byteLength", b.bytes.size()}}};
    gltf["extensions"] = {{"VRMC_vrm", vrm}};
    // With error_handler_t::replace, invalid UTF-8 in names is replaced instead of making dump
    // throw.
    std::string text = gltf.dump(-1, ' ', false, json::error_handler_t::replace);
    while (text.size() % 4) text += ' ';
    std::vector<std::uint8_t> out;
    // Writes a value as four little-endian bytes.
    auto u32 = [&](std::size_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    // Total file length: a 12-byte header, two 8-byte chunk headers and both chunks. Example: 1000
    // JSON bytes and 4000 BIN bytes give 5028.
    u32(12 + 8 + text.size() + 8 + b.bytes.size());
    u32(text.size());
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    u32(b.bytes.size());
    // The binary chunk's type is the bytes 'B', 'I', 'N' followed by a zero byte.
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    return out;
}

}  // namespace modelkit
