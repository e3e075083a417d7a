// Passes per second of the bare loop of inversestep and plotpoint into
// memory, with no key polling: the step and the mapping alone. The shipped
// program on each device is timed against it by bench/speed, whole
// process.
//
// Beside it, the same loop with the one-formula step that cancels left of
// the imaginary axis, the yardstick the shipped step's cost is held to
// (bench/bareloop follows the shipped step, so its ratio cannot see a
// slower one). Run them interleaved, so that the machine's other work falls
// on both alike:
//   plotbench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

namespace {

constexpr long passes = 20000000;

// k * sqrt(z + c) with one formula for both halves of the plane: the real
// part sqrt((r + a) / 2) from sqrt(a / r + 1), which cancels where z + c
// lies near the negative real axis, and the imaginary part b over twice
// it. The same random draw, branches and degenerate test as inversestep.
inline stepresult oneformulastep(double x, double y, double cx, double cy) {
  stepresult s;
  double p = platform::rand() / 32767.0;
  int k = p >= 0.5 ? 1 : -1;
  if (y + cy == 0 && x + cx <= 0) {
    s.xn = 0;
    s.yn = k * platform::sqrt(-x - cx);
    return s;
  }
  double a = x + cx, b = y + cy;
  s.r = platform::sqrt(a * a + b * b);
  s.r2 = platform::sqrt(s.r / 2.0);
  if (s.r == 0) {
    s.degenerate = true;
    return s;
  }
  double w = platform::sqrt(a / s.r + 1);
  s.xn = k * s.r2 * w;
  if (s.r * w == 0)
    s.yn = k * platform::sqrt(-x - cx);
  else
    s.yn = k * s.r2 * b / (s.r * w);
  return s;
}

// The sets walked: c and a window that holds the set.
struct set {
  double cx, cy, xmin, ymin, dx, dy;
};
constexpr set sets[] = {
    {0.123, -0.745, -2, -2, 4, 4},  // the rabbit, as bench/bareloop walks it
    {1, 0, -1.9, -1.2, 3.8, 2.4},   // the basilica
    {0, -1, -1.6, -1.2, 3.2, 2.4},  // the dendrite
};

template <stepresult (*step)(double, double, double, double)>
void loop(benchmark::State& state) {
  const set& c = sets[state.range(0)];
  std::vector<uint8_t> pixels(640 * 480), dirty(480);
  platform::detail::screenmemory = {pixels.data(), dirty.data(), 640, 480, 0};
  const view v{c.xmin, c.ymin, c.dx, c.dy, 639, 479};
  platform::srand(0);
  double x = 0, y = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (long i = 0; i < passes; ++i) {
      stepresult s = step(x, y, c.cx, c.cy);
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

void bareloop(benchmark::State& state) {
  loop<inversestep>(state);
}
void oneformulaloop(benchmark::State& state) {
  loop<oneformulastep>(state);
}

}  // namespace

// 0 the rabbit, 1 the basilica, 2 the dendrite
BENCHMARK(bareloop)->Unit(benchmark::kMillisecond)->MinTime(2)->DenseRange(0, 2);
BENCHMARK(oneformulaloop)->Unit(benchmark::kMillisecond)->MinTime(2)->DenseRange(0, 2);
BENCHMARK_MAIN();
