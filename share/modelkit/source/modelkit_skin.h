// Skinning: the rest mesh with vertex and UV morphs applied, deformed by the
// pose's bones (BDEF1, BDEF2, BDEF4, SDEF and QDEF), and the materials with
// their material morphs applied.
#pragma once

#include <vector>

#include "modelkit_model_data.h"
#include "modelkit_pose.h"

namespace modelkit {

// A material's values after material morphs, as the renderer uses them.
struct material_values {
    vec4 diffuse;
    vec3 specular;
    float specular_power;
    vec3 ambient;
    vec4 edge_color;
    float edge_size;
    vec4 texture_factor{1, 1, 1, 1}, sphere_factor{1, 1, 1, 1}, toon_factor{1, 1, 1, 1};
};

// What skinning reads of each vertex, packed tightly and made once per model:
// the rest positions, normals and UVs, and each blended vertex's bones (the
// last number stands for no bone) with weights that sum to 1.
struct skin_source {
    const model_data* model = nullptr;
    const vertex* vertices = nullptr;  // the model's vertex storage the copy was made from
    std::size_t vertex_count = 0;
    std::vector<vec3> positions, normals;  // one spare element after the last vertex
    std::vector<vec2> uvs;
    struct weights {
        std::int32_t bones[4];
        float weights[4];
    };
    std::vector<weights> blend;
    std::vector<std::uint32_t> special;  // the SDEF and QDEF vertices
    std::vector<vec3> morphed;           // the rest positions with vertex morphs, when any is in play
    bool uvs_are_rest = false;           // the mesh's UVs are the rest UVs (no UV morph since the copy)
};

// A bone's skinning transform as the vertex loop reads it: the columns of
// its x, y and z axes and its translation, each three rows and a spare.
struct alignas(16) bone_columns {
    float c[4][4];
};

// Per-frame bone transforms, kept for their memory: the skinning matrices
// (the identity after the bones stands for no bone) and their columns.
struct skin_work {
    std::vector<mat4> matrices;
    std::vector<bone_columns> columns;
};

struct skinned_mesh {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec2> uvs;
    std::vector<vec4> extra_uvs[4];  // only the model's own additional UVs are filled
    std::vector<material_values> materials;
    skin_source source;  // made on the first skin_model of a model
    skin_work work;
};

// Fills mesh (resized to the model) from the evaluated pose.
void skin_model(const model_pose& pose, skinned_mesh& mesh);

}  // namespace modelkit
