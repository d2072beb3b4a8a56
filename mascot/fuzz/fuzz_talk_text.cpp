// A talk line's text stepping: any line is revealed to its end in a bounded
// number of ticks (each character, sequence and bounded wait takes its share),
// never shows more units than it has bytes (two for a four-byte character),
// then holds and fades to the end with the listener told of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_text.h"
#include "mascot_talk_text.h"

namespace {

struct tally {
    int finished = 0;
};

void count(void* context, int code, const char* text) {
    if (code == notify_finished) ++static_cast<tally*>(context)->finished;
    if ((code == notify_motion || code == notify_script_data) && (!text || std::string(text).size() > 255))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // the host refuses longer lines before they get here
    tally told;
    talk_listener listener{count, &told};
    talk_text t;
    t.text = fuzz_text(data, size);
    // Each byte at most one step, each \w at most the bound (a \w takes at
    // least four bytes), \n five: a wide margin over that.
    std::size_t bound = (t.text.size() + 1) * (talk_wait_limit + 8);
    std::size_t ticks = 0;
    while (t.state == talk_revealing) {
        talk_text_tick(tick_reveal, &t, listener);
        if (++ticks > bound) std::abort();
        if (t.display.size() > t.text.size()) std::abort();
    }
    if (t.state != talk_holding || t.cursor < t.text.size()) std::abort();
    for (int i = 0; i < 100 && t.state == talk_holding; ++i) talk_text_tick(tick_hold, &t, listener);
    for (int i = 0; i < 100 && t.state == talk_fading; ++i) talk_text_tick(tick_fade, &t, listener);
    if (t.state != talk_finished || told.finished != 1) std::abort();
    return 0;
}
