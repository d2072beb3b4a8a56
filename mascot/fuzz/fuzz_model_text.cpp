// model.txt and click-area files: the view lines, the motion lists the host
// asks for by name, and the click areas, all from one text.  Whatever the
// text, the view holds only numbers a view can use and every list entry is
// a motion the model has.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_text.h"
#include "mascot_model_text.h"
#include "nivoapi_random.h"

namespace {

bool below_forty(void*, int motion) { return motion >= 0 && motion < 40; }

void check_usable(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1.0e6f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz_text(data, size);
    random_seed(static_cast<std::uint32_t>(size));
    model_view view;
    model_view_defaults(&view);
    std::string refused;
    model_view_parse(text.c_str(), &view, &refused);
    check_usable(view.model, 6);
    check_usable(view.camera, 6);
    check_usable(view.near_far, 2);
    model_view_line(view.model, view.camera, view.near_far);
    for (const char* name : {"everyday", "wave", "a", ""}) {
        int entries[model_list_limit], count = 0, loops = 0;
        if (!model_list_parse(text.c_str(), name, entries, &count, &loops, below_forty, nullptr)) continue;
        if (count < 1 || count > model_list_limit) std::abort();
        for (int i = 0; i < count; ++i)
            if (!below_forty(nullptr, entries[i])) std::abort();
    }
    click_area areas[model_click_areas];
    int count = model_areas_parse(text.c_str(), areas);
    if (count < 0 || count > model_click_areas) std::abort();
    for (int i = 0; i < count; ++i)
        if (std::strlen(areas[i].label) == 0 || std::strlen(areas[i].label) >= sizeof areas[i].label) std::abort();
    return 0;
}
