// A group of threads for one piece of work cut into jobs. The threads start first and wait at a
// gate, so that a caller can make every allocation (the threads' own included) before it touches
// anything the jobs write; run() lets them go, runs the caller's own share and joins them. A thread
// the system cannot start leaves its job to the caller; every thread started is joined on every
// way out.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The threads of one piece of work, behind one gate.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  // Sends the threads away unused if run() never let them go, and joins every one.
  ~ThreadGroup();

  // Starts up to n threads, thread i to run job(i) (on a copy of job of its own) once run() lets
  // them go; returns how many started, the jobs of the others being the caller's. A system that
  // cannot start one more (std::system_error) stops the starts there; any other failure (no memory
  // for a thread) goes to the caller, after the threads already started are sent away and joined.
  // Called once, before run().
  template <typename Job>
  std::size_t start(std::size_t n, const Job& job) {
    try {
      threads_.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        try {
          threads_.emplace_back([this, job, i] {
            if (wait()) job(i);
          });
        } catch (const std::system_error&) {
          break;
        }
      }
    } catch (...) {
      cancel();
      join();
      throw;
    }
    return threads_.size();
  }

  // Lets the threads go, runs own() on this thread, then waits for the threads. Allocates nothing.
  template <typename Own>
  void run(const Own& own) {
    open();
    own();
    join();
  }

 private:
  enum class Gate : std::uint8_t { shut, open, cancelled };
  // Lets the waiting threads go to their jobs.
  void open() { settle(Gate::open); }
  // Sends them away, if the gate is still shut.
  void cancel() { settle(Gate::cancelled); }
  // Settles the gate, once.
  void settle(Gate g);
  // Waits until the gate is opened (true) or the work cancelled (false).
  bool wait();
  // Joins every thread not joined yet.
  void join();

  std::mutex mutex_;
  std::condition_variable settled_;
  Gate gate_ = Gate::shut;
  std::vector<std::thread> threads_;
};
