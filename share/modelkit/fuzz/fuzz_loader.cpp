// One fuzz target per loader, chosen at compile time by FUZZ_LOADER:
// 1 PMX, 2 PMD, 3 VMD, 4 pictures (BMP, PNG, TGA, JPEG), 5 DDS, 6 glTF / VRM,
// 7 VRMA.
// Built with libFuzzer under clang (-fsanitize=fuzzer), or with replay_main.cpp
// to run a corpus folder as a regression test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modelkit_animation.h"
#include "modelkit_image.h"
#include "modelkit_model_data.h"
#include "modelkit_motion_data.h"
#include "modelkit_skin.h"
#include "modelkit_spring.h"
#include "modelkit_vrma.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
#if FUZZ_LOADER == 1 || FUZZ_LOADER == 2 || FUZZ_LOADER == 6
    modelkit::model_data model;
    bool ok = FUZZ_LOADER == 1   ? modelkit::read_pmx(data, size, model, error)
              : FUZZ_LOADER == 2 ? modelkit::read_pmd(data, size, model, error)
                                 : modelkit::read_gltf(data, size, "", model, error);
    if (ok && model.vertices.size() < 4096 && model.bones.size() < 512) {
        // A model the reader accepts must also pose and skin without faults.
        modelkit::model_pose pose(model);
        for (auto& w : pose.morph_weights) w = 1.0f;
        pose.evaluate();
        modelkit::skinned_mesh mesh;
        modelkit::skin_model(pose, mesh);
        if (FUZZ_LOADER == 6 && model.vrm.nodes.size() < 512) {
            // Spring bones of an accepted file must step without faults.
            modelkit::vrm_spring_bones springs(model.vrm);
            modelkit::vrm_node_pose nodes = modelkit::vrm_node_pose::rest(model.vrm);
            springs.reset(nodes);
            springs.step(nodes, 0.05f);
            modelkit::vrm_pose_to_kit(model, nodes, springs.driven_nodes(), pose);
        }
    }
#elif FUZZ_LOADER == 3
    modelkit::motion_data motion;
    if (modelkit::read_vmd(data, size, motion, error)) {
        for (const auto& track : motion.bones) modelkit::sample_bone(track, 12.5f);
    }
#elif FUZZ_LOADER == 4
    modelkit::image picture;
    modelkit::decode_image(data, size, picture, error);
#elif FUZZ_LOADER == 5
    modelkit::image picture;
    modelkit::decode_dds(data, size, picture, error);
#elif FUZZ_LOADER == 7
    modelkit::vrm_animation animation;
    if (modelkit::read_vrma(data, size, animation, error)) {
        for (const auto& [bone, track] : animation.rotations) modelkit::sample_rotation(track, 0.7f);
        for (const auto& [name, track] : animation.expressions) modelkit::sample_weight(track, 0.7f);
        modelkit::sample_vector(animation.hips_translation, 0.7f);
        modelkit::sample_rotation(animation.look_at, 0.7f);
    }
#endif
    return 0;
}
