// The tests' count of the threads that nobody awaits (support/failures.cpp): it waits for every
// detached thread, however it was detached, and for no other; it holds while threads are joined
// beside threads started detached, the ids of the joined ones taken at once by the next; a child
// forked while threads start and end can start its own; and under ThreadSanitizer it gives no order
// between threads but the one from a detached thread's end to the wait that sees it ended.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/child_process.h"
#include "support/failures.h"

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZUVO_TESTS_SANITIZED 1
#endif

namespace {

using namespace std::chrono_literals;

// The threads nobody awaits are waited for, however they were detached (by std::thread, by their
// attributes, by themselves), and a joinable one is not: the test's own threads never hold up a
// change of the environment. Whatever a detached thread did before it ended is seen afterwards.
TEST(DetachedThreads, AreWaitedForUntilTheyEnd) {
  struct Work {
    std::atomic<bool> go{false}, detached{false};
    int written = 0;  // plain, so that ThreadSanitizer checks the order the wait gives
    void operator()() {
      while (!go.load()) std::this_thread::sleep_for(1ms);
      written = 1;
    }
  };
  const auto by_attributes = [](void* p) -> void* {
    (*static_cast<Work*>(p))();
    return nullptr;
  };
  const auto by_itself = [](void* p) -> void* {
    auto& w = *static_cast<Work*>(p);
    pthread_detach(pthread_self());
    w.detached = true;
    w();
    return nullptr;
  };
  for (const std::string_view how : {"std::thread", "attributes", "itself"}) {
    SCOPED_TRACE(how);
    Work w;
    if (how == "std::thread") {
      std::thread([&w] { w(); }).detach();
    } else {
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      if (how == "attributes") pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      pthread_t t{};
      ASSERT_EQ(pthread_create(&t, &attr, how == "attributes" ? +by_attributes : +by_itself, &w), 0);
      pthread_attr_destroy(&attr);
      if (how == "itself")
        while (!w.detached) std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(test_support::detached_threads_ended(20ms));
    w.go = true;
    ASSERT_TRUE(test_support::detached_threads_ended(std::chrono::seconds(60)));
    EXPECT_EQ(w.written, 1);
  }
  Work w;
  std::thread joinable([&w] { w(); });
  EXPECT_TRUE(test_support::detached_threads_ended(0ms));
  w.go = true;
  joinable.join();
}

// One thread starts and joins threads while another starts detached ones. A joined thread's id is
// free the moment the join returns, and the next thread started often takes it: the entry the join
// forgets must be the joined thread's own, never the new thread's, or that thread ends on a freed
// entry and the count never comes back to zero.
TEST(DetachedThreads, AJoinForgetsOnlyTheJoinedThread) {
  // Of each kind: with a wrong entry forgotten, the sanitizers report it in every run, a plain build
  // crashes or never sees the count at zero now and then.
  constexpr int THREADS = 1000;
  std::thread joining([] {
    for (int i = 0; i < THREADS; ++i) std::thread([] {}).join();
  });
  std::thread detaching([] {
    for (int i = 0; i < THREADS; ++i) std::thread([] {}).detach();
  });
  joining.join();
  detaching.join();
  EXPECT_TRUE(test_support::detached_threads_ended(std::chrono::seconds(60)));
}

#ifndef ZUVO_TESTS_SANITIZED
// Children forked while another thread starts detached threads, each of which ends at once: every
// child starts and joins a thread of its own. The count's lock was held by a thread of the parent
// that the child does not have, at many of the forks, and without its fork handlers the child
// waited for it for ever. Each child has a minute; the first that hangs ends the test. (Plain
// builds only: ThreadSanitizer does not start threads after such a fork, and AddressSanitizer's
// runtime of this compiler can be left locked in the child by the parent's thread starts and ends
// on its own, with or without the count.)
TEST(DetachedThreads, AChildForkedWhileThreadsStartAndEndStartsOneOfItsOwn) {
  std::atomic<bool> stop{false};
  std::thread starting([&stop] {
    while (!stop) std::thread([] {}).detach();
  });
  int forks = 0, hung = 0, failed = 0;
  for (; forks < 200 && hung == 0; ++forks) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::thread([] {}).join();
      _exit(0);
    }
    if (pid < 0) {
      ++failed;
      break;
    }
    const std::optional<int> status = child::wait_for(pid, std::chrono::seconds(60));
    if (!status) ++hung;
    else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) ++failed;
  }
  stop = true;
  starting.join();
  EXPECT_EQ(hung, 0) << "of " << forks << " children";
  EXPECT_EQ(failed, 0) << "of " << forks << " children";
  EXPECT_TRUE(test_support::detached_threads_ended(std::chrono::seconds(60)));
}
#endif

#ifdef __SANITIZE_THREAD__
// Written by a detached thread and read by the test's thread: plain, for ThreadSanitizer to check.
int raced_value = 0;
// The writer's task id and its signal to write. Static, not on the stack, whose memory the test's
// thread takes up again after the writer is gone, with no order between the two.
std::atomic<long> writer_task{0};
std::atomic<bool> writer_go{false};

// Starts a thread that writes raced_value once it has been detached (or, with `detach_after_end`,
// before: it is then detached once ended) and returns when that thread is gone. Nothing between the
// two threads is an order to ThreadSanitizer: relaxed atomics, and the thread's task in /proc.
void detached_writer_gone(bool detach_after_end) {
  std::thread writer([] {
    writer_task.store(gettid(), std::memory_order_relaxed);
    while (!writer_go.load(std::memory_order_relaxed)) std::this_thread::sleep_for(1ms);
    raced_value = 1;
  });
  if (!detach_after_end) writer.detach();
  while (writer_task.load(std::memory_order_relaxed) == 0) std::this_thread::sleep_for(1ms);
  const std::string path = "/proc/self/task/" + std::to_string(writer_task.load(std::memory_order_relaxed));
  writer_go.store(true, std::memory_order_relaxed);
  while (::access(path.c_str(), F_OK) == 0) std::this_thread::sleep_for(1ms);
  if (detach_after_end) writer.detach();
}

// A detached thread's write, then what ZUVO_RACE names, then the test's read: run only when asked,
// by the next test, in a program of its own.
TEST(DetachedThreadsRace, DISABLED_AWriteOfADetachedThreadThenARead) {
  const char* const what = std::getenv("ZUVO_RACE");
  ASSERT_NE(what, nullptr);
  const std::string_view then = what;
  detached_writer_gone(then == "ended, detached, the wait");
  if (then == "a thread started and joined") {
    std::thread([] {}).join();
  } else if (then == "a thread started detached") {
    std::thread([] {}).detach();
  } else if (then == "the wait" || then == "ended, detached, the wait") {
    ASSERT_TRUE(test_support::detached_threads_ended(std::chrono::seconds(60)));
  } else {
    ASSERT_EQ(then, "nothing");
  }
  EXPECT_EQ(raced_value, 1);
}

// ThreadSanitizer reports the race between a detached thread's write and a later read unless the
// read comes after a wait that saw the thread ended, whether it ended detached or was detached
// once ended: the count's lock, taken by every thread start, detach, join and end, orders nothing.
TEST(DetachedThreads, ThreadSanitizerSeesNoOrderButTheWait) {
  struct Case {
    const char* then;
    bool reported;
  };
  const Case cases[] = {{"a thread started and joined", true},
                        {"a thread started detached", true},
                        {"nothing", true},
                        {"the wait", false},
                        {"ended, detached, the wait", false}};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* const options = std::getenv("TSAN_OPTIONS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.then);
    std::optional<child::Process> p = child::spawn(
        {self, "--gtest_also_run_disabled_tests", "--gtest_filter=DetachedThreadsRace.*"},
        {std::string("ZUVO_RACE=") + c.then, "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0",
         std::string("TSAN_OPTIONS=") + (options ? options : "") + ":log_path=stdout:halt_on_error=1"},
        true);
    ASSERT_TRUE(p);
    std::string out;
    while (const std::optional<std::string> line = child::read_line(*p, std::chrono::seconds(120))) out += *line + "\n";
    const std::optional<int> status = child::wait_for(*p, std::chrono::seconds(120));
    ASSERT_TRUE(status) << "still running: " << out;
    const bool race = out.find("WARNING: ThreadSanitizer: data race") != std::string::npos;
    EXPECT_EQ(race && out.find("raced_value") != std::string::npos, c.reported) << out;
    if (!c.reported) {
      EXPECT_FALSE(race) << out;
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << ": " << out;
      EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    }
  }
}
#endif

}  // namespace
