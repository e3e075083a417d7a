// The tree walk's crew of threads: the caller's and those beside it, which
// share out the numbered items of one job after another.
//
// How they meet. A job is published under a generation, a counter that
// only grows (by 2 a job, wrapping at 2^32; generations are compared by
// their signed difference, so the wrap changes nothing): odd while the
// caller writes the job's fields, even once they are whole, so that a
// thread that reads them between two even loads of the same generation has
// one job's whole. An item is claimed before it runs, by exactly one
// thread: without homes by the ticket (the generation in its high half,
// the next item in its low), with homes by writing the job's generation
// into the item's slot, each thread first among the items whose home is
// its own number modulo the crew's size, then among any left. A job is
// over when its items are done, not when every thread has come to it: a
// thread the machine has not run for a while holds up only the items it
// claimed, and one that wakes late finds the ticket or the slots naming a
// newer generation and claims nothing. A stop (the caller's look saying
// no) closes the job: no item begins after it, and run returns once every
// item begun has ended, so the caller may change what the job read.
// A thread that the machine will not make is left out: the crew is then
// smaller, down to the caller alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <type_traits>
#include <vector>

namespace tree {

class crew {
 public:
  explicit crew(unsigned threads) {
    try {
      team.reserve(threads);
      for (unsigned i = 1; i < threads; ++i) team.emplace_back([this, i] { serve(i); });
    } catch (const std::exception&) {
      // no more threads (or no room to keep one): the crew works with those it has
    }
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
    for (int spin = 0;; spin = std::min(spin + 1, spins + yields)) {
      size_t d = done.load(std::memory_order_acquire);
      if (d == begun) break;
      if (spin < spins) continue;
      if (spin < spins + yields) {
        std::this_thread::yield();
        continue;
      }
      if (all)
        done.wait(d, std::memory_order_acquire);
      else
        std::this_thread::yield();
    }
    return all;
  }

 private:
  // A waiting thread looks this many times (some microseconds), then
  // yields between looks this many times (about a millisecond on a machine
  // with nothing else to run, where waking from sleep would cost more than
  // the walk's level takes; at once to any other work) before it sleeps.
  static constexpr int spins = 20000;
  static constexpr int yields = 2000;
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
      for (int spin = 0; (g == seen || g & 1) && spin < spins + yields; ++spin) {
        if (spin >= spins) std::this_thread::yield();
        g = generation.load(std::memory_order_acquire);
      }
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

}  // namespace tree
