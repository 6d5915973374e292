// The thread group: every job runs exactly once, on its own thread or, when that thread could not
// start, on the calling one, and none before the group is let go; a group never let go sends its
// threads away unused.
#include "base/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

#include "support/failures.h"

// With the thread starts failing from the first, the second or a later one on (or none failing),
// start() counts exactly the threads that started, each runs its job once, the caller runs the
// jobs left without a thread, and no job runs before run(). A group left without run() runs no
// job and joins its threads as it goes (else the program would end in std::terminate).
TEST(ThreadGroup, EveryJobRunsOnceOnItsThreadOrTheCallers) {
  constexpr std::size_t N = 5;
  struct Case {
    std::int64_t fail_from;  // the first start to fail; -1: none
    std::size_t started;
    bool run;
  };
  const Case cases[] = {{-1, N, true}, {0, 0, true}, {1, 1, true}, {3, 3, true}, {-1, N, false}, {2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "starts failing from " << c.fail_from << (c.run ? ", run" : ", not run"));
    std::atomic<int> runs[N] = {};
    std::atomic<bool> let_go{false};
    std::atomic<int> early{0};
    int own = 0;
    {
      ThreadGroup group;
      test_support::arm_thread_start_failure(c.fail_from);
      const std::size_t started = group.start(N, [&](std::size_t i) {
        if (!let_go) ++early;
        ++runs[i];
      });
      test_support::disarm_thread_start_failure();
      EXPECT_EQ(started, c.started);
      let_go = true;
      if (c.run) {
        group.run([&] {
          ++own;
          for (std::size_t i = started; i < N; ++i) ++runs[i];
        });
      }
    }
    EXPECT_EQ(own, c.run ? 1 : 0);
    EXPECT_EQ(early, 0);
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(runs[i], c.run ? 1 : 0) << "job " << i;
  }
}

// A start that fails for want of memory (a job that cannot be copied for the next thread) reaches
// the caller only once every thread started before it has been sent away and joined: none of their
// copies of the job lives on. Each copy lingers a little as its thread ends, so that a group that
// let the failure out before the joins would still hold some.
TEST(ThreadGroup, AFailedStartReachesTheCallerAfterEveryThreadIsJoined) {
  static std::atomic<int> live{0};
  static std::atomic<int> copies{0};
  static int fail_at = 0;
  struct Job {
    Job() { ++live; }
    Job(const Job&) {
      if (++copies == fail_at) throw std::bad_alloc();
      ++live;
    }
    Job& operator=(const Job&) = delete;
    ~Job() {
      if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --live;
    }
    void operator()(std::size_t) const {}
    std::thread::id caller = std::this_thread::get_id();
  };
  int failures = 0;
  for (fail_at = 1; fail_at <= 12; ++fail_at) {
    SCOPED_TRACE(::testing::Message() << "copy " << fail_at << " fails");
    copies = 0;
    {
      const Job job;
      ThreadGroup group;
      try {
        (void)group.start(4, job);
      } catch (const std::bad_alloc&) {
        ++failures;
        EXPECT_EQ(live, 1);  // the caller's own job only
        continue;
      }
      group.run([] {});
    }
    EXPECT_EQ(live, 0);
  }
  EXPECT_GE(failures, 4);  // a failure before each of the four threads, at least
}
