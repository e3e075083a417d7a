// A throwaway reference for bench/zoom, not shipped: the plain form of
// drawing a small window through its forward images, to time beside the
// program. The window's edge is carried forward level by level (sampled,
// bisected where neighbouring images lie apart) into boxes, up to the first
// box that reaches a quarter of the set's diameter; the tree walk from the
// repelling fixed point runs there with cells about a window pixel seen at
// that level, s by s a cell inside the box and coarser outside; every point
// it keeps inside the box is carried back through the boxes and lit. Stages
// s = 16, 32, 64 each start again; the threads meet at a barrier after each
// level. After SECONDS (of the drawing, not counting the start) it stops
// and writes what it has lit.
//   prototype CX CY XMIN XMAX YMIN YMAX WIDTH HEIGHT SECONDS OUT.png [THREADS]

#include <png.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct point {
  double x, y;
};
struct box {
  double x0, x1, y0, y1;
  bool holds(point z) const { return z.x >= x0 && z.x <= x1 && z.y >= y0 && z.y <= y1; }
  double side() const { return std::max(x1 - x0, y1 - y0); }
};

double cx = 0, cy = 0;

point csqrt(double a, double b) {  // the principal square root of a + ib
  double r = std::hypot(a, b);
  if (a >= 0) {
    double t = std::sqrt((r + a) / 2);
    return {t, t == 0 ? 0.0 : b / (2 * t)};
  }
  double t = std::sqrt((r - a) / 2);
  return {std::fabs(b) / (2 * t), std::copysign(t, b)};
}
point root(point z) {
  return csqrt(z.x + cx, z.y + cy);
}
point forward(point z) {
  return {z.x * z.x - z.y * z.y - cx, 2 * z.x * z.y - cy};
}

// The boxes of the window's images, boxes[0] the window; empty when the
// window lies outside the set's disk.
std::vector<box> tube(const box& w, double radius) {
  std::vector<box> boxes{w};
  if (w.side() >= radius / 2) return boxes;
  auto edge = [&](double s) -> point {
    double ex = w.x1 - w.x0, ey = w.y1 - w.y0;
    if (s < 1) return {w.x0 + s * ex, w.y0};
    if (s < 2) return {w.x1, w.y0 + (s - 1) * ey};
    if (s < 3) return {w.x1 - (s - 2) * ex, w.y1};
    return {w.x0, w.y1 - (s - 3) * ey};
  };
  std::vector<double> at;
  std::vector<point> image;
  for (int i = 0; i < 1024; ++i) at.push_back(i / 256.0), image.push_back(edge(i / 256.0));
  for (int j = 1; j <= 4000; ++j) {
    for (point& z : image) z = forward(z);
    for (bool split = true; split && image.size() < (1u << 16);) {
      split = false;
      box b{image[0].x, image[0].x, image[0].y, image[0].y};
      for (point z : image)
        b = {std::min(b.x0, z.x), std::max(b.x1, z.x), std::min(b.y0, z.y), std::max(b.y1, z.y)};
      std::vector<double> a2;
      std::vector<point> i2;
      for (size_t i = 0; i < at.size(); ++i) {
        size_t k = (i + 1) % at.size();
        a2.push_back(at[i]);
        i2.push_back(image[i]);
        if (std::hypot(image[k].x - image[i].x, image[k].y - image[i].y) > b.side() / 64) {
          double s = (at[i] + (k == 0 ? 4 : at[k])) / 2;
          point z = edge(s);
          for (int n = 0; n < j; ++n) z = forward(z);
          a2.push_back(s);
          i2.push_back(z);
          split = true;
        }
      }
      at.swap(a2);
      image.swap(i2);
    }
    box b{image[0].x, image[0].x, image[0].y, image[0].y};
    double gap = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      point z = image[i], n = image[(i + 1) % image.size()];
      b = {std::min(b.x0, z.x), std::max(b.x1, z.x), std::min(b.y0, z.y), std::max(b.y1, z.y)};
      gap = std::max(gap, std::hypot(n.x - z.x, n.y - z.y));
    }
    double m = gap + 1e-9 * b.side() + 1e-14;
    boxes.push_back({b.x0 - m, b.x1 + m, b.y0 - m, b.y1 + m});
    if (!std::isfinite(b.side()) || std::hypot(b.x0, b.y0) > 2 * radius) return {};
    if (b.side() >= radius / 2) break;
  }
  return boxes;
}

struct bits {
  std::vector<std::atomic<uint64_t>> words;
  explicit bits(size_t n) : words(n / 64 + 1) {}
  bool take(size_t i) {
    uint64_t bit = 1ull << (i & 63);
    return !(words[i >> 6].fetch_or(bit, std::memory_order_relaxed) & bit);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 11) {
    std::fprintf(stderr,
                 "usage: prototype CX CY XMIN XMAX YMIN YMAX WIDTH HEIGHT SECONDS OUT.png "
                 "[THREADS]\n");
    return 2;
  }
  cx = std::atof(argv[1]), cy = std::atof(argv[2]);
  box w{std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6])};
  int width = std::atoi(argv[7]), height = std::atoi(argv[8]);
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::atof(argv[9])));
  unsigned threads = argc > 11 ? static_cast<unsigned>(std::atoi(argv[11]))
                               : std::max(1u, std::thread::hardware_concurrency());
  double maxx = width - 1, maxy = height - 1, dx = w.x1 - w.x0, dy = w.y1 - w.y0;
  double radius = 0.5 + std::sqrt(0.25 + std::hypot(cx, cy));
  std::vector<std::atomic<uint8_t>> lit(static_cast<size_t>(width) * height);
  std::vector<box> boxes = tube(w, radius);
  std::atomic<bool> stop{false};
  for (int s : {16, 32, 64}) {
    if (boxes.empty() || stop) break;
    const auto k = static_cast<int>(boxes.size()) - 1;
    const box& b = boxes.back();
    double pixel = std::min(dx / maxx, dy / maxy);
    double q = pixel * std::sqrt((b.x1 - b.x0) * (b.y1 - b.y0) / (dx * dy)) / s;  // a cell inside
    auto nx = static_cast<size_t>((b.x1 - b.x0) / q) + 1,
         ny = static_cast<size_t>((b.y1 - b.y0) / q) + 1;
    if (nx * ny > (size_t{1} << 30)) {
      q *= std::sqrt(static_cast<double>(nx * ny) / (1u << 30));
      nx = static_cast<size_t>((b.x1 - b.x0) / q) + 1;
      ny = static_cast<size_t>((b.y1 - b.y0) / q) + 1;
    }
    size_t across = 256 * static_cast<size_t>(s);  // cells outside, across the disk
    double side = 2 * radius / static_cast<double>(across);
    bits inside(nx * ny), outside(across * across);
    auto take = [&](point z) -> int {  // 2: a new cell inside, 1: outside, 0: taken
      if (b.holds(z)) {
        auto i = static_cast<size_t>((z.x - b.x0) / q), j = static_cast<size_t>((z.y - b.y0) / q);
        return inside.take(std::min(j, ny - 1) * nx + std::min(i, nx - 1)) ? 2 : 0;
      }
      double i = std::floor((z.x + radius) / side), j = std::floor((z.y + radius) / side);
      if (!(i >= 0 && j >= 0 && i < static_cast<double>(across) && j < static_cast<double>(across)))
        return 0;
      return outside.take(static_cast<size_t>(j) * across + static_cast<size_t>(i)) ? 1 : 0;
    };
    auto back = [&](point z) {  // carried back k levels, each root in the box before
      std::vector<std::pair<point, int>> todo{{z, k}};
      while (!todo.empty()) {
        auto [p, level] = todo.back();
        todo.pop_back();
        if (level == 0) {
          double l = maxx * (p.x - w.x0) / dx, m = maxy - maxy * (p.y - w.y0) / dy;
          if (l >= 1 && l < maxx && m >= 1 && m < maxy)
            lit[static_cast<size_t>(m) * width + static_cast<size_t>(l)].store(
                1, std::memory_order_relaxed);
          continue;
        }
        point r = root(p);
        const box& before = boxes[static_cast<size_t>(level) - 1];
        if (before.holds(r)) todo.push_back({r, level - 1});
        if (before.holds({-r.x, -r.y})) todo.push_back({{-r.x, -r.y}, level - 1});
      }
    };
    point sq = csqrt(1 + 4 * cx, 4 * cy);
    point beta{(1 + sq.x) / 2, sq.y / 2};  // the repelling fixed point
    std::vector<point> cur{beta};
    std::vector<std::vector<point>> kept(threads);
    std::atomic<size_t> ticket{0};
    bool more = true;  // another level: decided once all have met, so that all see the same
    std::barrier meet(static_cast<std::ptrdiff_t>(threads), [&]() noexcept {
      cur.clear();
      for (auto& v : kept) cur.insert(cur.end(), v.begin(), v.end()), v.clear();
      ticket = 0;
      more = !cur.empty() && !stop;
    });
    auto work = [&](unsigned t) {
      while (more) {
        for (size_t at; (at = ticket.fetch_add(256)) < cur.size() && !stop;) {
          for (size_t i = at; i < std::min(cur.size(), at + 256); ++i) {
            point r = root(cur[i]);
            for (point z : {r, point{-r.x, -r.y}}) {
              int got = take(z);
              if (got == 0) continue;
              kept[t].push_back(z);
              if (got == 2) back(z);
            }
          }
          if (std::chrono::steady_clock::now() > deadline) stop = true;
        }
        meet.arrive_and_wait();
      }
    };
    std::vector<std::thread> team;
    for (unsigned t = 1; t < threads; ++t) team.emplace_back(work, t);
    work(0);
    for (std::thread& t : team) t.join();
  }
  std::vector<uint8_t> gray(lit.size());
  for (size_t i = 0; i < lit.size(); ++i) gray[i] = lit[i] ? 255 : 0;
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(width);
  im.height = static_cast<png_uint_32>(height);
  im.format = PNG_FORMAT_GRAY;
  return png_image_write_to_file(&im, argv[10], 0, gray.data(), 0, nullptr) ? 0 : 1;
}
