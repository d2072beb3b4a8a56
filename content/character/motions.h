// The character's motions, numbered as their files are (model000.vmd, ...).
#pragma once

#include <vector>

#include "modelkit_motion_data.h"

namespace figure {

enum motion_number {
    idle_breathing = 0,
    idle_weight_shift,
    idle_look_around,
    idle_proud,
    talking,
    click_face,
    click_head,
    click_body,
    click_hand,
    click_leg,
    stroke_pleased,
    greeting,
    goodbye,
    sleepy,
    surprised,
    happy,
    motion_count,
};

std::vector<modelkit::motion_data> all_motions();

}  // namespace figure
