// The model and motion readers: round trips through our writer in every text
// encoding and index size, PMD's own layout, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"
#include "modelkit_writer.h"

using namespace modelkit;

namespace {

// Builds on the leg fixture by appending two copies of vertex 4, so the round trip can check the
// two weightings the fixture itself lacks: vertex 5 is SDEF with its C, R0 and R1 points set, and
// vertex 6 is QDEF with the ankle as its third bone and weights 0.5, 0.3 and 0.2, which sum to 1.
model_data leg_with_sdef() {
    model_data m = fixture::leg_model();
    vertex v = m.vertices[4];
    v.weighting = weight_type::sdef;
    v.sdef_c = {1, 5, 0};
    v.sdef_r0 = {1, 6, 0};
    v.sdef_r1 = {1, 4, 0};
    m.vertices.push_back(v);
    vertex q = m.vertices[4];
    q.weighting = weight_type::qdef;
    q.bones[2] = fixture::ankle;
    q.weights[0] = 0.5f;
    q.weights[1] = 0.3f;
    q.weights[2] = 0.2f;
    m.vertices.push_back(q);
    return m;
}

}  // namespace

// Six round trips in all, two text encodings times three index sizes, and each one must bring back
// the same IK, append, SDEF/QDEF, material, morph, body and frame fields.
TEST(PmxReader, RoundTripsEveryEncodingAndIndexSize) {
    const model_data original = leg_with_sdef();
    for (bool utf8 : {false, true}) {
        for (int size : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << (utf8 ? "UTF-8" : "UTF-16") << " index size " << size);
            std::vector<std::uint8_t> bytes = write_pmx(original, {utf8, size});
            model_data m;
            std::string error;
            ASSERT_TRUE(read_pmx(bytes.data(), bytes.size(), m, error)) << error;
            EXPECT_EQ(m.name, "脚");
            EXPECT_EQ(m.bones.size(), original.bones.size());
            EXPECT_EQ(m.bones[fixture::knee].name, "左ひざ");
            const bone& ik = m.bones[fixture::leg_ik];
            ASSERT_TRUE(ik.flags & bone_ik);
            EXPECT_EQ(ik.ik_target, fixture::ankle);
            EXPECT_EQ(ik.ik_loops, 40);
            ASSERT_EQ(ik.ik_links.size(), 2u);
            EXPECT_TRUE(ik.ik_links[0].limited);
            // The knee's limit is stored in radians, so -0.5 degrees comes back as -0.5 * pi /
            // 180, about -0.0087.
            EXPECT_NEAR(ik.ik_links[0].upper.x, -0.5f * pi / 180, 1e-6);
            EXPECT_FALSE(ik.ik_links[1].limited);
            EXPECT_EQ(m.bones[fixture::granted].append_parent, fixture::hip);
            EXPECT_FLOAT_EQ(m.bones[fixture::granted].append_ratio, 0.5f);
            const vertex& sdef = m.vertices[5];
            EXPECT_EQ(sdef.weighting, weight_type::sdef);
            EXPECT_FLOAT_EQ(sdef.sdef_r1.y, 4);
            EXPECT_EQ(m.vertices[6].weighting, weight_type::qdef);
            EXPECT_EQ(m.vertices[6].bones[2], fixture::ankle);
            EXPECT_EQ(m.indices, original.indices);
            EXPECT_EQ(m.textures[0], "tex\\Skin.PNG");
            const material& mat = m.materials[0];
            EXPECT_EQ(mat.sphere, sphere_mode::add);
            EXPECT_TRUE(mat.shared_toon);
            EXPECT_EQ(mat.toon, 3);
            ASSERT_EQ(m.morphs.size(), 6u);
            EXPECT_EQ(m.morphs[0].vertices[0].vertex, 0);
            EXPECT_FLOAT_EQ(m.morphs[1].uvs[0].offset.y, 0.25f);
            EXPECT_FLOAT_EQ(m.morphs[2].bones[0].translation.y, 2);
            // In PMX a material morph targeting -1 applies to every material, and that sentinel
            // must survive the trip instead of being taken as a bad index.
            EXPECT_EQ(m.morphs[3].materials[0].material, -1);
            EXPECT_EQ(m.morphs[4].group[1].morph, 2);
            EXPECT_EQ(m.rigid_bodies.size(), 2u);
            EXPECT_EQ(m.joints[0].body_b, 1);
            EXPECT_EQ(m.frames[0].elements[0].index, fixture::center);
        }
    }
}

TEST(PmxReader, DamagedFilesFailCleanly) {
    // Written as UTF-16 with 2-byte indices; the loop below steps through prefixes 0, 7, 14 and so
    // on, and n + 1 < size keeps the whole file out of the loop.
    std::vector<std::uint8_t> bytes = write_pmx(leg_with_sdef(), {false, 2});
    // Every cut-off prefix is refused with a message (and without a crash).
    for (std::size_t n = 0; n + 1 < bytes.size(); n += 7) {
        model_data m;
        std::string error;
        EXPECT_FALSE(read_pmx(bytes.data(), n, m, error)) << "prefix of " << n << " bytes";
        EXPECT_FALSE(error.empty());
    }
    // A huge vertex count is refused before anything is allocated for it.
    std::vector<std::uint8_t> huge = bytes;
    // The PMX header is the 4-byte signature, the 4-byte float version, one byte giving the count
    // of globals, and those 8 global bytes.
    std::size_t header = 4 + 4 + 1 + 8;
    std::size_t texts = 0;
    // Skips the four text fields that follow the header (name, English name, comment, English
    // comment), each a 4-byte length followed by that many bytes, to land on the vertex count.
    for (int i = 0; i < 4; ++i) {
        std::int32_t length;
        std::memcpy(&length, &huge[header + texts], 4);
        texts += 4 + static_cast<std::size_t>(length);
    }
    // The largest int32 as a vertex count; the reader has to weigh it against the bytes left
    // before reserving, which is why m.vertices must still be empty afterwards.
    std::int32_t count = 0x7FFFFFFF;
    std::memcpy(&huge[header + texts], &count, 4);
    model_data m;
    std::string error;
    EXPECT_FALSE(read_pmx(huge.data(), huge.size(), m, error));
    EXPECT_TRUE(m.vertices.empty());
    // An index past the end of its table is an error, not a later crash.
    model_data bad = fixture::leg_model();
    // 99 lies past the end of the vertex table; the 4-byte index size lets the writer store it as
    // given.
    bad.indices[2] = 99;
    std::vector<std::uint8_t> bad_bytes = write_pmx(bad, {true, 4});
    EXPECT_FALSE(read_pmx(bad_bytes.data(), bad_bytes.size(), m, error));
    EXPECT_NE(error.find("faces"), std::string::npos) << error;
    // Bones whose parents form a loop would never finish posing.
    model_data looped = fixture::leg_model();
    // Giving center the knee as its parent closes a cycle through the parent links, and the reader
    // must name the loop in its error.
    looped.bones[fixture::center].parent = fixture::knee;
    std::vector<std::uint8_t> looped_bytes = write_pmx(looped);
    EXPECT_FALSE(read_pmx(looped_bytes.data(), looped_bytes.size(), m, error));
    EXPECT_NE(error.find("loop"), std::string::npos) << error;
}

TEST(PmdReader, MapsFieldsOntoThePmxForm) {
    std::vector<std::uint8_t> bytes = fixture::tiny_pmd();
    model_data m;
    std::string error;
    // read_model, not read_pmx: the format is found from the bytes themselves, which the format
    // field then confirms.
    ASSERT_TRUE(read_model(bytes.data(), bytes.size(), m, error)) << error;
    EXPECT_EQ(m.format, "PMD");
    EXPECT_EQ(m.name, "小さな模型");
    EXPECT_EQ(m.name_en, "Tiny");
    EXPECT_EQ(m.bones[1].name, "頭");
    EXPECT_EQ(m.bones[1].name_en, "head");
    EXPECT_EQ(m.vertices[2].weighting, weight_type::bdef2);
    EXPECT_FLOAT_EQ(m.vertices[2].weights[0], 0.7f);
    EXPECT_EQ(m.vertices[2].bones[1], 1);
    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_EQ(m.textures[0], "face.bmp");
    EXPECT_EQ(m.textures[1], "face.spa");
    const material& mat = m.materials[0];
    EXPECT_EQ(mat.texture, 0);
    EXPECT_EQ(mat.sphere_texture, 1);
    EXPECT_EQ(mat.sphere, sphere_mode::add);
    EXPECT_TRUE(mat.shared_toon);
    EXPECT_EQ(mat.toon, 0);
    EXPECT_FLOAT_EQ(mat.specular_power, 10);
    EXPECT_TRUE(mat.flags & material_double_sided) << "translucent PMD materials are double-sided";
    // Type 9 (rotation linked): appends the tail field's bone at the IK-parent
    // field's percentage.
    EXPECT_TRUE(m.bones[2].flags & bone_append_rotate);
    EXPECT_EQ(m.bones[2].append_parent, 1);
    EXPECT_FLOAT_EQ(m.bones[2].append_ratio, 0.25f);
    // Type 8 (twist): turns about the line to its tail bone only.
    EXPECT_TRUE(m.bones[3].flags & bone_fixed_axis);
    EXPECT_FALSE(m.bones[3].flags & bone_append_rotate);
    // The axis is normalized before comparing, so only its direction counts, and the tail must lie
    // straight along -x from the bone.
    vec3 axis = normalize(m.bones[3].fixed_axis);
    EXPECT_NEAR(axis.x, -1.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.0f, 1e-6f);
    // The non-base morph points through the base list at vertex 2.
    ASSERT_EQ(m.morphs.size(), 1u);
    EXPECT_EQ(m.morphs[0].name, "あ");
    EXPECT_EQ(m.morphs[0].name_en, "a");
    ASSERT_EQ(m.morphs[0].vertices.size(), 1u);
    EXPECT_EQ(m.morphs[0].vertices[0].vertex, 2);

    // The result of read_model is ignored here, since only the absence of a crash matters; below
    // 300 bytes a prefix must either load no vertices or leave an error.
    for (std::size_t n = 0; n < bytes.size(); n += 5) {
        model_data cut;
        read_model(bytes.data(), n, cut, error);  // must not crash; short prefixes fail
        if (n < 300) {
            EXPECT_TRUE(cut.vertices.empty() || !error.empty());
        }
    }
}

TEST(VmdReader, KeyframesCurvesAndNames) {
    motion_data motion = fixture::motion_of({{"左足", 0, {}, {}}, {"左足", 30, {0, 1, 0}, {10, 0, 0}}});
    // The four control bytes are x1, y1, x2, y2 in the 0..127 range; the checks read back x1 = 64
    // and y2 = 127.
    motion.bones[0].keys[1].curve_rotation = {64, 0, 64, 127};
    motion.morphs.push_back({"まばたき", false, {{0, 0.0f}, {10, 1.0f}}});
    // The count is kept beside the morph list, so it is set by hand to match the two keys just
    // pushed.
    motion.morph_keyframe_count = 2;
    motion.ik.push_back({15, {{"左足ＩＫ", false}}});
    // A name longer than the 15-byte field is cut by the file format.
    motion.bones.push_back({"とても長いボーンの名前", false, {{}}});
    std::vector<std::uint8_t> bytes = write_vmd(motion);

    motion_data back;
    std::string error;
    ASSERT_TRUE(read_vmd(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.bone_keyframe_count, 3u);
    EXPECT_EQ(back.morph_keyframe_count, 2u);
    // last_frame is the largest key frame, 30, taken over all the tracks.
    EXPECT_EQ(back.last_frame, 30u);
    ASSERT_EQ(back.bones.size(), 2u);
    EXPECT_EQ(back.bones[0].name, "左足");
    EXPECT_FALSE(back.bones[0].name_cut);
    EXPECT_TRUE(back.bones[1].name_cut);
    EXPECT_EQ(back.bones[1].name, "とても長いボー") << "15 bytes of Shift-JIS, the half character dropped";
    EXPECT_EQ(back.bones[0].keys[1].curve_rotation.x1, 64);
    EXPECT_EQ(back.bones[0].keys[1].curve_rotation.y2, 127);
    ASSERT_EQ(back.ik.size(), 1u);
    EXPECT_EQ(back.ik[0].switches[0].first, "左足ＩＫ");
    EXPECT_FALSE(back.ik[0].switches[0].second);

    // A VMD file opens with 54 bytes: a 30-byte signature, a 20-byte model name and the 4-byte
    // bone key count. Each bone key then takes 111 bytes: 15 of name, 4 of frame, 12 of
    // translation, 16 of quaternion and 64 of interpolation.
    for (std::size_t n = 0; n < 60; ++n) EXPECT_FALSE(read_vmd(bytes.data(), n, back, error)) << n;
    // Cut inside the bone keyframes: refused.  Cut after them: the rest is optional.
    EXPECT_FALSE(read_vmd(bytes.data(), 54 + 111, back, error));
    // Exactly the three bone keys with the morph and IK sections gone, which is still accepted.
    EXPECT_TRUE(read_vmd(bytes.data(), 54 + 3 * 111, back, error));
}

TEST(Bezier, LinearAndEasedCurves) {
    // Control points that lie on the diagonal give the identity curve, so evaluate(x) returns x.
    bezier linear{20, 20, 107, 107};
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(linear.evaluate(x), x);
    bezier ease_in{127, 0, 127, 0};  // flat start, steep end
    EXPECT_LT(ease_in.evaluate(0.5f), 0.2f);
    EXPECT_NEAR(ease_in.evaluate(1.0f), 1.0f, 1e-6);
    bezier ease_out{0, 127, 0, 127};
    EXPECT_GT(ease_out.evaluate(0.5f), 0.8f);
    // Symmetric S curve passes through the middle.
    bezier s_curve{64, 0, 63, 127};
    EXPECT_NEAR(s_curve.evaluate(0.5f), 0.5f, 1e-2);
    EXPECT_LT(s_curve.evaluate(0.25f), 0.25f);
}
