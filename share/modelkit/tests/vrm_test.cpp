// The glTF / VRM reader: our own small avatar (fixture::vrm_file) in VRM 1.0
// and 0.x, as GLB and as glTF text, read into the kit's space and the VRM
// form; broken and restricted files refused with a reason; the shared sample
// files (../shared/assets/vrm, when present) read with what they are known
// to hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "modelkit_load.h"
#include "modelkit_model_data.h"
#include "modelkit_pose.h"
#include "modelkit_skin.h"
#include "modelkit_writer.h"

using namespace modelkit;

namespace {

// Parses an in-memory file with read_model. A failure only records a non-fatal failure carrying
// the reader's error text, and the model is still returned, so the caller's own assertions go on
// to report what is missing.
model_data read_bytes(const std::vector<std::uint8_t>& bytes) {
    model_data m;
    std::string error;
    EXPECT_TRUE(read_model(bytes.data(), bytes.size(), m, error)) << error;
    return m;
}

// Converts find_expression's index into a pointer. A negative index means the name is absent and
// gives nullptr, so callers must check the result before dereferencing it, as the tests do with
// ASSERT_TRUE.
const vrm_expression* expression(const model_data& m, const std::string& name) {
    int i = m.vrm.find_expression(name);
    return i < 0 ? nullptr : &m.vrm.expressions[static_cast<std::size_t>(i)];
}

// Makes two lookups: the humanoid name gives a VRM node index, and that node's bone field gives
// the kit bone whose rest position is returned. The result is therefore in kit space and units,
// not in glTF ones.
vec3 bone_position(const model_data& m, const std::string& humanoid) {
    int node = m.vrm.humanoid_node(humanoid);
    EXPECT_GE(node, 0) << humanoid;
    return m.bones[static_cast<std::size_t>(m.vrm.nodes[static_cast<std::size_t>(node)].bone)].position;
}

// With only `legacy` given, this builds a binary file whose permission is open to everyone and
// whose image URI is empty. `legacy` chooses VRM 0.x over 1.0, and `binary` chooses GLB over glTF
// text.
fixture::vrm_options avatar(bool legacy, bool binary = true, const char* permission = "everyone",
                           const char* image_uri = "") {
    fixture::vrm_options o;
    o.legacy = legacy;
    o.binary = binary;
    o.permission = permission;
    o.image_uri = image_uri;
    return o;
}

// The folder is compiled in as SHARED_ASSETS_DIR. Each test that uses it checks that a file exists
// there and skips when it does not.
std::filesystem::path shared_vrm() {
    return std::filesystem::path(SHARED_ASSETS_DIR) / "vrm";
}

}  // namespace

// Reads the same avatar four ways and expects one result. Only m.vrm.legacy and a few 0.x values
// may differ: the texture offset's y, the spring joint count, the collider offset's sign, the
// shading conversion and the constraints.
TEST(VrmReader, ReadsEveryVersionAndContainerIntoOneForm) {
    struct variant {
        const char* what;
        fixture::vrm_options options;
    } variants[] = {
        {"1.0 GLB", avatar(false)},
        {"1.0 glTF with a data URI", avatar(false, false)},
        {"0.x GLB", avatar(true)},
        {"0.x glTF with a data URI", avatar(true, false)},
    };
    for (const variant& v : variants) {
        // The trace names the variant in every failure inside this iteration.
        SCOPED_TRACE(v.what);
        model_data m = read_bytes(fixture::vrm_file(v.options));
        EXPECT_EQ(m.format, "VRM");
        EXPECT_EQ(m.vrm.legacy, v.options.legacy);
        EXPECT_EQ(m.name, "Fixture");
        // These are ASSERTs so that the index-based checks below never read past the vectors.
        ASSERT_EQ(m.bones.size(), std::size_t{fixture::vrm_fixture_node_count});
        ASSERT_EQ(m.vertices.size(), 4u);
        ASSERT_EQ(m.indices.size(), 6u);
        // The first 15 fixture nodes are the humanoid bones, and each one's humanoid node index
        // must equal its place in vrm_fixture_nodes. This shows the reader keeps the file's node
        // order.
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(m.vrm.humanoid_node(fixture::vrm_fixture_nodes[i]), i) << fixture::vrm_fixture_nodes[i];
        // The kit's space: MMD units, the avatar facing -Z with its left hand at +X.
        EXPECT_NEAR(bone_position(m, "head").y, 1.6f * vrm_to_kit_scale, 1e-4f);
        // These are sign checks for the mirroring into kit space: the left hand lands at +X and
        // the right hand at -X. The 5 is a margin in kit units, not an exact position.
        EXPECT_GT(bone_position(m, "leftHand").x, 5.0f);
        EXPECT_LT(bone_position(m, "rightHand").x, -5.0f);
        EXPECT_NEAR(m.vertices[0].normal.z, -1.0f, 1e-5f);
        // Seen from the camera at -Z, the front face runs clockwise (the kit's rule).
        vec3 a = m.vertices[m.indices[0]].position, b = m.vertices[m.indices[1]].position,
             c = m.vertices[m.indices[2]].position;
        // With the first triangle's corners a, b and c, a negative z in (b - a) × (c - a) is what
        // the kit's clockwise rule gives for a face seen from -Z.
        EXPECT_LT(cross(b - a, c - a).z, 0.0f);
        // The top corners hang on hips and head half and half or on the head alone.
        EXPECT_EQ(m.vertices[2].weighting, weight_type::bdef2);
        EXPECT_NEAR(m.vertices[2].weights[0], 0.5f, 1e-6f);
        ASSERT_EQ(m.textures.size(), 1u);
        EXPECT_FALSE(m.texture_bytes[0].empty());
        // Expressions: presets by their 1.0 names, the custom one by its own.
        const vrm_expression* aa = expression(m, "aa");
        const vrm_expression* blink = expression(m, "blink");
        const vrm_expression* smile = expression(m, "smile");
        ASSERT_TRUE(aa && blink && smile);
        ASSERT_EQ(aa->morphs.size(), 1u);
        EXPECT_FLOAT_EQ(aa->morphs[0].weight, 1.0f);
        EXPECT_TRUE(blink->is_binary);
        ASSERT_EQ(blink->colors.size(), 1u);
        EXPECT_EQ(blink->colors[0].kind, vrm_color_kind::color);
        ASSERT_EQ(smile->texture_transforms.size(), 1u);
        EXPECT_FLOAT_EQ(smile->texture_transforms[0].scale.x, 0.5f);
        EXPECT_FLOAT_EQ(smile->texture_transforms[0].offset.x, 0.5f);
        // 0.x: Unity's offset 0 with V flipped (1 - 0 - scale).
        EXPECT_FLOAT_EQ(smile->texture_transforms[0].offset.y, v.options.legacy ? 0.5f : 0.0f);
        // The expression's morph field must be the same kit morph index that find_morph gives, so
        // that driving either one moves the same mesh.
        EXPECT_EQ(m.find_morph("aa"), aa->morph);
        // Look-at and first person (0.x's offset z is stored the other way).
        EXPECT_TRUE(m.vrm.look_at.present);
        EXPECT_FALSE(m.vrm.look_at.expression_type);
        EXPECT_NEAR(m.vrm.look_at.offset_from_head.z, 0.02f, 1e-6f);  // 0.x wrote -0.02
        EXPECT_FLOAT_EQ(m.vrm.look_at.horizontal_outer.input_max, 60.0f);
        EXPECT_FLOAT_EQ(m.vrm.look_at.horizontal_outer.output_scale, 8.0f);
        EXPECT_FLOAT_EQ(m.vrm.look_at.vertical_up.output_scale, 10.0f);
        ASSERT_EQ(m.vrm.first_person.size(), 1u);
        // Node 15 is the first node after the 15 humanoid nodes (0 to 14) checked above.
        EXPECT_EQ(m.vrm.first_person[0].node, 15);
        EXPECT_EQ(m.vrm.first_person[0].kind, vrm_first_person_kind::third_person_only);
        // MToon.
        ASSERT_EQ(m.vrm.materials.size(), 1u);
        const vrm_material& skin = m.vrm.materials[0];
        EXPECT_TRUE(skin.mtoon);
        EXPECT_EQ(skin.outline_mode, vrm_outline_mode::world);
        EXPECT_NEAR(skin.outline_width, 0.002f, 1e-7f);
        EXPECT_EQ(skin.base_texture.texture, 0);
        // Springs: a 1.0 chain is joint pairs; a 0.x root brings its whole subtree.
        ASSERT_EQ(m.vrm.springs.size(), 1u);
        const vrm_spring& hair = m.vrm.springs[0];
        EXPECT_EQ(hair.center, 0);
        ASSERT_EQ(hair.collider_groups.size(), 1u);
        // The hair chain is nodes 16, 17 and 18. In 1.0 it is read as two joint pairs, the last
        // with child 18. In 0.x the root brings 16, 17 and 18 as three joints, and the last has no
        // child (-1).
        ASSERT_EQ(hair.joints.size(), v.options.legacy ? 3u : 2u);
        EXPECT_EQ(hair.joints[0].node, 16);
        EXPECT_EQ(hair.joints[0].child, 17);
        EXPECT_FLOAT_EQ(hair.joints[0].stiffness, 0.5f);
        EXPECT_FLOAT_EQ(hair.joints[0].drag_force, 0.3f);
        EXPECT_FLOAT_EQ(hair.joints[0].hit_radius, 0.02f);
        EXPECT_EQ(hair.joints.back().child, v.options.legacy ? -1 : 18);
        // Collider 0 sits on node 2. Its z offset has opposite signs in the two versions: -0.05 in
        // 0.x and 0.05 in 1.0.
        const vrm_collider& head_sphere = m.vrm.colliders[0];
        EXPECT_EQ(head_sphere.node, 2);
        EXPECT_NEAR(head_sphere.offset.z, v.options.legacy ? -0.05f : 0.05f, 1e-6f);
        if (v.options.legacy) {
            // 0.x MToon shading converted as the reference runtime converts it.
            EXPECT_NEAR(skin.shading_toony, 0.8f + 0.2f * 0.55f, 1e-6f);
            EXPECT_NEAR(skin.shading_shift, -0.1f - (1 - skin.shading_toony), 1e-6f);
            EXPECT_FLOAT_EQ(skin.uv_scroll_y, -0.5f);
            // 0.x files carry no constraints, so the list must be empty.
            EXPECT_TRUE(m.vrm.constraints.empty());
        } else {
            EXPECT_FLOAT_EQ(skin.shading_toony, 0.8f);
            EXPECT_FLOAT_EQ(skin.uv_scroll_x, 0.25f);
            // The shapes that only 1.0 has are checked here: a capsule, a plane whose offset z is
            // -0.15, and a roll constraint on node 11 driven by node 10 at weight 0.5.
            ASSERT_EQ(m.vrm.colliders.size(), 3u);
            EXPECT_EQ(m.vrm.colliders[1].shape, vrm_collider_shape::capsule);
            EXPECT_EQ(m.vrm.colliders[2].shape, vrm_collider_shape::plane);
            EXPECT_NEAR(m.vrm.colliders[2].offset.z, -0.15f, 1e-6f);
            ASSERT_EQ(m.vrm.constraints.size(), 1u);
            EXPECT_EQ(m.vrm.constraints[0].kind, vrm_constraint_kind::roll);
            EXPECT_EQ(m.vrm.constraints[0].node, 11);
            EXPECT_EQ(m.vrm.constraints[0].source, 10);
            EXPECT_FLOAT_EQ(m.vrm.constraints[0].weight, 0.5f);
        }
    }
}

// Sets the aa morph to 1, evaluates the pose and skins it. Vertex 0 must stay put, and vertex 3
// must rise by 0.1 VRM units times vrm_to_kit_scale, so morph offsets are scaled like positions.
TEST(VrmReader, ExpressionMorphMovesTheMouthCornersInKitUnits) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "0.x" : "1.0");
        model_data m = read_bytes(fixture::vrm_file(avatar(legacy)));
        model_pose pose(m);
        pose.morph_weights[static_cast<std::size_t>(m.find_morph("aa"))] = 1.0f;
        pose.evaluate();
        skinned_mesh mesh;
        skin_model(pose, mesh);
        ASSERT_EQ(mesh.positions.size(), 4u);
        EXPECT_NEAR(mesh.positions[0].y, m.vertices[0].position.y, 1e-4f);
        EXPECT_NEAR(mesh.positions[3].y, m.vertices[3].position.y + 0.1f * vrm_to_kit_scale, 1e-4f);
    }
}

TEST(VrmReader, RefusesBrokenFilesWithAReason) {
    auto truncated = fixture::vrm_file();
    // Dropping the last 40 bytes leaves the GLB's declared lengths pointing past the data.
    truncated.resize(truncated.size() - 40);
    auto bad_json = fixture::vrm_file(avatar(false, false));
    // Overwriting the middle byte with '}' breaks the JSON text.
    bad_json[bad_json.size() / 2] = '}';
    fixture::vrm_options needs_draco;
    // The required extension is one the reader does not handle, and the error must name it.
    needs_draco.required_extension = "KHR_draco_mesh_compression";
    std::vector<std::uint8_t> no_humanoid;
    {
        auto text = fixture::vrm_file(avatar(false, false));
        std::string s(text.begin(), text.end());
        // Removes the hips entry from the text. This relies on the fixture writing exactly that
        // JSON text, because std::string::replace would throw if find returned npos.
        s.replace(s.find("\"hips\":{\"node\":0},"), std::strlen("\"hips\":{\"node\":0},"), "");
        no_humanoid.assign(s.begin(), s.end());
    }
    auto external_buffer = fixture::vrm_file(avatar(false, false));
    {
        std::string s(external_buffer.begin(), external_buffer.end());
        // Swaps the embedded data URI for a bare file name. A file read from memory has no folder
        // to resolve it against, so the error must name the file.
        std::size_t at = s.find("data:application/octet-stream;base64,");
        std::size_t end = s.find('"', at);
        s.replace(at, end - at, "avatar.bin");
        external_buffer.assign(s.begin(), s.end());
    }
    struct broken {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"a GLB cut short", truncated, "broken glTF"},
        {"broken JSON", bad_json, "broken glTF"},
        {"an unknown required extension", fixture::vrm_file(needs_draco), "KHR_draco_mesh_compression"},
        {"a humanoid without hips", no_humanoid, "\"hips\""},
        {"a buffer named beside a file read from memory", external_buffer, "avatar.bin"},
    };
    // Each case must fail, name its reason, and leave m.bones empty, so no half-read model
    // escapes.
    for (const broken& c : cases) {
        SCOPED_TRACE(c.what);
        model_data m;
        std::string error;
        EXPECT_FALSE(read_model(c.bytes.data(), c.bytes.size(), m, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(m.bones.empty());
    }
}

// Writes each file to disk and goes through load_model_file. The avatar's permission refuses the
// file, while a picture missing beside a .gltf only adds a warning.
TEST(VrmReader, LoaderRefusesRestrictedAvatarsAndReportsMissingPictures) {
    std::string folder = fixture::temp_dir();
    struct file_case {
        const char* what;
        const char* name;
        fixture::vrm_options options;
        bool loads;
        const char* says;  // in the error, or in a warning when the file loads
    } cases[] = {
        {"1.0, only the author", "author.vrm", avatar(false, true, "onlyAuthor"), false, "only its author"},
        {"0.x, licensed persons", "licensed.vrm", avatar(true, true, "onlySeparatelyLicensedPerson"), false,
         "licensed separately"},
        {"a picture missing beside a .gltf", "beside.gltf", avatar(false, false, "everyone", "skin.png"), true,
         "skin.png is missing"},
        {"everyone", "open.vrm", avatar(false), true, nullptr},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder + "/" + c.name;
        // Writes the fixture into the temporary folder under the case's file name.
        fixture::write_bytes(path, fixture::vrm_file(c.options));
        loaded_model model;
        std::string error;
        bool loaded = load_model_file(path, model, error);
        EXPECT_EQ(loaded, c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            // Tools that only describe a file still read it.
            load_options describe;
            // restricted_licence lets a describing tool read a file that the permission check
            // refuses.
            describe.restricted_licence = true;
            EXPECT_TRUE(load_model_file(path, model, error, describe)) << error;
        } else if (c.says) {
            // The missing picture must give exactly one warning, which names the file.
            ASSERT_EQ(model.warnings.size(), 1u);
            EXPECT_NE(model.warnings[0].find(c.says), std::string::npos) << model.warnings[0];
        } else {
            EXPECT_TRUE(model.warnings.empty());
            ASSERT_EQ(model.textures.size(), 1u);
            EXPECT_TRUE(model.textures[0].loaded);
            // The embedded picture must decode, and its width of 2 pixels must come through.
            EXPECT_EQ(model.textures[0].picture.width, 2);
        }
    }
    // Removes the temporary folder so repeated runs start empty.
    std::filesystem::remove_all(folder);
}

TEST(VrmReader, ReadsTheSharedSampleFiles) {
    std::filesystem::path folder = shared_vrm();
    // The first sample stands for the whole set: if it is absent the test skips, and if it is
    // present every listed file must load.
    if (!std::filesystem::exists(folder / "cryptovoxels.vrm")) GTEST_SKIP() << "no shared VRM files in " << folder;
    struct sample {
        const char* file;
        const char* format;
        // Each field is an expected count. A plain glTF with spring or constraint extensions is
        // reported as "glTF" with no humanoid.
        std::size_t humanoid, expressions, springs, constraints;
        std::size_t mtoon;
    } samples[] = {
        {"cryptovoxels.vrm", "VRM", 43, 0, 0, 0, 0},
        {"VRMC_materials_mtoon_UV_Animation_Test.vrm", "VRM", 53, 0, 0, 0, 3},
        {"VRMC_vrm_expressions_isBinary_Overrides.vrm", "VRM", 22, 2, 0, 0, 0},
        {"three-vrm/three-vrm-core/cube.gltf", "VRM", 17, 4, 0, 0, 0},
        {"three-vrm/three-vrm-springbone/sphere-collider.gltf", "glTF", 0, 0, 1, 0, 0},
        {"three-vrm/three-vrm-springbone/plane-collider.gltf", "glTF", 0, 0, 1, 0, 0},
        {"three-vrm/three-vrm-node-constraint/cubes.gltf", "glTF", 0, 0, 0, 2, 0},
    };
    for (const sample& s : samples) {
        SCOPED_TRACE(s.file);
        loaded_model model;
        std::string error;
        ASSERT_TRUE(load_model_file((folder / s.file).string(), model, error)) << error;
        const vrm_data& vrm = model.data.vrm;
        EXPECT_EQ(model.data.format, s.format);
        EXPECT_EQ(vrm.humanoid.size(), s.humanoid);
        EXPECT_EQ(vrm.expressions.size(), s.expressions);
        EXPECT_EQ(vrm.springs.size(), s.springs);
        EXPECT_EQ(vrm.constraints.size(), s.constraints);
        std::size_t mtoon = 0;
        for (const auto& material : vrm.materials) mtoon += material.mtoon ? 1 : 0;
        // At least, not exactly: only a lower bound is known for MToon materials.
        EXPECT_GE(mtoon, s.mtoon);
        // gtest streams the message only on failure, so warnings[0] exists whenever it is read.
        EXPECT_TRUE(model.warnings.empty()) << model.warnings[0];
        for (const auto& texture : model.textures) EXPECT_TRUE(texture.loaded) << texture.name;
    }
}

// Writes the MMD fixture figure as a VRM and reads it back with the same reader.
TEST(VrmWriter, WritesAnMmdFigureAsAVrmThatReadsBackTheSame) {
    model_data figure = fixture::mmd_figure();
    // Each pair maps a humanoid name to the MMD bone name the writer must keep.
    const std::pair<const char*, const char*>* names = fixture::mmd_figure_bones;
    vrm_meta meta;
    meta.name = "Written";
    meta.avatar_permission = "everyone";
    std::string error;
    std::vector<std::uint8_t> written = write_vrm(figure, figure.texture_bytes, meta, error);
    ASSERT_FALSE(written.empty()) << error;
    model_data back = read_bytes(written);
    EXPECT_EQ(back.format, "VRM");
    EXPECT_EQ(back.name, "Written");
    // Both materials' primitives share one set of vertices, read once.
    ASSERT_EQ(back.materials.size(), 2u);
    ASSERT_EQ(back.vertices.size(), figure.vertices.size());
    ASSERT_EQ(back.indices, figure.indices);
    for (std::size_t v = 0; v < figure.vertices.size(); ++v) {
        EXPECT_NEAR(length(back.vertices[v].position - figure.vertices[v].position), 0.0f, 1e-4f) << v;
        EXPECT_NEAR(length(back.vertices[v].normal - figure.vertices[v].normal), 0.0f, 1e-5f) << v;
        EXPECT_EQ(back.vertices[v].weighting, figure.vertices[v].weighting);
    }
    // For each of the 15 humanoid bones, the node must be found, keep its MMD name, and sit where
    // the original bone did.
    for (int i = 0; i < 15; ++i) {
        const auto& [humanoid, mmd] = names[i];
        int node = back.vrm.humanoid_node(humanoid);
        ASSERT_GE(node, 0) << humanoid;
        EXPECT_EQ(back.vrm.nodes[static_cast<std::size_t>(node)].name, mmd);
        EXPECT_NEAR(length(bone_position(back, humanoid) - bone_position(figure, humanoid)), 0.0f, 1e-4f) << humanoid;
    }
    const vrm_expression* aa = expression(back, "aa");
    ASSERT_TRUE(aa);
    ASSERT_EQ(aa->morphs.size(), 1u);
    // The aa morph must still move exactly 2 vertices.
    EXPECT_EQ(back.morphs[static_cast<std::size_t>(aa->morphs[0].morph)].vertices.size(), 2u);
    ASSERT_EQ(back.texture_bytes.size(), 1u);
    EXPECT_EQ(back.texture_bytes[0], figure.texture_bytes[0]);
    // A model without the humanoid's bones is refused with the reason.
    model_data leg = fixture::leg_model();
    // The leg model lacks the humanoid bones, so writing yields an empty vector, and the error
    // mentions "humanoid".
    EXPECT_TRUE(write_vrm(leg, {}, meta, error).empty());
    EXPECT_NE(error.find("humanoid"), std::string::npos) << error;
}
