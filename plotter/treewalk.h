// The tree walk: every preimage of the repelling fixed point, level by
// level on every core, each kept only when it lands in a cell of a fine
// grid that no point has reached before.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "plotter/plotpoint.h"

namespace tree {

// --- what the walk's cost depends on -------------------------------------

constexpr int stages[] = {16, 32, 64, 128};  // cells a pixel side inside the window
constexpr int outside = 4;                   // a cell outside the window is this many cells a side
constexpr unsigned shards = 64;      // owners of cells: fixed, so that no order depends on cores
constexpr size_t chunk = 512;        // nodes a thread takes at once
constexpr size_t slabchunks = 256;   // chunks whose children are sorted out together
constexpr size_t alone = 2 * chunk;  // a level of fewer nodes runs on one thread
constexpr uint64_t memorybase = 48ull << 20;  // the ceiling of cells and frontier, in bytes:
constexpr uint64_t memoryperpixel = 24;       // this much, and this much a pixel of the mode,
constexpr uint64_t memorymost = 1ull << 30;   // but never more than this

// --- the square root and the root ----------------------------------------

struct point {
  double x, y;
};

// The principal square root of a + ib without cancellation: the part that
// adds |a| to the modulus comes first, and the other is b divided by
// twice it. The random walk keeps its own formula, in which a close to
// -|z + c| cancels.
inline point stablesqrt(double a, double b) {
  double big = std::max(std::fabs(a), std::fabs(b));
  double r = big > 1e150 || big < 1e-150 ? std::hypot(a, b) : platform::sqrt(a * a + b * b);
  if (a >= 0) {
    double t = platform::sqrt((r + a) / 2);
    return {t, t == 0 ? 0.0 : b / (2 * t)};
  }
  double t = platform::sqrt((r - a) / 2);
  return {std::fabs(b) / (2 * t), std::copysign(t, b)};
}

// The repelling fixed point of w -> w^2 - c, (1 + sqrt(1 + 4c)) / 2: a
// point of the Julia set, its own preimage and that of its negative.
inline point beta(double cx, double cy) {
  point s = stablesqrt(1 + 4 * cx, 4 * cy);
  return {(1 + s.x) / 2, s.y / 2};
}

// --- cells ---------------------------------------------------------------

// A cell: inside the window, the pixel (as plotpoint maps the point) and
// which of its fine cells; outside it, a square of a coarser grid over the
// disk that holds the set. Bit 63 tells the two apart, and bits 56 to 61
// hold the cell's owner (ownerof).
constexpr uint64_t outer = 1ull << 63;
constexpr int subbits = 14;  // 128 x 128 fine cells a pixel at most
constexpr int ownershift = 56;
constexpr uint64_t pixelmask = (1ull << 28) - 1;  // 16384 x 16384 pixels at most

inline uint64_t mix(uint64_t h) {
  return (h * 0x9E3779B97F4A7C15ull) >> 58;
}

struct grid {
  view v;
  uint32_t across = 0;              // pixels a row: maxx + 1
  int fine = 16;                    // cells a pixel side
  double ox = 0, oy = 0, side = 1;  // outside: the grid's corner and its cell side
};

inline grid makegrid(const view& v, double cx, double cy, int fine) {
  grid g{v, static_cast<uint32_t>(v.maxx) + 1, fine};
  double radius = 0.5 + platform::sqrt(0.25 + std::hypot(cx, cy));  // the set lies within
  double pixel = std::min(std::fabs(v.dx) / v.maxx, std::fabs(v.dy) / v.maxy);
  // no more than 256 x fine cells across the disk, however small the window
  g.side = std::max(outside * pixel / fine, 2 * radius / (256.0 * fine));
  g.ox = g.oy = -radius * 1.0001;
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
  double ix = std::floor((x - g.ox) / g.side), iy = std::floor((y - g.oy) / g.side);
  ix = ix >= 0 ? std::min(ix, last) : 0;  // NaN too becomes 0
  iy = iy >= 0 ? std::min(iy, last) : 0;
  uint64_t cell = static_cast<uint64_t>(ix) << 26 | static_cast<uint64_t>(iy);
  return outer | mix(cell) << ownershift | cell;
}

// The owner of a cell, one of shards.
inline unsigned ownerof(uint64_t key) {
  return static_cast<unsigned>(key >> ownershift) & (shards - 1);
}

// --- owners --------------------------------------------------------------

// A child on its way to the owner of its cell.
struct record {
  double x, y;
  uint64_t key;
};

// The cells and the frontier that one owner keeps. Only the thread that
// works for the owner touches them during a level.
struct alignas(64) owner {       // a cache line of its own: owners work side by side
  std::vector<point> cur, next;  // this level's nodes and the next's, in order
  std::vector<std::unique_ptr<uint64_t[]>> pools;  // the fine cells' bits, block by block
  size_t blocks = 0;                               // blocks handed out this stage
  std::vector<uint32_t> pixels;                    // the pixel of each block
  std::vector<uint64_t> table;                     // cells outside the window; 0 is empty
  size_t outsiders = 0;
  uint64_t lit = 0;  // pixels this owner lit this stage
  uint64_t bytes() const {
    return pools.size() * poolwords * 8 + (cur.capacity() + next.capacity()) * sizeof(point) +
           pixels.capacity() * 4 + table.capacity() * 8;
  }
  static constexpr size_t poolwords = 1 << 12;
};

// --- the crew of threads -------------------------------------------------

// Threads beside the caller's that share out numbered items of a job. A
// job is over when its items are done, not when every thread has come to
// it: a thread that the machine has not run for a while (it is shared)
// holds up only the items it took, and one that wakes late finds its job
// gone and takes nothing.
class crew {
 public:
  explicit crew(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) team.emplace_back([this, i] { serve(i); });
  }
  ~crew() {
    quit.store(true, std::memory_order_relaxed);
    generation.fetch_add(2, std::memory_order_release);
    generation.notify_all();
    for (std::thread& t : team) t.join();
  }
  crew(const crew&) = delete;
  crew& operator=(const crew&) = delete;

  unsigned size() const { return static_cast<unsigned>(team.size()) + 1; }

  // Runs job(item, thread) for every item below items, thread 0 being the
  // caller's; between its items the caller asks look() whether to go on,
  // and once it says no, no more items are begun. Returns whether every
  // item ran.
  // An item's home (when homes is not null) names the thread that takes
  // it first: the one with the same number modulo the crew's size, so that
  // an owner's cells stay in one core's cache; any thread takes what is
  // left once its own are done.
  template <class J, class L>
  bool run(size_t items, J&& job, L&& look, const uint32_t* homes = nullptr) {
    if (team.empty()) {
      for (size_t i = 0; i < items; ++i) {
        if (!look()) return false;
        job(i, 0u);
      }
      return true;
    }
    using F = std::remove_reference_t<J>;
    // the job's fields are written between an odd and the next even
    // generation, so that a thread reading them sees one job's whole
    uint32_t g = generation.load(std::memory_order_relaxed) + 2;
    generation.store(g - 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    task.store([](void* j, size_t i, unsigned t) { (*static_cast<F*>(j))(i, t); },
               std::memory_order_relaxed);
    context.store(const_cast<void*>(static_cast<const void*>(&job)), std::memory_order_relaxed);
    count.store(items, std::memory_order_relaxed);
    homed.store(homes != nullptr, std::memory_order_relaxed);
    if (homes)  // at most mostitems
      for (size_t i = 0; i < items; ++i) home[i].store(homes[i], std::memory_order_relaxed);
    ticket.store(static_cast<uint64_t>(g) << 32, std::memory_order_relaxed);
    done.store(0, std::memory_order_relaxed);
    generation.store(g, std::memory_order_release);
    generation.notify_all();
    jobview me{g, items, homes != nullptr};
    bool all = true;
    cursor at;
    for (;;) {
      if (!look()) {
        all = false;
        break;
      }
      size_t i = next(0, me, at);
      if (i >= items) break;
      job(i, 0u);
      done.fetch_add(1, std::memory_order_release);
    }
    // the last item done wakes the caller; items cut short by a key are
    // waited for without sleeping
    size_t begun = all ? items : close(me);
    for (int spin = 0;; ++spin) {
      size_t d = done.load(std::memory_order_acquire);
      if (d == begun) break;
      if (spin < spins) continue;
      if (all)
        done.wait(d, std::memory_order_acquire);
      else
        std::this_thread::yield();
    }
    return all;
  }

 private:
  static constexpr int spins = 20000;  // looks before a waiting thread sleeps: tens of us
  struct jobview {
    uint32_t g;
    size_t count;
    bool homed;
  };
  struct cursor {
    size_t at = 0;
    bool own = true;  // still looking among the thread's own items
  };

  void serve(unsigned self) {
    uint32_t seen = 0;
    for (;;) {
      uint32_t g = generation.load(std::memory_order_acquire);
      for (int spin = 0; (g == seen || g & 1) && spin < spins; ++spin)
        g = generation.load(std::memory_order_acquire);
      if (g == seen || g & 1) {
        generation.wait(g, std::memory_order_acquire);
        continue;
      }
      if (quit.load(std::memory_order_relaxed)) return;
      auto t = task.load(std::memory_order_relaxed);
      void* c = context.load(std::memory_order_relaxed);
      jobview j{g, count.load(std::memory_order_relaxed), homed.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      if (generation.load(std::memory_order_relaxed) != g) continue;  // a newer job came
      seen = g;
      cursor at;
      for (;;) {
        size_t i = next(self, j, at);
        if (i >= j.count) break;
        t(c, i, self);
        if (done.fetch_add(1, std::memory_order_release) + 1 == j.count) done.notify_one();
      }
    }
  }

  // The next item of job j for thread self, or j.count when none is left.
  // A thread whose job is over takes nothing: the ticket then names
  // another generation, and every item was claimed by its own.
  size_t next(unsigned self, const jobview& j, cursor& c) {
    if (!j.homed) {
      uint64_t t = ticket.load(std::memory_order_relaxed);
      for (;;) {
        if (t >> 32 != j.g || (t & 0xFFFFFFFFu) >= j.count) return j.count;
        if (ticket.compare_exchange_weak(t, t + 1, std::memory_order_relaxed))
          return t & 0xFFFFFFFFu;
      }
    }
    unsigned n = size();
    for (; c.own && c.at < j.count; ++c.at)
      if (home[c.at].load(std::memory_order_relaxed) % n == self && claim(c.at, j.g)) return c.at++;
    if (c.own) c.own = false, c.at = 0;
    for (; c.at < j.count; ++c.at)
      if (claim(c.at, j.g)) return c.at++;
    return j.count;
  }

  // Claims item i for generation g; false when it was claimed for g, or
  // for a later one.
  bool claim(size_t i, uint32_t g) {
    uint32_t was = claimed[i].load(std::memory_order_relaxed);
    while (static_cast<int32_t>(g - was) > 0)
      if (claimed[i].compare_exchange_weak(was, g, std::memory_order_relaxed)) return true;
    return false;
  }

  // Lets no more items of job j begin; returns how many had begun.
  size_t close(const jobview& j) {
    if (!j.homed) {
      uint64_t t = ticket.exchange(static_cast<uint64_t>(j.g) << 32 | 0xFFFFFFFFu,
                                   std::memory_order_relaxed);
      return std::min<size_t>(t & 0xFFFFFFFFu, j.count);
    }
    size_t begun = 0;
    for (size_t i = 0; i < j.count; ++i) begun += !claim(i, j.g);
    return begun;
  }

 public:
  static constexpr size_t mostitems = 256;  // items a job may have when they have homes

 private:
  std::atomic<uint32_t> home[mostitems] = {};
  std::atomic<uint32_t> claimed[mostitems] = {};  // the generation that took each item
  std::vector<std::thread> team;
  std::atomic<uint32_t> generation{0};  // even: a job's fields are whole
  std::atomic<uint64_t> ticket{0};      // without homes: the generation, and the next item
  std::atomic<size_t> done{0};
  std::atomic<bool> quit{false}, homed{false};
  std::atomic<void (*)(void*, size_t, unsigned)> task{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<size_t> count{0};
};

static_assert(slabchunks <= crew::mostitems && shards <= crew::mostitems);

// --- the walk ------------------------------------------------------------

// How a walk ended.
enum ending { ended, keyed, limited };

// The walk's state for one run.
class walker {
 public:
  walker(double cx, double cy, const view& v, unsigned threads)
      : cx(cx), cy(cy), v(v), team(threads) {
    pixelcount = (static_cast<size_t>(v.maxx) + 1) * (static_cast<size_t>(v.maxy) + 1);
    index.reset(static_cast<uint32_t*>(std::calloc(pixelcount, sizeof(uint32_t))));
    if (!index) throw std::bad_alloc();  // as new does: memory ran out
    touched = std::vector<std::atomic<uint64_t>>(pixelcount / indexpage / 64 + 1);
    records.reset(new record[slabchunks * 2 * chunk]);
    offsets.resize(slabchunks * (shards + 1));
    ceiling = std::min(memorybase + memoryperpixel * pixelcount, memorymost);
    for (unsigned s = 0; s < shards; ++s) shardhomes[s] = s;
    budget = platform::passesbeforekey();
  }

  // Walks stage after stage, each finer than the last, until one adds no
  // pixel, the last is done, memory would pass its ceiling or a key ends it.
  ending walk() {
    if (!look(false, true)) return keyed;  // a key already waiting: not a node is visited
    bool first = true;
    for (int fine : stages) {
      uint64_t before = newpixels;
      ending e = stage(fine);
      if (e == keyed) return keyed;
      if (e == limited) return report(true) ? limited : keyed;
      if (budget != UINT64_MAX && visited.load() >= budget) return report(true) ? ended : keyed;
      if (!first && newpixels == before) break;
      first = false;
    }
    return report(true) ? ended : keyed;
  }

 private:
  struct free_ {
    void operator()(void* p) const { std::free(p); }
  };
  struct piece {
    unsigned shard;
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
    g = makegrid(v, cx, cy, fine);
    words = static_cast<size_t>(fine) * fine / 64;  // fine is a power of 2 from 8
    perpoolshift = 0;
    while ((words << (perpoolshift + 1)) <= owner::poolwords) ++perpoolshift;
    for (owner& o : owners) {
      for (uint32_t p : o.pixels) index.get()[p] = 0;
      o.pixels.clear();
      o.blocks = 0;
      std::fill(o.table.begin(), o.table.end(), 0);
      o.outsiders = 0;
      o.cur.clear();
      o.next.clear();
    }
  }

  // Takes the cell of key for its owner; false when a point had it already.
  bool take(owner& o, uint64_t key) {
    if (key & outer) {
      if ((o.outsiders + 1) * 2 > o.table.size()) grow(o);
      size_t mask = o.table.size() - 1;
      for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
        if (o.table[i] == key) return false;
        if (o.table[i] == 0) {
          o.table[i] = key;
          ++o.outsiders;
          return true;
        }
      }
    }
    auto pixel = static_cast<uint32_t>(key >> subbits & pixelmask);
    uint32_t& at = index.get()[pixel];
    uint64_t* block;
    if (at == 0) {
      if (o.blocks >> perpoolshift == o.pools.size())
        o.pools.emplace_back(new uint64_t[owner::poolwords]);
      block = blockof(o, o.blocks);
      std::memset(block, 0, words * 8);
      at = static_cast<uint32_t>(++o.blocks);
      o.pixels.push_back(pixel);
      size_t page = pixel / indexpage;
      uint64_t bit = 1ull << (page & 63);
      if (!(touched[page >> 6].fetch_or(bit, std::memory_order_relaxed) & bit))
        pages.fetch_add(1, std::memory_order_relaxed);
      if (platform::sharedputpixel(static_cast<int>(pixel % g.across),
                                   static_cast<int>(pixel / g.across), 1))
        ++o.lit;
    } else {
      block = blockof(o, at - 1);
    }
    uint32_t sub = static_cast<uint32_t>(key & ((1u << subbits) - 1));
    uint64_t bit = 1ull << (sub & 63);
    uint64_t& word = block[sub >> 6];
    if (word & bit) return false;
    word |= bit;
    return true;
  }

  uint64_t* blockof(const owner& o, size_t b) const {
    return o.pools[b >> perpoolshift].get() + (b & ((size_t{1} << perpoolshift) - 1)) * words;
  }

  static void grow(owner& o) {
    std::vector<uint64_t> old(std::max<size_t>(o.table.size() * 2, 1024), 0);
    old.swap(o.table);
    o.outsiders = 0;
    size_t mask = o.table.size() - 1;
    for (uint64_t key : old) {
      if (key == 0) continue;
      size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
      while (o.table[i] != 0) i = (i + 1) & mask;
      o.table[i] = key;
      ++o.outsiders;
    }
  }

  // The children of one piece's nodes, below the level's limit, sorted by
  // owner into the slab's place for the piece.
  void children(const piece& p, size_t slot, uint64_t limit) {
    record out[2 * chunk];
    size_t n = 0;
    uint32_t count[shards] = {};
    const std::vector<point>& nodes = owners[p.shard].cur;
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
    uint32_t* off = &offsets[slot * (shards + 1)];
    off[0] = 0;
    for (unsigned s = 0; s < shards; ++s) off[s + 1] = off[s] + count[s];
    record* place = &records[slot * 2 * chunk];
    uint32_t at[shards];
    std::memcpy(at, off, sizeof at);
    for (size_t i = 0; i < n; ++i) place[at[ownerof(out[i].key)]++] = out[i];
    visited.fetch_add(n, std::memory_order_relaxed);
  }

  // The owner's share of the slab's children, in their order: each takes
  // its cell or is dropped. They are gathered first, so that the pixel and
  // the bit are fetched ahead across the slab's pieces, however small.
  void winners(unsigned shard, size_t slots) {
    record in[2 * chunk];
    size_t n = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
      const uint32_t* off = &offsets[slot * (shards + 1)];
      const record* r = &records[slot * 2 * chunk];
      for (uint32_t i = off[shard], end = off[shard + 1]; i < end; ++i) {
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
    for (unsigned s = 0; s < shards && child < limit; ++s)
      for (const point& z : owners[s].cur) {
        if (child >= limit) break;
        if (n + 2 > 2 * chunk) {
          takeall(out, n);
          visited.fetch_add(n, std::memory_order_relaxed);
          n = 0;
          if (!look(false)) return false;
        }
        point r = stablesqrt(z.x + qx, z.y + qy);
        out[n++] = {r.x, r.y, cellof(g, r.x, r.y)};
        if (++child >= limit) break;
        out[n++] = {-r.x, -r.y, cellof(g, -r.x, -r.y)};
        ++child;
      }
    takeall(out, n);
    visited.fetch_add(n, std::memory_order_relaxed);
    return true;
  }

  // Children in order, each taking its cell or dropped. Two loads a
  // child, the pixel's block and then its bit: the pixel is fetched 16
  // children ahead, the bit 8 ahead.
  void takeall(const record* r, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i + 16 < n && !(r[i + 16].key & outer))
        __builtin_prefetch(index.get() + (r[i + 16].key >> subbits & pixelmask));
      if (i + 8 < n && !(r[i + 8].key & outer)) {
        uint64_t k = r[i + 8].key;
        if (uint32_t at = index.get()[k >> subbits & pixelmask])
          __builtin_prefetch(blockof(owners[ownerof(k)], at - 1) +
                             ((k & ((1u << subbits) - 1)) >> 6));
      }
      owner& o = owners[ownerof(r[i].key)];
      if (take(o, r[i].key)) o.next.push_back({r[i].x, r[i].y});
    }
  }

  // The bytes the walk holds: of the pixels' index only the pages that
  // blocks have touched (calloc gives the rest as they are needed).
  uint64_t memory() const {
    uint64_t b = slabchunks * 2 * chunk * sizeof(record) + pages.load() * indexpage * 4;
    for (const owner& o : owners) b += o.bytes();
    return b;
  }

  ending stage(int fine) {
    reset(fine);
    if (budget != UINT64_MAX && visited.load() >= budget) return ended;
    point b = beta(cx, cy);  // the root, a node too
    uint64_t k = cellof(g, b.x, b.y);
    owner& home = owners[ownerof(k)];
    take(home, k);
    home.cur.push_back(b);
    visited.fetch_add(1, std::memory_order_relaxed);
    for (owner& o : owners) newpixels += o.lit, o.lit = 0;
    std::vector<piece> pieces;
    for (;;) {
      uint64_t nodes = 0;
      for (const owner& o : owners) nodes += o.cur.size();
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
        for (unsigned s = 0; s < shards; ++s)
          for (size_t at = 0; at < owners[s].cur.size(); at += size) {
            size_t end = std::min(owners[s].cur.size(), at + size);
            pieces.push_back({s, at, end, first});
            first += end - at;
          }
      }
      auto go = [this] { return look(false); };
      for (size_t s0 = 0; s0 < pieces.size(); s0 += slabchunks) {
        size_t slots = std::min(slabchunks, pieces.size() - s0);
        auto kids = [&, s0](size_t i, unsigned) { children(pieces[s0 + i], i, limit); };
        for (size_t i = 0; i < slots; ++i) homes[i] = pieces[s0 + i].shard;
        if (!team.run(slots, kids, go, homes)) return keyed;
        auto win = [&, slots](size_t s, unsigned) { winners(static_cast<unsigned>(s), slots); };
        if (!team.run(shards, win, go, shardhomes)) return keyed;
      }
      for (owner& o : owners) {
        o.cur.swap(o.next);
        o.next.clear();
        newpixels += o.lit;
        o.lit = 0;
      }
      if (limit != UINT64_MAX && visited.load() >= budget) return ended;
      if (memory() > ceiling) return limited;
    }
  }

  owner owners[shards];
  double cx, cy;
  size_t words = 4, perpoolshift = 0;  // a block's words, and log2 of the blocks in a pool
  size_t pixelcount = 0;
  std::unique_ptr<uint32_t[], free_> index;  // a pixel's block, counted from 1; 0: none yet
  std::unique_ptr<record[]> records;
  static constexpr size_t indexpage = 1024;    // index entries a page of memory
  std::vector<std::atomic<uint64_t>> touched;  // a bit a page of the index that a block touched
  std::atomic<uint64_t> pages{0};              // and how many
  std::atomic<uint64_t> visited{0};
  uint64_t reported = 0, budget = UINT64_MAX, ceiling = 0, newpixels = 0;
  std::vector<uint32_t> offsets;
  uint32_t homes[slabchunks] = {}, shardhomes[shards] = {};  // the owners of a job's items
  view v;
  crew team;
  grid g;
  unsigned asks = 0;
  bool keyhit = false;
};

}  // namespace tree

// --- the drawing ---------------------------------------------------------

// Draws the Julia set of w -> w^2 - c by walking the whole tree of
// preimages on every core the process may use, until the picture is
// complete or a key is waiting. When it is complete, the devices are told
// so; the key is then still to be read with getch.
inline void treewalk(double cx, double cy, const view& v) {
  tree::walker w(cx, cy, v, platform::cores());
  tree::ending e = w.walk();
  if (e != tree::keyed) platform::drawingcomplete(e == tree::limited);
}
