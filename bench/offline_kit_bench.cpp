// Answering desktop_offline_kit: the whole kit (about 186 kB of text) serialised per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bridge/dispatcher.h"

namespace {

class IdleDesktop : public brenvale::bridge::Desktop {
 public:
  brenvale::Result<bool> autostart_enabled() override { return false; }
  brenvale::Result<void> enable_autostart() override { return {}; }
  brenvale::Result<void> disable_autostart() override { return {}; }
  void request_attention(bool) override {}
  brenvale::Result<void> spawn_notification(std::string, std::string, std::optional<std::string>) override {
    return {};
  }
  void set_badge(std::optional<std::uint32_t>) override {}
  void set_tray_tooltip(const std::string&) override {}
};

void AnswerOfflineKit(benchmark::State& state) {
  brenvale::config::Configuration config;
  IdleDesktop desktop;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = brenvale::bridge::dispatch("desktop_offline_kit", "{}", {config, desktop});
    bytes = reply->json.size();
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(AnswerOfflineKit)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
