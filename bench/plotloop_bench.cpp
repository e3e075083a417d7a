// Passes per second of the plot loop on a device (JULIAPLOT_DEVICE, image
// when unset) against the bare loop of inversestep and plotpoint into
// memory, with no key polling at all.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plotter/plotloop.h"

namespace {

constexpr long passes = 20000000;
// a run on a device: long enough that opening and closing it hardly counts
constexpr long devicepasses = 200000000;
constexpr double cx = 0.123, cy = -0.745;

void bareloop(benchmark::State& state) {
  std::vector<uint8_t> pixels(640 * 480), dirty(480);
  platform::detail::fb = {pixels.data(), dirty.data(), 640, 480, 0};
  const view v{-2, -2, 4, 4, 639, 479};
  platform::srand(0);
  double x = 0, y = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (long i = 0; i < passes; ++i) {
      stepresult s = inversestep(x, y, cx, cy);
      if (s.degenerate) break;
      plotpoint(s.xn, s.yn, v);
      x = s.xn;
      y = s.yn;
    }
    benchmark::DoNotOptimize(x);
  }
  platform::detail::fb = {};
  state.SetItemsProcessed(state.iterations() * passes);
}

void plotloopondevice(benchmark::State& state) {
  setenv("JULIAPLOT_DEVICE", "image", 0);
  setenv("JULIAPLOT_KEY_AFTER", std::to_string(devicepasses).c_str(), 1);
  state.SetLabel(std::getenv("JULIAPLOT_DEVICE"));
  platform::srand(0);
  double x = 0, y = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    int16_t driver = 0, mode = 0;
    platform::initgraph(&driver, &mode, "");
    if (int result = platform::graphresult(); result != platform::grOk) {
      state.SkipWithError(platform::grapherrormsg(result));
      return;
    }
    const view v{-2, -2, 4, 4, platform::getmaxx(), platform::getmaxy()};
    plotloop(x, y, cx, cy, v);
    platform::getch();
    platform::closegraph();
  }
  state.SetItemsProcessed(state.iterations() * devicepasses);
}

}  // namespace

BENCHMARK(bareloop)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(plotloopondevice)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_MAIN();
