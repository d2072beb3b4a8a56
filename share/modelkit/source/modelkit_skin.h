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

struct skinned_mesh {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec2> uvs;
    std::vector<vec4> extra_uvs[4];  // only the model's own additional UVs are filled
    std::vector<material_values> materials;
};

// Fills mesh (resized to the model) from the evaluated pose.
void skin_model(const model_pose& pose, skinned_mesh& mesh);

}  // namespace modelkit
