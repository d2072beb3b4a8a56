// The element search over a document of many nested same-name elements, the
// shape a crafted theme document or GICP message can take.
#include <benchmark/benchmark.h>

#include <string>

#include "nivoapi_xml.h"

namespace {

std::string nested(int levels) {
    std::string text;
    text.reserve(static_cast<std::size_t>(levels) * 7 + 1);
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += "x";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

void narrow_nested(benchmark::State& state) {
    std::string text = nested(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xml_range r;
        xml_range_bind(&r, text.c_str());
        benchmark::DoNotOptimize(xml_range_narrow(&r, "<a>", "</a>"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(narrow_nested)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
