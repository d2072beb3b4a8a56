// Builds a stylised character model from smooth primitives (ellipsoids and
// tapered capsules) with a bone hierarchy named as model authors name theirs,
// leg IK, skin weights that bend at the joints, and facial morphs.
#pragma once

#include <functional>
#include <string>

#include "modelkit_model_data.h"

namespace figure {

using modelkit::vec3;

struct style {
    std::string name, name_en, comment;
    vec3 skin, hair, hair_shade, eyes, dress, dress_trim, stockings, shoes, ribbon;
    bool drill_tails;   // long spiral twin tails; otherwise a short bob with a side braid
    float hair_length;  // how far the tails reach down (units)
};

modelkit::model_data build(const style& look);

// The two shipped characters.
style corvelle_style();
style maple_style();

// Standard bone names used by the motions.
namespace bones {
inline const char* const root = "全ての親";
inline const char* const center = "センター";
inline const char* const lower = "下半身";
inline const char* const upper = "上半身";
inline const char* const upper2 = "上半身2";
inline const char* const neck = "首";
inline const char* const head = "頭";
inline const char* const eyes = "両目";
}  // namespace bones

}  // namespace figure
