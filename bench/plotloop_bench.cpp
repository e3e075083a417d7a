// Passes per second of the bare loop of inversestep and plotpoint into
// memory, with no key polling: the step and the mapping alone. The shipped
// program on each device is timed against it by bench/speed, whole
// process.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

namespace {

constexpr long passes = 20000000;
constexpr double cx = 0.123, cy = -0.745;

void bareloop(benchmark::State& state) {
  std::vector<uint8_t> pixels(640 * 480), dirty(480);
  platform::detail::screenmemory = {pixels.data(), dirty.data(), 640, 480, 0};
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
  platform::detail::screenmemory = {};
  state.SetItemsProcessed(state.iterations() * passes);
}

}  // namespace

BENCHMARK(bareloop)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
