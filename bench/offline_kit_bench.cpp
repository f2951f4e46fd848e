// Answering desktop_offline_kit: the whole kit (about 186 kB of text) serialised per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bridge/dispatcher.h"

namespace {

void AnswerOfflineKit(benchmark::State& state) {
  brenvale::config::Configuration config;
  const brenvale::core::Facilities none;  // the kit asks nothing of the desktop
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = brenvale::bridge::dispatch("desktop_offline_kit", "{}", {config, none});
    bytes = reply->json.size();
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(AnswerOfflineKit)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
