/*
 * Computes applied VRM expression weights in two passes. The first pass binarises each asked
 * weight and subtracts each expression's override amounts from three shared multipliers for blink,
 * look-at and mouth. The second pass scales the expressions in those groups by their multiplier,
 * clamped at zero. vrm_apply_expressions then writes the results into the pose's morph weights.
 */
#include "modelkit_expression.h"

#include <algorithm>

#include "modelkit_pose.h"

namespace modelkit {

namespace {

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

float override_amount(vrm_override kind, float output) {
    // Block removes the whole group as soon as the expression is on at all, blend removes as much
    // as the expression's weight, and any other kind removes nothing.
    if (kind == vrm_override::block) return output > 0 ? 1.0f : 0.0f;
    if (kind == vrm_override::blend) return output;
    return 0;
}

}  // namespace

std::vector<float> vrm_expression_weights(const vrm_data& vrm, const std::vector<float>& asked) {
    std::size_t n = vrm.expressions.size();
    std::vector<float> output(n, 0.0f), applied(n, 0.0f);
    float blink = 1, look_at = 1, mouth = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const vrm_expression& e = vrm.expressions[i];
        // Expressions beyond the end of asked count as asked at 0.
        float w = i < asked.size() ? asked[i] : 0.0f;
        output[i] = e.is_binary ? (w > 0.5f ? 1.0f : 0.0f) : w;
        blink -= override_amount(e.override_blink, output[i]);
        look_at -= override_amount(e.override_look_at, output[i]);
        mouth -= override_amount(e.override_mouth, output[i]);
    }
    // Example: two blend expressions at 0.7 and 0.6 take 1.3 from blink, which clamps to 0, so the
    // blink expressions are fully suppressed.
    blink = std::max(0.0f, blink), look_at = std::max(0.0f, look_at), mouth = std::max(0.0f, mouth);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = vrm.expressions[i].name;
        float multiplier = 1;
        if (one_of(name, {"blink", "blinkLeft", "blinkRight"})) multiplier *= blink;
        if (one_of(name, {"lookLeft", "lookRight", "lookUp", "lookDown"})) multiplier *= look_at;
        if (one_of(name, {"aa", "ee", "ih", "oh", "ou"})) multiplier *= mouth;
        float w = output[i] * multiplier;
        // A binary expression scaled below full is off.
        if (vrm.expressions[i].is_binary && w < 1) w = 0;
        applied[i] = w;
    }
    return applied;
}

void vrm_apply_expressions(const vrm_data& vrm, const std::vector<float>& asked, model_pose& pose) {
    std::vector<float> applied = vrm_expression_weights(vrm, asked);
    for (std::size_t i = 0; i < applied.size(); ++i) {
        int morph = vrm.expressions[i].morph;
        // An expression whose morph index is negative or past the pose's morphs leaves the pose
        // untouched.
        if (morph >= 0 && static_cast<std::size_t>(morph) < pose.morph_weights.size())
            pose.morph_weights[static_cast<std::size_t>(morph)] = applied[i];
    }
}

}  // namespace modelkit
