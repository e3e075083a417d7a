// The tree walk: every preimage of the repelling fixed point, level by
// level on every core, each kept only when it lands in a cell of a fine
// grid that no point has reached before. A small window is drawn through
// its forward images: the walk keeps the points of the set in the k-th
// image, finely, and each is carried back k levels into the window.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "plotter/crew.h"
#include "plotter/lanes.h"
#include "plotter/passage.h"
#include "plotter/plotpoint.h"
#include "plotter/treewalk.h"

namespace tree {
namespace {

// --- what the walk's cost depends on -------------------------------------

constexpr int stages[] = {16, 32, 64, 128, 256};  // cells a pixel side inside the window
constexpr int wholefinest = 128;     // the whole set's finest stage; past it, a window's images go
                                     // on while the walk's memory, grown as from the stage before,
                                     // stays under four fifths of the ceiling
constexpr int outside = 4;           // a cell outside the window is this many cells a side
constexpr int nearfine = 4;          // seen through its images, a cell near the critical value is
constexpr int nearcells = 16;        // this many times finer, within this many cells of it
constexpr unsigned owners = 64;      // owners of cells: fixed, so that no order depends on cores
constexpr size_t chunk = 512;        // nodes a thread takes at once
constexpr size_t slabchunks = 256;   // chunks whose children are sorted out together
constexpr size_t alone = 2 * chunk;  // a level of fewer nodes runs on one thread
constexpr uint64_t memorybase = 96ull << 20;  // the ceiling of cells and frontier, in bytes:
constexpr uint64_t memoryperpixel = 48;       // this much, and this much a pixel of the mode,
constexpr uint64_t memorymost = 1ull << 30;   // but never more than this
constexpr uint64_t settled = 200;  // a picture is complete when a stage adds fewer pixels than
constexpr uint64_t slack = 2;      // one in this many of those lit, or no more than these
constexpr int mostlevels = 4000;   // forward images of a window at most
constexpr size_t mostsamples = 1 << 16;  // points on the edge of a window's image at most

// --- the root ------------------------------------------------------------

// The fixed points of w -> w^2 - c, (1 + sign sqrt(1 + 4c)) / 2 for sign
// 1 and -1.
inline point fixedpoint(double cx, double cy, double sign) {
  point s = stablesqrt(1 + 4 * cx, 4 * cy);
  return {(1 + sign * s.x) / 2, sign * s.y / 2};
}
// The repelling one, with sign 1: a point of the Julia set, its own
// preimage and that of its negative.
inline point beta(double cx, double cy) {
  return fixedpoint(cx, cy, 1);
}

// --- cells ---------------------------------------------------------------

// A cell: inside the window, the pixel (as plotpoint maps the point) and
// which of its fine cells; outside it, a square of a coarser grid over the
// disk that holds the set. Bit 63 tells the two apart, and bits 56 to 61
// hold the cell's owner (ownerof). Seen through a window's images, the
// squares around the critical value -c are finer (bit 62): the roots of
// points at a distance d from it lie apart by their distance over 2 sqrt d,
// so that one point kept for a coarse square there stands for children
// spread wider than the fine cells they fall into.
constexpr uint64_t outer = 1ull << 63;
constexpr uint64_t nearer = 1ull << 62;  // outside, a cell of the finer grid around -c
constexpr int subbits = 18;              // 512 x 512 fine cells a pixel at most
constexpr int ownershift = 56;
constexpr uint64_t pixelmask = (1ull << 28) - 1;  // 16384 x 16384 pixels at most
// Cells outside the window are kept by tiles of 8 x 8, a word of bits
// each, and a tile has one owner. A cell there is its column and row, 26
// bits each; its tile is both over 8, and its bit both modulo 8.
constexpr int tilebits = 3;
constexpr uint64_t cellmask = (1ull << 26) - 1;
inline uint64_t tileof(uint64_t cell) {
  return (cell >> (26 + tilebits) & cellmask) << 26 | (cell & cellmask) >> tilebits;
}
inline uint64_t tilebit(uint64_t cell) {
  return 1ull << ((cell >> 26 & 7) << tilebits | (cell & 7));
}

inline uint64_t mix(uint64_t h) {
  return (h * 0x9E3779B97F4A7C15ull) >> 58;
}

struct grid {
  view v;
  uint32_t across = 0;                          // pixels a row: maxx + 1
  int fine = 16;                                // cells a pixel side
  double ox = 0, oy = 0, side = 1;              // outside: the grid's corner and its cell side
  double nx = 0, ny = 0, near = -1, nside = 1;  // near the critical value: corner, width, side
};

inline grid makegrid(const view& v, double cx, double cy, int fine, bool zoomed) {
  grid g{v, static_cast<uint32_t>(v.maxx) + 1, fine};
  double radius = 0.5 + platform::sqrt(0.25 + std::hypot(cx, cy));  // the set lies within
  double pixel = std::min(std::fabs(v.dx) / v.maxx, std::fabs(v.dy) / v.maxy);
  // no more than 256 x fine cells across the disk, however small the window
  g.side = std::max(outside * pixel / fine, 2 * radius / (256.0 * fine));
  g.ox = g.oy = -radius * 1.0001;
  if (zoomed) {
    g.nside = g.side / nearfine;
    g.near = 2 * nearcells * g.side;
    g.nx = -cx - g.near / 2, g.ny = -cy - g.near / 2;
  }
  return g;
}

inline uint64_t cellof(const grid& g, double x, double y) {
  const view& v = g.v;
  double l = (v.maxx * (x - v.xmin)) / v.dx;
  double m = v.maxy - (v.maxy * (y - v.ymin)) / v.dy;
  if (l >= 1 && l < v.maxx && m >= 1 && m < v.maxy) {
    auto px = static_cast<uint32_t>(l), py = static_cast<uint32_t>(m);
    auto fx = static_cast<uint32_t>((l - px) * g.fine),
         fy = static_cast<uint32_t>((m - py) * g.fine);
    uint64_t pixel = static_cast<uint64_t>(py) * g.across + px;
    // neighbours share an owner: the window's pixels go by tiles of 8 x 8
    uint64_t tile = (px >> 3) + static_cast<uint64_t>(py >> 3) * 0x10001;
    return mix(tile) << ownershift | pixel << subbits | (fy * static_cast<uint32_t>(g.fine) + fx);
  }
  constexpr double last = (1 << 26) - 1;
  if (x >= g.nx && x < g.nx + g.near && y >= g.ny && y < g.ny + g.near) {
    double ix = std::floor((x - g.nx) / g.nside), iy = std::floor((y - g.ny) / g.nside);
    uint64_t cell =
        static_cast<uint64_t>(std::min(ix, last)) << 26 | static_cast<uint64_t>(std::min(iy, last));
    return outer | nearer | mix(tileof(cell)) << ownershift | cell;
  }
  double ix = std::floor((x - g.ox) / g.side), iy = std::floor((y - g.oy) / g.side);
  ix = ix >= 0 ? std::min(ix, last) : 0;  // NaN too becomes 0
  iy = iy >= 0 ? std::min(iy, last) : 0;
  uint64_t cell = static_cast<uint64_t>(ix) << 26 | static_cast<uint64_t>(iy);
  return outer | mix(tileof(cell)) << ownershift | cell;
}

// The owner of a cell, one of owners.
inline unsigned ownerof(uint64_t key) {
  return static_cast<unsigned>(key >> ownershift) & (owners - 1);
}

// --- a small window's forward images --------------------------------------

// The window's forward images under w -> w^2 - c, each in a box: boxes[j]
// holds the j-th image of the window, boxes[0] the window itself. The
// image of a rectangle is bounded by the image of its edge (the maximum
// principle, also where an image folds over the critical point 0), so
// the edge alone is carried forward: sampled, and bisected wherever two
// neighbouring samples' images lie apart, the box of the samples then
// widened by their widest gap. The images stop at the first that reaches
// a quarter of the disk's diameter, where the walk's cells are as fine as
// the window needs for the cost of a whole picture.
struct tube {
  std::vector<box> boxes;     // empty: the window is large, the walk draws it as it is
  bool nothing = false;       // an image lies outside the disk: no point of the set in the window
  std::vector<double> drift;  // what rounding from image j + 1 to j may move a point in the window
};

inline tube maketube(double cx, double cy, const view& v, double radius) {
  tube t;
  box w{std::min(v.xmin, v.xmin + v.dx), std::max(v.xmin, v.xmin + v.dx),
        std::min(v.ymin, v.ymin + v.dy), std::max(v.ymin, v.ymin + v.dy)};
  if (!(w.side() < radius / 2) || w.nearest() > radius) return t;
  // the edge, anticlockwise from the corner (x0, y0), as s from 0 to 4
  auto edge = [&](double s) -> point {
    double x = w.x0, y = w.y0, ex = w.x1 - w.x0, ey = w.y1 - w.y0;
    if (s < 1) return {x + s * ex, y};
    if (s < 2) return {w.x1, y + (s - 1) * ey};
    if (s < 3) return {w.x1 - (s - 2) * ex, w.y1};
    return {x, w.y1 - (s - 3) * ey};
  };
  auto forward = [&](point z, int levels) {
    for (int j = 0; j < levels; ++j) z = {z.x * z.x - z.y * z.y - cx, 2 * z.x * z.y - cy};
    return z;
  };
  std::vector<double> at;
  std::vector<point> image;
  for (int i = 0; i < 256; ++i) at.push_back(i / 64.0), image.push_back(edge(i / 64.0));
  t.boxes.push_back(w);
  for (int j = 1; j <= mostlevels; ++j) {
    // a deep window's images take seconds: a key or a gesture waiting
    // ends them, and the walk, which sees it too, visits nothing
    if (platform::kbhitafter(0)) {
      t.boxes.clear();
      t.nothing = true;
      return t;
    }
    for (point& z : image) z = forward(z, 1);
    box b;
    double gap = 0;
    for (int round = 0;; ++round) {
      b = {image[0].x, image[0].x, image[0].y, image[0].y};
      for (const point& z : image)
        b = {std::min(b.x0, z.x), std::max(b.x1, z.x), std::min(b.y0, z.y), std::max(b.y1, z.y)};
      double close = b.side() / 128;
      std::vector<double> moreat;
      std::vector<point> moreimage;
      gap = 0;
      size_t n = at.size();
      bool split = false;
      for (size_t i = 0; i < n; ++i) {
        moreat.push_back(at[i]);
        moreimage.push_back(image[i]);
        size_t k = (i + 1) % n;
        double d = std::hypot(image[k].x - image[i].x, image[k].y - image[i].y);
        if (d > close && n + moreat.size() < mostsamples) {
          double s = (at[i] + (k == 0 ? 4 : at[k])) / 2;
          moreat.push_back(s);
          moreimage.push_back(forward(edge(s), j));
          split = true;
        } else {
          gap = std::max(gap, d);
        }
      }
      at.swap(moreat);
      image.swap(moreimage);
      if (!split || !std::isfinite(b.side())) break;
    }
    double margin = gap + 1e-9 * b.side() + 64 * DBL_EPSILON * b.farthest();
    b = {b.x0 - margin, b.x1 + margin, b.y0 - margin, b.y1 + margin};
    t.boxes.push_back(b);
    if (!std::isfinite(b.side()) || b.nearest() > radius) {
      t.nothing = true;
      return t;
    }
    if (b.side() >= radius / 2) break;
  }
  // Rounding: the root of z + c taken from a point of boxes[j + 1] may be
  // off by u / 2|z| (u: a few units of rounding of |z + c|), by at most
  // sqrt(u) where boxes[j] holds the critical point 0; carried back into
  // the window that shrinks as the boxes do. Past half a pixel of the
  // window in all, doubles cannot draw it (toodeep).
  double unit = DBL_EPSILON / 2, c = std::hypot(cx, cy);
  for (size_t j = 0; j + 1 < t.boxes.size(); ++j) {
    double u = 4 * unit * (t.boxes[j + 1].farthest() + c);
    double d = t.boxes[j].nearest();
    double e = d > 0 ? std::min(u / (2 * d), platform::sqrt(u)) : platform::sqrt(u);
    t.drift.push_back(e * w.side() / t.boxes[j].side());
  }
  // images that never grow to the walk's size: where the orbit of the
  // window's centre contracts after its first step (which may fold), the
  // window lies in the basin of an attracting cycle, and the set has no
  // point in it; where it expands, its images only round to a point
  if (t.boxes.back().side() < radius / 2) {
    point z = forward({(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2}, 1);
    double grows = 0;  // log of the derivative along it
    for (size_t j = 1; j < t.boxes.size(); ++j, z = forward(z, 1))
      grows += std::log(2 * std::hypot(z.x, z.y));
    if (grows < 0) t.nothing = true;
  }
  return t;
}

// The view the walk's fine cells cover for a window seen through its k-th
// image b: cells sized as a pixel of the window is there, on the whole
// about sqrt(area b / area window) times the window's pixel, with a
// pixel's room around b, and no more pixels than four times the mode's.
inline view imageview(const view& v, const box& b) {
  double pixel = std::min(std::fabs(v.dx) / v.maxx, std::fabs(v.dy) / v.maxy);
  double area = std::fabs(v.dx * v.dy), width = b.x1 - b.x0, height = b.y1 - b.y0;
  double q = pixel * platform::sqrt(std::max(width * height, 1e-300) / area);
  double most = 4.0 * (v.maxx + 1.0) * (v.maxy + 1.0);
  q = std::max({q, width / 16000, height / 16000});
  if ((width / q + 3) * (height / q + 3) > most)
    q *= platform::sqrt((width / q + 3) * (height / q + 3) / most) * 1.01;
  auto nx = static_cast<int16_t>(std::ceil(width / q) + 2),
       ny = static_cast<int16_t>(std::ceil(height / q) + 2);
  return {b.x0 - q, b.y0 - q, q * nx, q * ny, nx, ny};
}

// --- owners --------------------------------------------------------------

// A child on its way to the owner of its cell.
struct record {
  double x, y;
  uint64_t key;
};

// A point of the k-th image of the window to be carried back: the pixel
// of the walk's view that holds it, and which of the pixel's squares.
struct carried {
  point z;
  uint32_t pixel, square;
};

// A point on its way back from the k-th image of the window into it.
struct pulledpoint {
  point z;
  int level;
};

// The cells and the frontier that one owner keeps. Only the thread that
// works for the owner touches them during a level.
struct alignas(64) ownerstate {  // a cache line of its own: owners work side by side
  std::vector<point> cur, next;  // this level's nodes and the next's, in order
  std::vector<carried> topull;   // the points kept inside the fine cells, to be carried back
  std::vector<std::unique_ptr<uint64_t[]>> pools;    // the fine cells' bits, block by block
  size_t blocks = 0;                                 // blocks handed out this stage
  std::vector<std::unique_ptr<uint64_t[]>> patches;  // a sparse block's patches of bits
  size_t patchcount = 0;                             // patches handed out this stage
  std::vector<std::unique_ptr<uint64_t[]>> spare;    // pools of stages before, for either
  std::unique_ptr<uint64_t[]> pool() {               // bits to be cleared as handed out
    if (spare.empty()) return std::make_unique_for_overwrite<uint64_t[]>(poolwords);
    std::unique_ptr<uint64_t[]> p = std::move(spare.back());
    spare.pop_back();
    return p;
  }
  std::vector<uint32_t> pixels;  // the pixel of each block
  std::vector<uint64_t> table;   // tiles outside the window, a key and its bits; 0 is empty
  size_t outsiders = 0;          // tiles in the table
  uint64_t lit = 0;              // pixels this owner lit this stage
  uint64_t bytes() const {
    return (pools.size() + patches.size() + spare.size()) * poolwords * 8 +
           (cur.capacity() + next.capacity()) * sizeof(point) + pixels.capacity() * 4 +
           table.capacity() * 8;
  }
  static constexpr size_t poolwords = 1 << 12;
};

static_assert(slabchunks <= crew::mostitems && owners <= crew::mostitems);

// A thread's share of carrying points back: its lanes' stacks of second
// roots, and the pixels it lit.
struct alignas(64) puller {
  std::vector<pulledpoint> pulled;
  uint64_t lit = 0;
};

// --- the walk ------------------------------------------------------------

// How a walk ended: complete, by a key, at the walk's own ceiling of
// memory, at its finest stage while that still added pixels, or where
// the machine would give no more memory.
enum ending { ended, keyed, limited, finest, starved };

// The walk's state for one run.
class walker {
 public:
  walker(double cx, double cy, const view& v, unsigned threads, int16_t column)
      : cx(cx), cy(cy), v(v), gv(v), team(threads), left(column) {
    radius = 0.5 + platform::sqrt(0.25 + std::hypot(cx, cy));
    images = maketube(cx, cy, v, radius);
    if (!images.boxes.empty() && !images.nothing) {
      levels = static_cast<int>(images.boxes.size()) - 1;
      gv = imageview(v, images.boxes.back());
      // a lane's stack holds at most one point for each image that holds
      // the critical point 0, where both roots may lie in one box; squares
      // may be known (below) where no image comes near it
      for (int j = 0; j < levels; ++j) {
        const box& b = images.boxes[static_cast<size_t>(j)];
        folds += b.holds(0, 0);
        nearcritical = nearcritical || !(b.nearest() > b.side() / 64);
      }
      findpassage();
      deep = toodeep();
      pullers = std::vector<puller>(team.size());
      for (puller& p : pullers) p.pulled.resize(lanes * (static_cast<size_t>(folds) + 1));
    }
    pixelcount = (static_cast<size_t>(gv.maxx) + 1) * (static_cast<size_t>(gv.maxy) + 1);
    index.reset(static_cast<uint32_t*>(std::calloc(pixelcount, sizeof(uint32_t))));
    if (!index) throw std::bad_alloc();  // as new does: memory ran out
    touched = std::vector<std::atomic<uint64_t>>(pixelcount / indexpage / 64 + 1);
    // knowing where the points of a square land pays through a long way
    // back, and holds where no image comes near the critical point, where
    // a point's neighbours may have a second way back that it has not
    knowing = levels > 0 && !deep && !nearcritical;
    if (knowing) {
      known.reset(static_cast<uint64_t*>(std::calloc(pixelcount * squarewords, sizeof(uint64_t))));
      wide.reset(static_cast<uint16_t*>(std::calloc(pixelcount, sizeof(uint16_t))));
      if (!known || !wide) throw std::bad_alloc();
      lit = std::vector<std::atomic<uint64_t>>(
          (static_cast<size_t>(v.maxx) + 1) * (static_cast<size_t>(v.maxy) + 1) / 64 + 1);
      double side = std::fabs(gv.dx) / gv.maxx / squares;                 // a square's side
      double x = v.maxx / std::fabs(v.dx), y = v.maxy / std::fabs(v.dy);  // pixels a unit
      spreadx = trust * std::sqrt(2.0) * side * x, spready = trust * std::sqrt(2.0) * side * y;
      roundx = 2 * trust * x, roundy = 2 * trust * y;
      disc = twenty * std::sqrt(2.0) * side;
    }
    records.reset(new record[slabchunks * 2 * chunk]);
    offsets.resize(slabchunks * (owners + 1));
    ceiling = std::min(memorybase + memoryperpixel * pixelcount, memorymost);
    for (unsigned s = 0; s < owners; ++s) ownerhomes[s] = s;
    budget = platform::passesbeforekey();
  }

  // Walks stage after stage, each finer than the last, until one adds no
  // pixel, the last is done, memory would pass its ceiling or a key ends it.
  ending walk() {
    if (!look(false, true)) return keyed;  // a key already waiting: not a node is visited
    if (images.nothing) return report(true) ? ended : keyed;
    bool first = true;
    uint64_t had = 1;  // the walk's memory before the last stage
    for (int fine : stages) {
      // past the whole set's finest stage, only a window seen through its
      // images, and only where the next stage, grown as the last grew,
      // fits well within the ceiling; for such a window the finest stage
      // of the whole set, too, only where it would not pass the ceiling
      // (it would be cut short there, after the time and memory of a
      // whole stage or more)
      uint64_t now = memory();
      auto grown = static_cast<double>(now) * now / static_cast<double>(had);
      if (fine > wholefinest && (levels == 0 || grown > ceiling - ceiling / 5.0)) break;
      if (fine == wholefinest && levels > 0 && grown > static_cast<double>(ceiling)) break;
      had = now;
      uint64_t before = newpixels;
      ending e = stage(fine);  // memory the machine would not give ends it starved
      if (e == keyed) return keyed;
      if (e != keyed && hungry.load()) e = starved;
      if (e != ended) return report(true) ? e : keyed;
      if (budget != UINT64_MAX && visited.load() >= budget) return report(true) ? ended : keyed;
      // a stage twice as fine that adds no pixel ends the walk; through the
      // window's images one that adds fewer than one in settled does
      uint64_t added = newpixels - before;
      settles = !first && (added <= slack || added * settled < before);
      if (!first && (added == 0 || (levels > 0 && settles))) return report(true) ? ended : keyed;
      first = false;
    }
    // the finest stage done: complete when it settled
    return report(true) ? (settles ? ended : finest) : keyed;
  }

  // The window lies where doubles cannot carry the points back into its
  // pixels.
  bool beyond() const { return deep && !images.nothing; }

 private:
  struct free_ {
    void operator()(void* p) const { std::free(p); }
  };
  struct piece {
    unsigned owner;
    size_t begin, end;
    uint64_t first;  // the global number of the piece's first node in its level
  };

  // Tells the keyboard how many nodes have been visited and asks it for a
  // key; false when one is waiting. Until the walk is over (final), it
  // never reaches the scripted key's count, so that the key stops the walk
  // only where it has done exactly that many nodes.
  bool look(bool final, bool now = false) {
    uint64_t n = visited.load(std::memory_order_relaxed);
    // the real look about every chunk's worth of nodes, or every 64 asks
    if (!final && !now && n - reported < chunk && ++asks % 64 != 0) return true;
    if (!final && budget != UINT64_MAX) n = std::min(n, budget - 1);
    if (n < reported) n = reported;
    uint64_t more = n - reported;
    reported = n;
    if (platform::kbhitafter(more)) {
      keyhit = true;
      return false;
    }
    return true;
  }
  bool report(bool final) { return keyhit ? false : look(final); }

  void reset(int fine) {
    g = makegrid(gv, cx, cy, fine, levels > 0);
    // fine is a power of 2 from 16. A block is a pixel's bits, or, past
    // sparsefrom cells a side where the last stage's pixels would take more
    // than a quarter of the ceiling so, its directory of patches, 32 x 32
    // fine cells each: slower to reach, but only as large as the set's cells
    finebits = 0;
    while ((1 << finebits) < fine) ++finebits;
    uint64_t had = 0;
    for (const ownerstate& o : state) had += o.blocks;
    sparse = fine > sparsefrom && had * static_cast<uint64_t>(fine) * fine / 8 > ceiling / 4;
    words = sparse ? static_cast<size_t>(fine / patchside) * (fine / patchside) / 2
                   : static_cast<size_t>(fine) * fine / 64;
    perpoolshift = 0;
    while ((words << (perpoolshift + 1)) <= ownerstate::poolwords) ++perpoolshift;
    for (ownerstate& o : state) {
      for (uint32_t p : o.pixels) index.get()[p] = 0;
      o.pixels.clear();
      o.blocks = 0;
      o.patchcount = 0;
      for (auto* from : {&o.pools, &o.patches}) {  // blocks and patches share the pools
        for (auto& p : *from) o.spare.push_back(std::move(p));
        from->clear();
      }
      std::fill(o.table.begin(), o.table.end(), 0);
      o.outsiders = 0;
      o.cur.clear();
      o.next.clear();
    }
  }

  // Takes the cell of key for its owner; false when a point had it already.
  bool take(ownerstate& o, uint64_t key) {
    if (key & outer) {
      if ((o.outsiders + 1) * 4 > o.table.size()) grow(o);
      uint64_t tile = (key & ~((1ull << 52) - 1)) | tileof(key), bit = tilebit(key);
      size_t mask = o.table.size() / 2 - 1;
      for (size_t i = (tile * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
        uint64_t* entry = &o.table[2 * i];
        if (entry[0] == tile) {
          if (entry[1] & bit) return false;
          entry[1] |= bit;
          return true;
        }
        if (entry[0] == 0) {
          entry[0] = tile, entry[1] = bit;
          ++o.outsiders;
          return true;
        }
      }
    }
    auto pixel = static_cast<uint32_t>(key >> subbits & pixelmask);
    uint64_t* block;
    if (uint32_t at = blockat(pixel); at == 0) {
      if (o.blocks >> perpoolshift == o.pools.size()) o.pools.push_back(o.pool());
      block = blockof(o, o.blocks);
      std::memset(block, 0, words * 8);
      o.pixels.push_back(pixel);  // first: where it cannot be had, nothing has changed
      index.get()[pixel] = static_cast<uint32_t>(++o.blocks);
      size_t page = pixel / indexpage;
      uint64_t bit = 1ull << (page & 63);
      if (!(touched[page >> 6].fetch_or(bit, std::memory_order_relaxed) & bit)) {
        pages.fetch_add(1, std::memory_order_relaxed);
        if (knowing) firsttouch(page);
      }
      if (levels == 0 && platform::sharedputpixel(left + static_cast<int>(pixel % g.across),
                                                  static_cast<int>(pixel / g.across), 1))
        ++o.lit;
    } else {
      block = blockof(o, at - 1);
    }
    uint32_t sub = static_cast<uint32_t>(key & ((1u << subbits) - 1));
    if (sparse) block = patchof(o, block, sub);
    uint64_t bit = 1ull << (sub & 63);
    uint64_t& word = block[(sub >> 6) & (sparse ? patchwords - 1 : words - 1)];
    if (word & bit) return false;
    word |= bit;
    return true;
  }

  // A pixel's block, counted from 1; 0: none yet. A page of the index
  // that no block has touched holds none, and is not read: memory that
  // calloc gave is first mapped to a page of zeros where it is read, and
  // a write after that must replace the page on every core that may have
  // seen it, which, with every thread at work, costs more than the walk.
  // A page's first touch is a write, and so, where squares may be known,
  // is that of the squares of its pixels (firsttouch): they are read only
  // for pixels that have a block.
  uint32_t blockat(uint32_t pixel) const {
    size_t page = pixel / indexpage;
    if (!(touched[page >> 6].load(std::memory_order_relaxed) >> (page & 63) & 1)) return 0;
    return index.get()[pixel];
  }
  void firsttouch(size_t page) {
    size_t from = page * indexpage, to = std::min(from + indexpage, pixelcount);
    auto write = [](auto* first, size_t n) {  // every page of memory the n entries meet
      using T = std::remove_reference_t<decltype(*first)>;
      for (size_t i = 0; i < n; i += 4096 / sizeof(T))
        std::atomic_ref<T>(first[i]).fetch_or(0, std::memory_order_relaxed);
      std::atomic_ref<T>(first[n - 1]).fetch_or(0, std::memory_order_relaxed);
    };
    write(known.get() + from * squarewords, (to - from) * squarewords);
    write(wide.get() + from, to - from);
  }

  // The place of a fine cell of a sparse block: the patch of sub, made
  // where the pixel has none yet, and sub's place within the patch, as
  // sub's low bits give it (its row within the patch times the patch's
  // width, and its column).
  uint64_t* patchof(ownerstate& o, uint64_t* block, uint32_t& sub) {
    uint32_t& at = reinterpret_cast<uint32_t*>(block)[slotof(sub)];
    sub = withinpatch(sub);
    if (at == 0) {
      constexpr size_t perpool = ownerstate::poolwords / patchwords;
      if (o.patchcount / perpool == o.patches.size()) o.patches.push_back(o.pool());
      uint64_t* patch =
          o.patches[o.patchcount / perpool].get() + o.patchcount % perpool * patchwords;
      std::memset(patch, 0, patchwords * 8);
      at = static_cast<uint32_t>(++o.patchcount);
      return patch;
    }
    return patchat(o, at);
  }
  // A sparse block's slot in its directory for the fine cell sub, and the
  // cell's place within the patch; the patch numbered at, from 1.
  uint32_t slotof(uint32_t sub) const {
    uint32_t fx = sub & ((1u << finebits) - 1), fy = sub >> finebits;
    return (fy / patchside) << (finebits - patchbits) | fx / patchside;
  }
  uint32_t withinpatch(uint32_t sub) const {
    uint32_t fx = sub & ((1u << finebits) - 1), fy = sub >> finebits;
    return (fy % patchside) * patchside + fx % patchside;
  }
  static uint64_t* patchat(const ownerstate& o, uint32_t at) {
    constexpr size_t perpool = ownerstate::poolwords / patchwords;
    return o.patches[(at - 1) / perpool].get() + (at - 1) % perpool * patchwords;
  }

  uint64_t* blockof(const ownerstate& o, size_t b) const {
    return o.pools[b >> perpoolshift].get() + (b & ((size_t{1} << perpoolshift) - 1)) * words;
  }

  static void grow(ownerstate& o) {
    std::vector<uint64_t> old(std::max<size_t>(o.table.size() * 2, 1024), 0);
    old.swap(o.table);
    size_t mask = o.table.size() / 2 - 1;
    for (size_t j = 0; j < old.size(); j += 2) {
      if (old[j] == 0) continue;
      size_t i = (old[j] * 0x9E3779B97F4A7C15ull) >> 20 & mask;
      while (o.table[2 * i] != 0) i = (i + 1) & mask;
      o.table[2 * i] = old[j], o.table[2 * i + 1] = old[j + 1];
    }
  }

  // The children of one piece's nodes, below the level's limit, sorted by
  // owner into the slab's place for the piece.
  void children(const piece& p, size_t slot, uint64_t limit) {
    record out[2 * chunk];
    size_t n = 0;
    uint32_t count[owners] = {};
    const std::vector<point>& nodes = state[p.owner].cur;
    uint64_t child = 2 * p.first;
    const double qx = cx, qy = cy;
    for (size_t i = p.begin; i < p.end && child < limit; ++i, child += 2) {
      point r = stablesqrt(nodes[i].x + qx, nodes[i].y + qy);
      uint64_t k = cellof(g, r.x, r.y);
      out[n++] = {r.x, r.y, k};
      ++count[ownerof(k)];
      if (child + 1 >= limit) break;
      k = cellof(g, -r.x, -r.y);
      out[n++] = {-r.x, -r.y, k};
      ++count[ownerof(k)];
    }
    uint32_t* off = &offsets[slot * (owners + 1)];
    off[0] = 0;
    for (unsigned s = 0; s < owners; ++s) off[s + 1] = off[s] + count[s];
    record* place = &records[slot * 2 * chunk];
    uint32_t at[owners];
    std::memcpy(at, off, sizeof at);
    for (size_t i = 0; i < n; ++i) place[at[ownerof(out[i].key)]++] = out[i];
    visited.fetch_add(n, std::memory_order_relaxed);
  }

  // The owner's share of the slab's children, in their order: each takes
  // its cell or is dropped. They are gathered first, so that the pixel and
  // the bit are fetched ahead across the slab's pieces, however small.
  void winners(unsigned owner, size_t slots) {
    record in[2 * chunk];
    size_t n = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
      const uint32_t* off = &offsets[slot * (owners + 1)];
      const record* r = &records[slot * 2 * chunk];
      for (uint32_t i = off[owner], end = off[owner + 1]; i < end; ++i) {
        if (n == 2 * chunk) takeall(in, n), n = 0;
        in[n++] = r[i];
      }
    }
    takeall(in, n);
  }

  // A level on one thread: the children in the level's order, each taking
  // its cell at once, which keeps the same children as the owners taking
  // theirs in that order. Between slices of it, it looks for a key: false
  // when one is waiting.
  bool single(uint64_t limit) {
    record* out = records.get();
    size_t n = 0;
    uint64_t child = 0;
    const double qx = cx, qy = cy;
    for (unsigned s = 0; s < owners && child < limit; ++s)
      for (const point& z : state[s].cur) {
        if (child >= limit) break;
        if (n + 2 > 2 * chunk) {
          takeall(out, n);
          visited.fetch_add(n, std::memory_order_relaxed);
          n = 0;
          if (!pullall(false) || !look(false)) return false;
        }
        point r = stablesqrt(z.x + qx, z.y + qy);
        out[n++] = {r.x, r.y, cellof(g, r.x, r.y)};
        if (++child >= limit) break;
        out[n++] = {-r.x, -r.y, cellof(g, -r.x, -r.y)};
        ++child;
      }
    takeall(out, n);
    visited.fetch_add(n, std::memory_order_relaxed);
    return pullall(false);
  }

  // Children in order, each taking its cell or dropped. Two loads a
  // child, the pixel's block and then its bit (three where blocks are
  // sparse: the block's directory, the patch and the bit): the pixel is
  // fetched 16 children ahead, the bit 8 ahead (a directory is a line of
  // the cache, small enough beside the patches to be there already).
  // A kept point inside the fine cells waits in its owner's share to be
  // carried back (pullall), unless its square is known.
  void takeall(const record* r, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i + 16 < n && !(r[i + 16].key & outer))
        __builtin_prefetch(index.get() + (r[i + 16].key >> subbits & pixelmask));
      if (i + 8 < n && !(r[i + 8].key & outer)) {
        uint64_t k = r[i + 8].key;
        if (uint32_t at = blockat(static_cast<uint32_t>(k >> subbits & pixelmask))) {
          const ownerstate& o = state[ownerof(k)];
          auto sub = static_cast<uint32_t>(k & ((1u << subbits) - 1));
          const uint64_t* block = blockof(o, at - 1);
          if (!sparse)
            __builtin_prefetch(block + (sub >> 6));
          else if (uint32_t p = reinterpret_cast<const uint32_t*>(block)[slotof(sub)])
            __builtin_prefetch(patchat(o, p) + (withinpatch(sub) >> 6));
        }
      }
      ownerstate& o = state[ownerof(r[i].key)];
      try {
        if (!take(o, r[i].key)) continue;
        o.next.push_back({r[i].x, r[i].y});
      } catch (const std::bad_alloc&) {  // the machine gives no more: the stage ends short
        hungry.store(true, std::memory_order_relaxed);
        continue;
      }
      if (levels == 0 || (r[i].key & outer)) continue;
      auto pixel = static_cast<uint32_t>(r[i].key >> subbits & pixelmask);
      uint32_t square = nosquare;
      if (knowing) {
        square = squareof(r[i].key);
        if (wideknown(pixel, square) || squareknown(pixel, square)) continue;  // lands lit
      }
      try {
        o.topull.push_back({{r[i].x, r[i].y}, pixel, square});
      } catch (const std::bad_alloc&) {
        hungry.store(true, std::memory_order_relaxed);
      }
    }
  }

  // The points that the owners kept inside the fine cells, waiting to be
  // carried back: all the owners' in turn, handed out a few at a time to
  // whichever thread's lanes are free, so that every thread carries back
  // until none is left (a thread the machine has not run takes none). The
  // caller's thread looks for a key as it takes more, and once one is
  // waiting no thread takes more: the points each has taken, a few at
  // most, are carried back.
  struct pool {
    static constexpr size_t few = 8;  // points taken at once
    const size_t* starts;             // where each owner's points begin among all
    const ownerstate* state;
    size_t n;
    std::atomic<size_t> at{0};
    std::atomic<bool> stopped{false};
    // The next points, from next to end, all of one owner's, out of the
    // batch last taken (from to end among all); false when none is left or
    // a key is waiting. Only the caller's thread passes a walker to look.
    struct batch {
      size_t from = 0, end = 0;
    };
    bool take(batch& mine, const carried*& next, const carried*& end, walker* looking) {
      if (mine.from == mine.end) {
        if (looking && !looking->look(false)) stopped.store(true, std::memory_order_relaxed);
        if (stopped.load(std::memory_order_relaxed)) return false;
        size_t from = at.fetch_add(few, std::memory_order_relaxed);
        if (from >= n) return false;
        mine = {from, std::min(from + few, n)};
      }
      auto s =
          static_cast<unsigned>(std::upper_bound(starts, starts + owners, mine.from) - starts) - 1;
      size_t to = std::min(mine.end, starts[s + 1]);
      next = state[s].topull.data() + (mine.from - starts[s]);
      end = next + (to - mine.from);
      mine.from = to;
      return true;
    }
  };

  // Carries points of the k-th image of the window back k levels: of the
  // two roots at each level, each that lies in the box of the level before,
  // down to the window, where the point is plotted by plotpoint's mapping.
  // Only near the critical point do both roots lie in one box. A point's
  // way back is a chain of square roots, each waiting for the last, so
  // lanes of them go side by side, a level back for all of them at once
  // (step: eight or four lanes at a time where the machine can), each lane
  // with a stack of its own for the second roots (depth first: at most
  // one more item a level that folds).
  // Where knowing, a point that lands so far inside lit pixels that every
  // point of its square lands in one of them makes the square known.
  void pullback(puller& o, pool& in, bool caller) {
    const auto per = static_cast<size_t>(folds) + 1;
    pulledpoint* stack = o.pulled.data();
    size_t depth[lanes] = {};
    lanework w;
    const carried* from[lanes];
    const carried *next = nullptr, *end = nullptr;  // the points taken from the pool, not yet begun
    pool::batch mine;
    auto refill = [&](int i) {
      from[i] = nullptr;
      if (depth[i] > 0) {
        const pulledpoint& it = stack[static_cast<size_t>(i) * per + --depth[i]];
        w.zx[i] = it.z.x, w.zy[i] = it.z.y, w.level[i] = it.level;
        return true;
      }
      if (next == end && !in.take(mine, next, end, caller ? this : nullptr)) return false;
      from[i] = next++;
      w.zx[i] = from[i]->z.x, w.zy[i] = from[i]->z.y, w.level[i] = levels;
      w.grown[i] = 1, w.rounding[i] = 0, w.bend[i] = disc;
      return true;
    };
    if (passing) w.mark = way.top;
    lanebits live = 0, landing = 0;  // a bit a lane: at work, and come back
    // lane i where its point now is: past the passage from its top, and
    // told when in the window; false where the point has no way back
    auto arrived = [&](int i) {
      if (w.level[i] == w.mark && !pass(w, i, from[i])) return false;
      if (w.level[i] == 0) landing |= lanebits{1} << i;
      return true;
    };
    auto onward = [&](int i) {  // lane i takes the next point, or rests
      while (refill(i))
        if (arrived(i)) return;
      live &= ~(lanebits{1} << i);
    };
    for (int i = 0; i < lanes; ++i) live |= lanebits{1} << i, onward(i);
    const box* boxes = images.boxes.data();
    while (live != 0) {
      // the points that have come back land, and their lanes take the next
      for (lanebits b = landing & live; b != 0; b &= b - 1) {
        int i = std::countr_zero(b);
        do {
          landing &= ~(lanebits{1} << i);
          land(o, {w.zx[i], w.zy[i]}, from[i], w.grown[i], w.rounding[i]);
          onward(i);
        } while ((landing & live) >> i & 1);
      }
      if (live == 0) break;
      turns t = step(w, boxes, cx, cy);
      landing = t.landed;
      // a disc that came too close to -c: the way back may bend across
      // the square; a point with two ways back leaves the second on the
      // lane's stack, and lands in two pixels; a point with none is done
      for (lanebits b = t.lost & live; b != 0; b &= b - 1) from[std::countr_zero(b)] = nullptr;
      for (lanebits b = t.both & live; b != 0; b &= b - 1) {
        int i = std::countr_zero(b);
        stack[static_cast<size_t>(i) * per + depth[i]++] = {{-w.rx[i], -w.ry[i]}, w.level[i]};
        from[i] = nullptr;
      }
      // lanes at the top of the passage past a fixed point go to its bottom
      for (lanebits b = t.marked & live & ~t.none; b != 0; b &= b - 1)
        if (int i = std::countr_zero(b); !arrived(i)) onward(i);
      for (lanebits b = t.none & live; b != 0; b &= b - 1) {
        int i = std::countr_zero(b);
        landing &= ~(lanebits{1} << i);
        onward(i);
      }
    }
  }

  // The passage past a fixed point that is hardly repelling: where the
  // window's images from one to another lie so close to it that they
  // hardly grow, its points are carried from the last of them to the
  // first in one step. Taken where it passes at least this many, which
  // only a multiplier within about a tenth of 1 in modulus gives at
  // any zoom; elsewhere the images grow fast enough that a point's way
  // back is short.
  static constexpr int shortestpassage = 256;
  void findpassage() {
    int longest = 0;
    for (point p : {fixedpoint(cx, cy, 1), fixedpoint(cx, cy, -1)}) {
      passage a;
      if (!makepassage(p, cx, cy, a)) continue;
      auto within = [&](const box& b, double d) {
        double x = std::max(std::fabs(b.x0 - p.x), std::fabs(b.x1 - p.x));
        double y = std::max(std::fabs(b.y0 - p.y), std::fabs(b.y1 - p.y));
        return std::hypot(x, y) <= d * (1 - 1e-9);  // within p + off's reach, as carry takes it
      };
      const std::vector<box>& b = images.boxes;
      int bottom = 0;
      while (bottom <= levels && !within(b[static_cast<size_t>(bottom)], a.reach / 20)) ++bottom;
      int top = bottom;
      while (top < levels && within(b[static_cast<size_t>(top) + 1], a.reach / 4)) ++top;
      // the first such run, the longest of the two fixed points'
      if (top - bottom >= shortestpassage && top - bottom > longest && span(a, top, bottom))
        way = a, passing = true, longest = top - bottom;
    }
  }

  // Whether doubles cannot carry points back into the window's pixels:
  // what rounding may move a point on its way back, summed over the
  // levels, comes to more than half a window pixel. Where the images reach
  // the walk's size and points pass a fixed point, the passage's own
  // bound, once, stands for the levels it passes.
  bool toodeep() const {
    const std::vector<double>& drift = images.drift;
    double half = std::min(std::fabs(v.dx) / v.maxx, std::fabs(v.dy) / v.maxy) / 2;
    if (std::accumulate(drift.begin(), drift.end(), 0.0) <= half) return false;
    if (!passing || !(images.boxes.back().side() >= radius / 2)) return true;
    double off = 0;
    for (size_t j = 0; j < drift.size(); ++j)
      if (j < static_cast<size_t>(way.bottom) || j >= static_cast<size_t>(way.top)) off += drift[j];
    off += mosterror(way) * images.boxes[0].side() /
           images.boxes[static_cast<size_t>(way.bottom)].side();
    return !(off <= half);
  }

  // A lane at the passage's top taken to its bottom, with what it carries
  // for its square: the disc about it goes to one that holds the disc's
  // image (carrieddisc), and a disc that reaches half way to the edge of
  // the reach gives up its square. False where the point cannot come into
  // the window that way.
  bool pass(lanework& w, int i, const carried*& from) const {
    passage::landing l;
    if (!carry(way, {w.zx[i], w.zy[i]}, l)) return false;
    if (from) {
      double disc = carrieddisc(way, l, w.bend[i]);
      if (disc >= 0) {
        constexpr double less = 1 - 1e-9;  // a little less, for the sums' own error
        w.bend[i] = disc;
        w.grown[i] = w.grown[i] / l.derivative * less;
        w.rounding[i] += l.error * w.grown[i];
      } else {
        from = nullptr;
      }
    }
    w.zx[i] = l.z.x, w.zy[i] = l.z.y, w.level[i] = way.bottom;
    return true;
  }

  // A point carried back into the window: plotted by plotpoint's mapping,
  // and, where it set out alone, its square known when every point of the
  // square lands in a lit pixel.
  void land(puller& o, point z, const carried* from, double grown, double rounding) {
    double l = (v.maxx * (z.x - v.xmin)) / v.dx;
    double m = v.maxy - (v.maxy * (z.y - v.ymin)) / v.dy;
    if (l >= 1 && l < v.maxx && m >= 1 && m < v.maxy) {
      if (platform::sharedputpixel(left + static_cast<int>(l), static_cast<int>(m), 1)) ++o.lit;
      if (knowing) light(static_cast<int>(l), static_cast<int>(m));
    }
    if (from && from->square != nosquare) {
      // every point of the square lands within this of this one, in the
      // window's pixels: the square's diagonal over the way forward's
      // derivative, with room for its change across the square, and what
      // rounding may have moved either
      double dl = (spreadx + roundx * rounding) / grown, dm = (spready + roundy * rounding) / grown;
      if (dl < 1 && dm < 1 && alllit(l - dl, l + dl, m - dm, m + dm)) {
        knowsquare(from->pixel, from->square);
        // and the wide square that holds it, twice as far
        double wl = (2 * spreadx + roundx * rounding) / grown;
        double wm = (2 * spready + roundy * rounding) / grown;
        if (wl < 1 && wm < 1 && alllit(l - wl, l + wl, m - wm, m + wm))
          knowwide(from->pixel, from->square);
      }
    }
  }

  // Known squares. A pixel of the walk's view is squares x squares
  // squares. One is known once a point of it, carried back, lands so far
  // inside lit pixels that every point of the set in the square lands in
  // one of them: the way back is one smooth map across the square (no
  // image comes near the critical point, so that no point has a second
  // way back, and the point's way back keeps a disc twenty of the square's
  // diagonals wide away from -c, so that its derivative, which the point
  // carries, changes across the square by less than the room given for
  // it), and rounding may move either point by no more than the point
  // carries as a bound of it. A wide square is 2 x 2 squares, known the
  // same way, twice as far. A point of a known square is
  // taken as a node but not carried back, in this stage and every stage
  // after it. Which points a thread finds known depends on what the others
  // have lit so far, but a pixel once lit stays lit, so that the pixels
  // lit are the same: only the work is less.
  static constexpr int squares = 8;
  static constexpr uint32_t nosquare = UINT32_MAX;  // a point whose square cannot be known
  static constexpr size_t squarewords = (squares * squares + 63) / 64;
  static_assert(squares % 2 == 0 && (squares / 2) * (squares / 2) <= 16);  // wide squares
  static constexpr double trust = 1.25;  // room for the change of the derivative across a square
  static constexpr double twenty = 20;   // squares' diagonals that keep away from -c
  uint32_t squareof(uint64_t key) const {
    auto sub = static_cast<uint32_t>(key & ((1u << subbits) - 1));
    int shift = finebits - std::countr_zero(static_cast<unsigned>(squares));
    uint32_t fx = (sub & ((1u << finebits) - 1)) >> shift, fy = (sub >> finebits) >> shift;
    return fy * squares + fx;
  }
  bool squareknown(uint32_t pixel, uint32_t square) const {
    std::atomic_ref<uint64_t> word(known.get()[pixel * squarewords + square / 64]);
    return word.load(std::memory_order_relaxed) >> (square & 63) & 1;
  }
  void knowsquare(uint32_t pixel, uint32_t square) {
    mark(std::atomic_ref<uint64_t>(known.get()[pixel * squarewords + square / 64]),
         uint64_t{1} << (square & 63));
  }
  // Sets a bit that other threads read and set too; read first, as most
  // are set already and a write would take the line from the others.
  template <class A, class T>
  static void mark(A&& shared, T bit) {  // an atomic or an atomic_ref
    if (!(shared.load(std::memory_order_relaxed) & bit))
      shared.fetch_or(bit, std::memory_order_relaxed);
  }

  // A wide square: 2 x 2 squares, a pixel's 16 in 16 bits.
  static uint32_t wideof(uint32_t square) {
    return (square / squares / 2) * (squares / 2) + square % squares / 2;
  }
  bool wideknown(uint32_t pixel, uint32_t square) const {
    std::atomic_ref<uint16_t> word(wide.get()[pixel]);
    return word.load(std::memory_order_relaxed) >> wideof(square) & 1;
  }
  void knowwide(uint32_t pixel, uint32_t square) {
    mark(std::atomic_ref<uint16_t>(wide.get()[pixel]), static_cast<uint16_t>(1u << wideof(square)));
  }

  // The window's pixels that the walk has lit, a bit each.
  size_t windowpixel(int x, int y) const {
    return static_cast<size_t>(y) * (static_cast<size_t>(v.maxx) + 1) + static_cast<size_t>(x);
  }
  void light(int x, int y) {
    size_t p = windowpixel(x, y);
    mark(lit[p / 64], uint64_t{1} << (p & 63));
  }
  // Whether every pixel of the window that meets the rectangle is lit; the
  // window's edge, which is never drawn, counts as lit.
  bool alllit(double l0, double l1, double m0, double m1) const {
    auto clip = [](double t, int most) {
      return static_cast<int>(std::clamp(std::floor(t), 0.0, static_cast<double>(most)));
    };
    int x0 = clip(l0, v.maxx), x1 = clip(l1, v.maxx), y0 = clip(m0, v.maxy), y1 = clip(m1, v.maxy);
    for (int y = std::max(y0, 1); y <= std::min(y1, v.maxy - 1); ++y)
      for (int x = std::max(x0, 1); x <= std::min(x1, v.maxx - 1); ++x) {
        size_t p = windowpixel(x, y);
        if (!(lit[p / 64].load(std::memory_order_relaxed) >> (p & 63) & 1)) return false;
      }
    return true;
  }

  // Carries back the points that the owners kept inside the fine cells: on
  // every thread once there are lanes x spreadfrom of them, each worker's
  // lanes taking them from the pool as they come free. A point's way back
  // is long, and the owners' shares are uneven. The points waiting are not
  // in the walk's memory: how many wait depends on the crew, and the memory
  // on the tree alone. The pixels lit are the same however they are shared
  // out. False when a key ended it.
  static constexpr size_t spreadfrom = 16;
  bool pullall(bool now) {
    if (levels == 0) return true;
    size_t n = 0, starts[owners + 1];
    for (unsigned s = 0; s < owners; ++s) starts[s] = n, n += state[s].topull.size();
    starts[owners] = n;
    // enough points that every thread's lanes stay full through a long way
    // back: the kept points wait across levels until then, or until the
    // stage ends; through a short one they go sooner, so that the picture
    // grows as the walk goes
    size_t enough =
        team.size() * lanes * spreadfrom * 4 * static_cast<size_t>(std::min(levels, 1024)) / 1024;
    if (n == 0 || (!now && n < std::max<size_t>(enough, 1))) return true;
    pool points{starts, state, n};
    // a worker for every thread: a thread that comes to the job after the
    // pool is empty takes a worker and carries back nothing, so that the
    // caller's thread, which looks for a key, has one while any point is
    // left. A key scripted after a count of nodes is for the walk to take:
    // the points its nodes kept are all carried back, on any number of cores.
    size_t workers = n < lanes * spreadfrom ? 1 : team.size();
    bool looks = budget == UINT64_MAX;
    auto work = [&](size_t i, unsigned thread) {
      pullback(pullers[i], points, looks && thread == 0);
    };
    auto go = [&] {  // the caller's look before it takes a worker
      if (!looks || look(false)) return true;
      points.stopped.store(true, std::memory_order_relaxed);
      return false;
    };
    bool whole = workers == 1 ? (work(0, 0), true) : team.run(workers, work, go);
    for (ownerstate& o : state) o.topull.clear();
    return whole && !points.stopped.load(std::memory_order_relaxed);
  }

  // The pixels lit by the owners and the pullers, counted into newpixels.
  void gather() {
    for (ownerstate& o : state) newpixels += o.lit, o.lit = 0;
    for (puller& p : pullers) newpixels += p.lit, p.lit = 0;
  }

  // The bytes the walk holds: of the pixels' index, and of the known
  // squares, only the pages that blocks have touched (calloc gives the rest
  // as they are needed), so that the figure depends on the tree alone,
  // never on which thread came first.
  uint64_t memory() const {
    uint64_t perpixel = 4 + (knowing ? squarewords * 8 + 2 : 0);
    uint64_t b = slabchunks * 2 * chunk * sizeof(record) + pages.load() * indexpage * perpixel +
                 lit.size() * 8;
    for (const ownerstate& o : state) b += o.bytes();
    // the lanes' stacks of second roots, counted as one for each owner
    // whatever the crew, so that the figure does not depend on it
    if (levels > 0)
      b += uint64_t{owners} * lanes * (static_cast<uint64_t>(folds) + 1) * sizeof(pulledpoint);
    return b;
  }

  // A stage, every point it kept carried back when it ends but by a key.
  ending stage(int fine) {
    ending e;
    try {
      e = walkstage(fine);
    } catch (const std::bad_alloc&) {
      e = starved;
    }
    if (e != keyed && !pullall(true)) e = keyed;
    gather();
    return e;
  }
  ending walkstage(int fine) {
    reset(fine);
    if (budget != UINT64_MAX && visited.load() >= budget) return ended;
    point b = beta(cx, cy);  // the root, a node too
    uint64_t k = cellof(g, b.x, b.y);
    ownerstate& first = state[ownerof(k)];
    take(first, k);
    first.cur.push_back(b);
    visited.fetch_add(1, std::memory_order_relaxed);
    gather();
    std::vector<piece> pieces;
    for (;;) {
      uint64_t nodes = 0;
      for (const ownerstate& o : state) nodes += o.cur.size();
      if (nodes == 0) return ended;
      uint64_t limit = UINT64_MAX;
      if (budget != UINT64_MAX) limit = budget - visited.load();  // children of this level
      pieces.clear();
      if (nodes < alone || team.size() == 1) {
        if (!look(false) || !single(limit)) return keyed;
      } else {
        // pieces small enough that a level of a few thousand nodes is still
        // shared out over every thread
        size_t size = 64;
        while (size < chunk && size * 64 < nodes) size *= 2;
        uint64_t first = 0;
        for (unsigned s = 0; s < owners; ++s)
          for (size_t at = 0; at < state[s].cur.size(); at += size) {
            size_t end = std::min(state[s].cur.size(), at + size);
            pieces.push_back({s, at, end, first});
            first += end - at;
          }
      }
      auto go = [this] { return look(false); };
      for (size_t s0 = 0; s0 < pieces.size(); s0 += slabchunks) {
        size_t slots = std::min(slabchunks, pieces.size() - s0);
        auto kids = [&, s0](size_t i, unsigned) { children(pieces[s0 + i], i, limit); };
        for (size_t i = 0; i < slots; ++i) homes[i] = pieces[s0 + i].owner;
        if (!team.run(slots, kids, go, homes)) return keyed;
        auto win = [&, slots](size_t s, unsigned) { winners(static_cast<unsigned>(s), slots); };
        if (!team.run(owners, win, go, ownerhomes) || !pullall(false)) return keyed;
      }
      for (ownerstate& o : state) {
        o.cur.swap(o.next);
        o.next.clear();
      }
      gather();
      if (limit != UINT64_MAX && visited.load() >= budget) return ended;
      if (hungry.load(std::memory_order_relaxed)) return starved;
      if (memory() > ceiling) return limited;
    }
  }

  ownerstate state[owners];
  std::vector<puller> pullers;  // one for every thread of the crew
  double cx, cy;
  size_t words = 4, perpoolshift = 0;    // a block's words, and log2 of the blocks in a pool
  static constexpr int sparsefrom = 64;  // finer than this many cells a side: sparse
  static constexpr int patchbits = 5;    // log2 of a patch side
  static constexpr uint32_t patchside = 1u << patchbits;            // fine cells a patch side
  static constexpr size_t patchwords = patchside * patchside / 64;  // its bits' words
  size_t pixelcount = 0;
  std::unique_ptr<uint32_t[], free_> index;  // a pixel's block, counted from 1; 0: none yet
  std::unique_ptr<record[]> records;
  static constexpr size_t indexpage = 1024;    // index entries a page of memory
  std::vector<std::atomic<uint64_t>> touched;  // a bit a page of the index that a block touched
  std::atomic<uint64_t> pages{0};              // and how many
  std::atomic<uint64_t> visited{0};
  uint64_t reported = 0, budget = UINT64_MAX, ceiling = 0, newpixels = 0;
  std::vector<uint32_t> offsets;
  uint32_t homes[slabchunks] = {}, ownerhomes[owners] = {};  // the owners of a job's items
  view v, gv;  // the window, and what the fine cells cover: the window or its k-th image
  tube images;
  int levels = 0;  // k: the image the walk draws, 0 for the window itself
  int folds = 0;   // of the images before the k-th, those that hold the critical point
  passage way;     // past a fixed point that is hardly repelling, where passing
  bool passing = false;
  bool deep = false;          // too deep for doubles
  bool nearcritical = false;  // one of them comes within 1/64 of its size of it
  int finebits = 4;           // log2 of fine
  double radius = 0;
  const stepfn step = wideststep();          // every lane a level back
  std::unique_ptr<uint64_t[], free_> known;  // the view's pixels' known squares
  std::unique_ptr<uint16_t[], free_> wide;   // and known wide squares
  std::vector<std::atomic<uint64_t>> lit;    // a bit a pixel of the window: lit
  double spreadx = 0, spready = 0;  // a square's diagonal with room, in the window's pixels a unit
  double roundx = 0, roundy = 0;    // the room for rounding, on either of two points, the same
  double disc = 0;                  // the disc that keeps away from -c
  crew team;
  grid g;
  unsigned asks = 0;
  std::atomic<bool> hungry{false};  // a cell or a node could not be had
  bool knowing = false;             // squares may be known
  bool sparse = false;              // blocks are directories of patches
  bool keyhit = false;
  bool settles = false;  // the last stage added fewer pixels than one in settled
  int16_t left = 0;      // the screen's column of the window's column 0
};

}  // namespace
}  // namespace tree

// --- the drawing ---------------------------------------------------------

bool treewalk(double cx, double cy, const view& v, int left) {
  platform::threadlimits();
  tree::ending e = tree::keyed;
  bool beyond = false;
  try {
    tree::walker w(cx, cy, v, platform::cores(), static_cast<int16_t>(left));
    e = w.walk();
    beyond = w.beyond();
  } catch (const std::bad_alloc&) {
    e = tree::starved;  // not even the walk's first tables: nothing drawn, and the run goes on
  }
  if (e == tree::keyed) return false;
  platform::drawingcomplete(e == tree::starved ? platform::endmemory
                            : beyond           ? platform::enddoubles
                            : e == tree::ended ? platform::endcomplete
                                               : platform::endceiling);
  return true;
}
