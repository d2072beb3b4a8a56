#include "mascot_lipsync.h"

#include <algorithm>

#include "mascot_script.h"
#include "mascot_system.h"

namespace {

// The five standard mouth morphs, in the order of mouth_shape.
const char* const mouth_morph_names[5] = {"あ", "い", "う", "え", "お"};

// Hiragana by vowel; katakana are the same letters 0x60 higher.
const char32_t* const kana_by_vowel[5] = {
    U"ぁあかがさざただなはばぱまゃやらゎわ", U"ぃいきぎしじちぢにひびぴみりゐ",
    U"ぅうくぐすずつづぬふぶぷむゅゆるゔ",   U"ぇえけげせぜてでねへべぺめれゑ",
    U"ぉおこごそぞとどのほぼぽもょよろを",
};

int latin_shape(char32_t c) {
    switch (c | 0x20) {
    case 'a': return mouth_a;
    case 'i':
    case 'y': return mouth_i;
    case 'u':
    case 'w': return mouth_u;
    case 'e': return mouth_e;
    case 'o': return mouth_o;
    case 'm':
    case 'b':
    case 'p': return mouth_closed;
    default: return mouth_a;
    }
}

}  // namespace

int mouth_shape_of(char32_t c) {
    if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;    // katakana to hiragana
    if (c >= 0xFF21 && c <= 0xFF5A) c -= 0xFEE0;  // full-width letters to ASCII
    if (c >= 0xFF10 && c <= 0xFF19) c -= 0xFEE0;
    for (int vowel = 0; vowel < 5; ++vowel)
        for (const char32_t* k = kana_by_vowel[vowel]; *k; ++k)
            if (*k == c) return vowel;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return latin_shape(c);
    if (c >= '0' && c <= '9') return mouth_a;
    // Kanji: their readings are not known here; alternating open shapes look like speech.
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) return c % 2 ? mouth_a : mouth_o;
    return mouth_closed;  // っ, ん, punctuation, blanks, line breaks, symbols
}

int lipsync_target(const mascot_talk_script* script) {
    if (!script || script->state != talk_revealing || script->wait > 0 || script->display.empty()) return mouth_closed;
    // A long-vowel mark keeps the shape of the character before it.
    std::size_t at = script->display.size();
    while (at > 0 && script->display[at - 1] == L'ー') --at;
    if (at == 0) return mouth_closed;
    char32_t c = script->display[at - 1];
    if (c >= 0xDC00 && c <= 0xDFFF) return mouth_closed;  // the half of a pair: an emoji or a rare sign
    return mouth_shape_of(c);
}

void lipsync_bind(lipsync_mouth& mouth, int handle) {
    mouth = lipsync_mouth{};
    mouth.usable = 1;
    for (int k = 0; k < 5; ++k) {
        mouth.morph[k] = model_kit().morph_find(handle, mouth_morph_names[k]);
        if (mouth.morph[k] < 0) mouth.usable = 0;
    }
}

void lipsync_step(lipsync_mouth& mouth, int handle, int target, float milliseconds) {
    if (!mouth.usable) return;
    const float change = std::clamp(milliseconds / 80.0f, 0.0f, 1.0f);
    bool open = false;
    for (int k = 0; k < 5; ++k) {
        float goal = k == target ? 1.0f : 0.0f;
        float& w = mouth.weight[k];
        w = w < goal ? std::min(goal, w + change) : std::max(goal, w - change);
        if (w > 0) open = true;
    }
    if (target != mouth_closed || open) {
        mouth.driving = 1;
        for (int k = 0; k < 5; ++k) model_kit().morph_set_override(handle, mouth.morph[k], mouth.weight[k]);
    } else if (mouth.driving) {
        // Closed again: the motion has the mouth back.
        mouth.driving = 0;
        for (int k = 0; k < 5; ++k) model_kit().morph_set_override(handle, mouth.morph[k], -1);
    }
}

void lipsync_frame(mascot_system* s) {
    if (!s || !s->model) return;
    lipsync_mouth& mouth = s->model->mouth;
    unsigned long long now = static_cast<unsigned long long>(clock_now(s->clock) / 1000);  // the host's clock, in ms
    float elapsed = mouth.last_step ? static_cast<float>(now - mouth.last_step) : 16.0f;
    mouth.last_step = now;
    const auto* script = s->script_playing ? static_cast<const mascot_talk_script*>(s->script) : nullptr;
    int target = s->lip_sync ? lipsync_target(script) : mouth_closed;
    lipsync_step(mouth, s->model->handle, target, elapsed);
    if (s->trace.mouth && mouth.usable) s->trace.mouth(s->trace.file, mouth, target);
}
