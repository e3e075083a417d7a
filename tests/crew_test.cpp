// The tree walk's crew of threads: every item of a job runs once, and only
// while its run lasts.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "plotter/crew.h"

namespace {

struct tally {
  std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(tree::crew::mostitems);
  void clear() {
    for (std::atomic<int>& r : runs) r.store(0);
  }
  int at(size_t i) const { return runs[i].load(); }
};

// A short wait in some items, so that threads take items in every order
// and some come to a job only after it is over.
void work(size_t item) {
  if (item % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(20));
}

TEST(crew, RunsEveryItemOnceBeforeTheRunReturns) {
  uint32_t homes[tree::crew::mostitems];
  for (uint32_t i = 0; i < tree::crew::mostitems; ++i) homes[i] = i * 5 % 64;
  const struct {
    unsigned threads;
    bool homed;
  } rows[] = {{1, false}, {4, false}, {4, true}, {16, false}, {16, true}};
  for (const auto& row : rows) {
    tree::crew team(row.threads);
    tally t;
    // job after job of different sizes, fewer items than threads too: a
    // thread late for one job must take nothing of the next
    for (size_t job = 0; job < 600; ++job) {
      size_t items = job * 37 % tree::crew::mostitems + (job % 5 == 0 ? 0 : 1);
      t.clear();
      bool all = team.run(
          items,
          [&](size_t i, unsigned thread) {
            EXPECT_LT(thread, team.size());
            work(i);
            t.runs[i].fetch_add(1);
          },
          [] { return true; }, row.homed ? homes : nullptr);
      ASSERT_TRUE(all);
      for (size_t i = 0; i < tree::crew::mostitems; ++i)
        ASSERT_EQ(t.at(i), i < items ? 1 : 0)
            << row.threads << " threads, job " << job << ", item " << i << " of " << items;
    }
  }
}

TEST(crew, AStopBeginsNoMoreItemsAndWaitsForThoseBegun) {
  uint32_t homes[tree::crew::mostitems] = {};
  for (bool homed : {false, true}) {
    tree::crew team(8);
    tally t;
    for (int stopafter : {0, 1, 5}) {
      t.clear();
      // the other threads' items last until the stop, so that the stop
      // comes with items left whatever the machine runs first
      std::atomic<bool> stopped{false};
      std::atomic<int> finished{0};
      int asks = 0;
      bool all = team.run(
          tree::crew::mostitems,
          [&](size_t i, unsigned thread) {
            while (thread != 0 && !stopped.load()) std::this_thread::yield();
            t.runs[i].fetch_add(1);
            finished.fetch_add(1);
          },
          [&] {
            if (asks++ < stopafter) return true;
            stopped.store(true);
            return false;
          },
          homed ? homes : nullptr);
      EXPECT_FALSE(all) << stopafter;
      // every item begun has ended, and nothing begins after the run has
      // returned
      int done = finished.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(finished.load(), done) << stopafter;
      for (size_t i = 0; i < tree::crew::mostitems; ++i) ASSERT_LE(t.at(i), 1);
    }
    // and the next job still runs whole
    t.clear();
    EXPECT_TRUE(team.run(
        100, [&](size_t i, unsigned) { t.runs[i].fetch_add(1); }, [] { return true; },
        homed ? homes : nullptr));
    for (size_t i = 0; i < tree::crew::mostitems; ++i) ASSERT_EQ(t.at(i), i < 100 ? 1 : 0);
  }
}

}  // namespace
