/*
 * Defines the character's sixteen motions, each as a function that fills a motion_builder and
 * finishes it with done. Most start from base, which sets relaxed arm keys at frame 0 and at the
 * motion's length, so arms not moved in between hold that pose, and arms that are moved ease back
 * to it by the end. Because those keys sit at the last frame, done never needs its own length
 * marker here. all_motions fixes the order, and make_character numbers the motion files by that
 * order.
 */
#include "motions.h"

#include "motion_builder.h"

namespace figure {

namespace {

// Arms hang relaxed a little closer to the body than the model's A-pose.
motion_builder& relaxed_arms(motion_builder& m, std::uint32_t frame) {
    // Left and right use mirrored signs: the upper arms turn ±12 degrees about z, and the elbows
    // bend ±8 about y.
    return m.turn("左腕", frame, 0, 0, -12)
        .turn("右腕", frame, 0, 0, 12)
        .turn("左ひじ", frame, 0, 8, 0)
        .turn("右ひじ", frame, 0, -8, 0);
}

motion_builder base(std::uint32_t length) {
    motion_builder m;
    relaxed_arms(m, 0);
    relaxed_arms(m, length);
    return m;
}

// in is 1 only at frame 60, so frames 0 and 120 are the rest pose and the loop joins smoothly. The
// head turns against the upper body's lean. Both blinks end before 120.
modelkit::motion_data breathing() {
    auto m = base(120);
    for (std::uint32_t f : {0u, 60u, 120u}) {
        float in = f == 60 ? 1.0f : 0.0f;
        m.turn("上半身", f, -1.5f * in).turn("上半身2", f, -1.0f * in).turn("頭", f, 1.2f * in);
        m.turn("左肩", f, 0, 0, 1.5f * in).turn("右肩", f, 0, 0, -1.5f * in);
    }
    m.blink(40).blink(100);
    return m.done(120);
}

modelkit::motion_data weight_shift() {
    auto m = base(180);
    // s runs 0, 1, 0, −1, 0. At each side the center shifts 0.25 across, and std::abs makes it dip
    // the same 0.05 either way.
    for (auto [f, s] : {std::pair<std::uint32_t, float>{0, 0}, {45, 1}, {90, 0}, {135, -1}, {180, 0}}) {
        m.move("センター", f, 0.25f * s, -0.05f * std::abs(s), 0);
        m.turn("下半身", f, 0, 0, 3 * s).turn("上半身", f, 0, 0, -2.5f * s).turn("頭", f, 0, 4 * s, -2 * s);
    }
    m.blink(70).blink(150);
    return m.done(180);
}

modelkit::motion_data look_around() {
    auto m = base(180);
    m.turn("頭", 0, 0)
        .turn("頭", 40, -3, 22, 0)
        .turn("頭", 80, -3, 22, 0)
        .turn("頭", 120, 2, -18, 3)
        .turn("頭", 150, 2, -18, 3)
        .turn("頭", 180, 0);
    // The eyes reach each side 10 frames before the head does, so the glance leads the turn.
    m.turn("両目", 0, 0)
        .turn("両目", 30, 0, 10, 0)
        .turn("両目", 80, 0, 10, 0)
        .turn("両目", 110, 0, -10, 0)
        .turn("両目", 150, 0, -10, 0)
        .turn("両目", 180, 0);
    m.blink(35).blink(105);
    return m.done(180);
}

// relaxed_arms is applied by hand at 0 and 120, the motion's length, since base is not used here.
// The pose is held from 20 to 100 and eases out by 120.
modelkit::motion_data proud() {
    motion_builder m;
    // Hands on the hips, chin up, a knowing smile.
    for (std::uint32_t f : {0u, 120u}) relaxed_arms(m, f);
    for (std::uint32_t f : {20u, 100u}) {
        m.turn("左腕", f, 0, 0, 18)
            .turn("右腕", f, 0, 0, -18)
            .turn("左ひじ", f, 0, 20, -75)
            .turn("右ひじ", f, 0, -20, 75);
        m.turn("頭", f, -8, 0, 0).turn("上半身", f, 3, 0, 0);
    }
    m.turn("頭", 0, 0).turn("上半身", 0, 0).turn("頭", 120, 0).turn("上半身", 120, 0);
    m.face("にっこり", 0, 0).face("にっこり", 20, 0.6f).face("にっこり", 100, 0.6f).face("にっこり", 120, 0);
    m.face("じと目", 0, 0).face("じと目", 20, 0.35f).face("じと目", 100, 0.35f).face("じと目", 120, 0);
    return m.done(120);
}

// speak(0, 84) gives 14 mouth shapes and leaves the last 6 frames closed. Base's right-arm keys at
// 0 and 90 bring the gesture in and back out.
modelkit::motion_data talk() {
    auto m = base(90);
    m.speak(0, 84);
    m.turn("右腕", 20, 0, 20, 15)
        .turn("右ひじ", 20, 0, -70, 0)
        .turn("右腕", 60, 0, 15, 12)
        .turn("右ひじ", 60, 0, -50, 0);
    m.turn("頭", 0, 0).turn("頭", 30, 2, 0, 3).turn("頭", 60, 0, 0, -3).turn("頭", 90, 0);
    return m.done(90);
}

modelkit::motion_data flustered_face() {
    auto m = base(60);
    m.turn("上半身", 0, 0).turn("上半身", 10, 6, 0, 0).turn("上半身", 50, 4, 0, 0).turn("上半身", 60, 0);
    m.turn("頭", 0, 0).turn("頭", 10, 4, -15, 6).turn("頭", 50, 4, -15, 6).turn("頭", 60, 0);
    // Surprise peaks at frame 6 and is gone by 20, while the pout starts at 15, so one expression
    // gives way to the other.
    m.face("びっくり", 0, 0).face("びっくり", 6, 1).face("びっくり", 20, 0);
    m.face("ぷんすか", 15, 0).face("ぷんすか", 25, 1).face("ぷんすか", 50, 1).face("ぷんすか", 60, 0);
    return m.done(60);
}

modelkit::motion_data patted_head() {
    auto m = base(60);
    m.turn("頭", 0, 0).turn("頭", 12, 10, 0, 5).turn("頭", 48, 10, 0, 5).turn("頭", 60, 0);
    m.face("笑顔", 0, 0).face("笑顔", 12, 1).face("笑顔", 48, 1).face("笑顔", 60, 0);
    return m.done(60);
}

modelkit::motion_data poked_body() {
    auto m = base(60);
    m.turn("上半身", 0, 0).turn("上半身", 10, 0, 25, 0).turn("上半身", 45, 0, 20, 0).turn("上半身", 60, 0);
    m.turn("左腕", 10, 0, -25, -15)
        .turn("右腕", 10, 0, 25, 15)
        .turn("左ひじ", 10, 0, 95, 0)
        .turn("右ひじ", 10, 0, -95, 0);
    m.turn("左腕", 45, 0, -25, -15)
        .turn("右腕", 45, 0, 25, 15)
        .turn("左ひじ", 45, 0, 95, 0)
        .turn("右ひじ", 45, 0, -95, 0);
    m.face("ぷんすか", 0, 0).face("ぷんすか", 10, 1).face("ぷんすか", 45, 1).face("ぷんすか", 60, 0);
    return m.done(60);
}

modelkit::motion_data hand_taken() {
    auto m = base(60);
    m.turn("左腕", 12, 0, -30, 30)
        .turn("左ひじ", 12, 0, 30, 0)
        .turn("左腕", 45, 0, -30, 30)
        .turn("左ひじ", 45, 0, 30, 0);
    m.turn("頭", 0, 0).turn("頭", 12, 5, 10, 0).turn("頭", 45, 5, 10, 0).turn("頭", 60, 0);
    m.face("困る", 0, 0).face("困る", 12, 0.7f).face("困る", 45, 0.7f).face("困る", 60, 0);
    return m.done(60);
}

modelkit::motion_data hop() {
    auto m = base(45);
    // The center dips 0.4 at frame 8 as a crouch, rises 1.2 by 18, lands at 30 and rests until 45.
    m.move("センター", 0, 0, 0, 0)
        .move("センター", 8, 0, -0.4f, 0)
        .move("センター", 18, 0, 1.2f, 0)
        .move("センター", 30, 0, 0, 0)
        .move("センター", 45, 0, 0, 0);
    m.face("びっくり", 0, 0).face("びっくり", 8, 1).face("びっくり", 35, 0);
    return m.done(45);
}

modelkit::motion_data pleased() {
    auto m = base(90);
    m.turn("頭", 0, 0).turn("頭", 22, 0, 0, 8).turn("頭", 45, 0, 0, -8).turn("頭", 68, 0, 0, 8).turn("頭", 90, 0);
    m.face("笑顔", 0, 0).face("笑顔", 15, 1).face("笑顔", 75, 1).face("笑顔", 90, 0);
    return m.done(90);
}

modelkit::motion_data bow() {
    auto m = base(75);
    m.turn("上半身", 0, 0).turn("上半身", 20, -25, 0, 0).turn("上半身", 45, -25, 0, 0).turn("上半身", 75, 0);
    m.turn("頭", 0, 0).turn("頭", 20, -10, 0, 0).turn("頭", 45, -10, 0, 0).turn("頭", 75, 0);
    m.face("笑顔", 0, 0).face("笑顔", 20, 1).face("笑顔", 60, 1).face("笑顔", 75, 0);
    return m.done(75);
}

modelkit::motion_data wave() {
    auto m = base(90);
    // f runs 15, 30, 45, 60, 75. (f / 15) % 2 gives 1, 0, 1, 0, 1, so the elbow's z angle goes
    // −20, −50, −20, −50, −20 while the arm stays raised.
    for (std::uint32_t f = 15; f <= 75; f += 15) {
        float swing = (f / 15) % 2 ? 20.0f : -10.0f;
        m.turn("右腕", f, 0, -10, -95).turn("右ひじ", f, 0, 0, -40 + swing);
    }
    m.face("にっこり", 0, 0).face("にっこり", 15, 0.8f).face("にっこり", 75, 0.8f).face("にっこり", 90, 0);
    return m.done(90);
}

modelkit::motion_data drowsy() {
    auto m = base(150);
    // The head nods twice, and the second nod at 110 is deeper than the first at 50.
    m.turn("頭", 0, 0).turn("頭", 50, -12, 0, 6).turn("頭", 70, -4, 0, 2).turn("頭", 110, -14, 0, 8).turn("頭", 150, 0);
    m.face("じと目", 0, 0).face("じと目", 30, 0.9f).face("じと目", 120, 0.9f).face("じと目", 150, 0);
    m.face("お", 40, 0).face("お", 55, 0.8f).face("お", 70, 0);
    return m.done(150);
}

modelkit::motion_data startled() {
    auto m = base(60);
    m.turn("左腕", 8, 0, 0, 40).turn("右腕", 8, 0, 0, -40).turn("左腕", 40, 0, 0, 40).turn("右腕", 40, 0, 0, -40);
    m.turn("上半身", 0, 0).turn("上半身", 8, 8, 0, 0).turn("上半身", 40, 8, 0, 0).turn("上半身", 60, 0);
    m.face("びっくり", 0, 0).face("びっくり", 6, 1).face("びっくり", 45, 1).face("びっくり", 60, 0);
    m.face("お", 0, 0).face("お", 6, 1).face("お", 45, 0.6f).face("お", 60, 0);
    return m.done(60);
}

modelkit::motion_data joyful() {
    auto m = base(60);
    // The two hops peak at 12 and 36. After 48 the center has no later key, so it stays at rest to
    // the end.
    m.move("センター", 0, 0, 0, 0)
        .move("センター", 12, 0, 0.8f, 0)
        .move("センター", 24, 0, 0, 0)
        .move("センター", 36, 0, 0.8f, 0)
        .move("センター", 48, 0, 0, 0);
    m.turn("左腕", 12, 0, 0, 50).turn("右腕", 12, 0, 0, -50).turn("左腕", 48, 0, 0, 50).turn("右腕", 48, 0, 0, -50);
    m.face("笑顔", 0, 0).face("笑顔", 8, 1).face("笑顔", 52, 1).face("笑顔", 60, 0);
    return m.done(60);
}

}  // namespace

std::vector<modelkit::motion_data> all_motions() {
    return {breathing(),  weight_shift(), look_around(), proud(), talk(), flustered_face(), patted_head(), poked_body(),
            hand_taken(), hop(),          pleased(),     bow(),   wave(), drowsy(),         startled(),    joyful()};
}

}  // namespace figure
