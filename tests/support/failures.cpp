// Failures on demand: this program's operator new(std::size_t), the one behind std::allocator and
// every `new T`, and its pthread_create, the one behind std::thread. The memory comes from the next
// operator new along the symbol search, so every operator delete stays the one that matches it
// and the sanitizers' checks of new against delete keep working; the threads come from the next
// pthread_create, so the sanitizers' interceptors still see every thread.
//
// The same pthread_create, with pthread_detach and pthread_join, also keeps count of the threads
// that nobody awaits (detached, by the program or by a library) while they run, so that a test can
// wait until every one has ended before it changes what they may read, the environment.
#include "support/failures.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <new>
#include <type_traits>

namespace {

thread_local std::int64_t t_fail_at = -1;  // the allocation to fail, counted from 0; -1: none
thread_local std::int64_t t_seen = 0;      // allocations counted since arming
thread_local std::int64_t t_fail_starts_from = -1;  // the first thread start to fail; -1: none
thread_local std::int64_t t_starts = 0;             // thread starts counted since arming

// The function of that name that this program's own replaces: the next one along the symbol
// search. Without it the program cannot go on.
template <class F>
F next_function(const char* name) {
  const F next = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  if (next == nullptr) std::abort();
  return next;
}

// The operator new this program's own replaces.
void* next_operator_new(std::size_t n) {
  static_assert(std::is_same_v<std::size_t, unsigned long>, "the mangled name below is for a 64-bit size_t");
  static const auto next = next_function<void* (*)(std::size_t)>("_Znwm");
  return next(n);
}

// ---- the threads nobody awaits ----

// One thread started through this program's pthread_create, from its start until it is joined, or
// until it has both ended and been detached. Allocated with malloc, never with operator new, whose
// failures a test may have armed on the starting thread.
struct Started {
  pthread_t id{};
  bool detached = false;
  bool ended = false;
  Started* next = nullptr;
  void* (*start)(void*) = nullptr;
  void* arg = nullptr;
};

// The threads started and not forgotten yet, newest first, and how many of them are detached and
// still running; all under one mutex, static-initialised, so usable from the very first thread.
pthread_mutex_t g_threads_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_detached_ended = PTHREAD_COND_INITIALIZER;
Started* g_started = nullptr;
std::size_t g_detached_running = 0;

// Takes `s` off the list and frees it. Under the mutex.
void forget(Started* s) {
  for (Started** at = &g_started; *at; at = &(*at)->next) {
    if (*at != s) continue;
    *at = s->next;
    std::free(s);
    return;
  }
}

// The entry of thread `id`: the newest one, a joined thread's id being reusable. Under the mutex.
Started* find(pthread_t id) {
  for (Started* s = g_started; s; s = s->next)
    if (pthread_equal(s->id, id)) return s;
  return nullptr;
}

// Marks a detached thread ended, or an ended thread detached: it is forgotten.
void ended_and_detached(Started* s) {
  --g_detached_running;
  forget(s);
  pthread_cond_broadcast(&g_detached_ended);
}

// What a thread started here runs: its start function, then, even when it leaves through
// pthread_exit (an unwinding), the note that it ended.
void* run_started(void* p) {
  auto* s = static_cast<Started*>(p);
  struct Ended {
    Started* s;
    ~Ended() {
      pthread_mutex_lock(&g_threads_mutex);
      s->ended = true;
      if (s->detached) ended_and_detached(s);
      pthread_mutex_unlock(&g_threads_mutex);
    }
  } ended{s};
  return s->start(s->arg);
}

}  // namespace

namespace test_support {

bool detached_threads_ended(std::chrono::milliseconds limit) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  until.tv_sec += time_t(ns / 1000000000);
  until.tv_nsec += long(ns % 1000000000);
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  pthread_mutex_lock(&g_threads_mutex);
  int rc = 0;
  while (g_detached_running > 0 && rc != ETIMEDOUT)
    rc = pthread_cond_timedwait(&g_detached_ended, &g_threads_mutex, &until);
  const bool ended = g_detached_running == 0;
  pthread_mutex_unlock(&g_threads_mutex);
  return ended;
}

void arm_allocation_failure(std::int64_t fail_at) {
  t_seen = 0;
  t_fail_at = fail_at;
}

std::int64_t disarm_allocation_failure() {
  t_fail_at = -1;
  return t_seen;
}

void arm_thread_start_failure(std::int64_t fail_from) {
  t_starts = 0;
  t_fail_starts_from = fail_from;
}

std::int64_t disarm_thread_start_failure() {
  t_fail_starts_from = -1;
  return t_starts;
}

}  // namespace test_support

// Allocates through the next operator new, or fails the allocation chosen by the arming thread.
void* operator new(std::size_t n) {
  if (t_fail_at >= 0 && t_seen++ == t_fail_at) throw std::bad_alloc();
  return next_operator_new(n);
}

// Starts a thread through the next pthread_create, or fails the starts chosen by the arming thread;
// the thread is noted from before its start, detached already when its attributes say so.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  if (t_fail_starts_from >= 0 && t_starts++ >= t_fail_starts_from) return EAGAIN;
  static const auto next =
      next_function<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  auto* s = static_cast<Started*>(std::calloc(1, sizeof(Started)));
  if (s == nullptr) return EAGAIN;
  s->start = start;
  s->arg = arg;
  int state = PTHREAD_CREATE_JOINABLE;
  if (attr != nullptr) pthread_attr_getdetachstate(attr, &state);
  // Held across the start, so that the thread is on the list before anyone, itself included, can
  // detach or join it; the new thread takes the mutex only then, or when it ends.
  pthread_mutex_lock(&g_threads_mutex);
  const int rc = next(thread, attr, run_started, s);
  if (rc == 0) {
    s->id = *thread;
    s->next = g_started;
    g_started = s;
    if (state == PTHREAD_CREATE_DETACHED) {
      s->detached = true;
      ++g_detached_running;
    }
  } else {
    std::free(s);
  }
  pthread_mutex_unlock(&g_threads_mutex);
  return rc;
}

// Detaches a thread through the next pthread_detach; one started here counts as running detached
// until it ends.
extern "C" int pthread_detach(pthread_t thread) noexcept {
  static const auto next = next_function<int (*)(pthread_t)>("pthread_detach");
  pthread_mutex_lock(&g_threads_mutex);
  const int rc = next(thread);
  if (rc == 0) {
    if (Started* s = find(thread); s && !s->detached) {
      s->detached = true;
      ++g_detached_running;
      if (s->ended) ended_and_detached(s);
    }
  }
  pthread_mutex_unlock(&g_threads_mutex);
  return rc;
}

// Joins a thread through the next pthread_join; one started here is forgotten.
extern "C" int pthread_join(pthread_t thread, void** result) {
  static const auto next = next_function<int (*)(pthread_t, void**)>("pthread_join");
  const int rc = next(thread, result);
  if (rc == 0) {
    pthread_mutex_lock(&g_threads_mutex);
    if (Started* s = find(thread)) forget(s);
    pthread_mutex_unlock(&g_threads_mutex);
  }
  return rc;
}
