// Serving the animation player: the largest entry, decompressed anew on every request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "config/assets.h"
#include "config/config.h"

namespace {

const brenvale::config::Materialised& built() {
  static const auto materialised = brenvale::config::materialise();
  return *materialised;
}

void ServePlayer(benchmark::State& state) {
  const brenvale::config::AssetTable& table = built().assets;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto served = brenvale::config::serve_asset(table, "/lottie_light.min.js");
    if (!served.ok()) state.SkipWithError(served.error().message.c_str());
    bytes = served.value().bytes.size();
    benchmark::DoNotOptimize(served);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(ServePlayer)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

void ServeStartScreen(benchmark::State& state) {
  const brenvale::config::AssetTable& table = built().assets;
  for (auto _ : state) {
    auto served = brenvale::config::serve_asset(table, "/");
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(ServeStartScreen)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
