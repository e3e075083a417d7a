// The map's two drawings, as --map draws them, in a 1280 x 480 screen in
// memory (no device): the parameter plane of the first window on every
// core, and the Julia half for famous values of c, each timed from the
// call (the pointer's move taken) to 99 % of the half's final pixels and
// to its end. Each figure is the median of RUNS runs. Usage: mapbench [RUNS]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "plotter/map.h"

namespace {

using clk = std::chrono::steady_clock;

double ms(clk::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  if (runs < 1) runs = 1;
  constexpr uint32_t width = 1280, height = 480;
  std::vector<uint8_t> pixels(width * height), dirty(height);
  platform::detail::screenmemory = {pixels.data(), dirty.data(), width, height, 0};
  const int16_t maxx = 639, maxy = 479;
  const int left = 640;

  tree::crew team(platform::cores());
  std::vector<uint8_t> rows(height);
  std::vector<double> plane;
  for (int i = 0; i < runs; ++i) {
    std::fill(rows.begin(), rows.end(), 0);
    auto t0 = clk::now();
    drawplane(team, planewindow(maxx, maxy), maxx, maxy, rows);
    plane.push_back(ms(clk::now() - t0));
  }
  std::printf("%u cores; parameter plane 640x480: %.1f ms\n", platform::cores(), median(plane));
  uint64_t base = platform::detail::litof(platform::detail::screenmemory);

  struct point {
    const char* name;
    double cx, cy;
  } points[] = {{"rabbit", 0.123, -0.745},
                {"basilica", 1, 0},
                {"dendrite", 0, -1},
                {"c=0.75+0.1i", 0.75, 0.1}};
  for (const point& p : points) {
    drawhalf(p.cx, p.cy, maxx, maxy, left);
    uint64_t final = platform::detail::litof(platform::detail::screenmemory) - base;
    uint64_t half = base + final / 2, most = base + (final * 99 + 99) / 100;
    std::vector<double> to99, whole;
    for (int i = 0; i < runs; ++i) {
      std::atomic<bool> over{false};
      clk::time_point reached{};
      auto t0 = clk::now();
      // the watcher: past the clearing of the old picture, then to 99 %
      std::thread watch([&] {
        while (platform::detail::litof(platform::detail::screenmemory) >= half)
          if (over.load()) return;
        while (platform::detail::litof(platform::detail::screenmemory) < most)
          if (over.load()) return;
        reached = clk::now();
      });
      drawhalf(p.cx, p.cy, maxx, maxy, left);
      auto t1 = clk::now();
      over.store(true);
      watch.join();
      whole.push_back(ms(t1 - t0));
      to99.push_back(ms((reached == clk::time_point{} ? t1 : reached) - t0));
    }
    std::printf("%-12s %7llu pixels: 99 %% in %.1f ms, complete in %.1f ms\n", p.name,
                static_cast<unsigned long long>(final), median(to99), median(whole));
  }
  return 0;
}
