// VRM expressions at run time: the weights asked for (by a motion, a VRMA
// file, lip sync or a script) become the weights applied, after the binary
// rule (a binary expression is fully on above 0.5, else off) and the
// override rules (an expression that blocks or blends blink, look-at or
// mouth expressions scales those down), exactly as the format's reference
// runtime (three-vrm) computes them.
#pragma once

#include <vector>

#include "modelkit_vrm_data.h"

namespace modelkit {

class model_pose;

// Per expression of vrm (in its order): the weight its binds are applied with.
std::vector<float> vrm_expression_weights(const vrm_data& vrm, const std::vector<float>& asked);

// Sets the expressions' group morphs of the pose to the applied weights.
void vrm_apply_expressions(const vrm_data& vrm, const std::vector<float>& asked, model_pose& pose);

}  // namespace modelkit
