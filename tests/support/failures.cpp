// Failures on demand: this program's operator new(std::size_t), the one behind std::allocator and
// every `new T`, and its pthread_create, the one behind std::thread. The memory comes from the next
// operator new along the symbol search, so every operator delete stays the one that matches it
// and the sanitizers' checks of new against delete keep working; the threads come from the next
// pthread_create, so the sanitizers' interceptors still see every thread.
//
// The same pthread_create, with pthread_detach and pthread_join, also keeps count of the threads
// that nobody awaits (detached, by the program or by a library) while they run, so that a test can
// wait until every one has ended before it changes what they may read, the environment. The count
// survives a fork, and gives ThreadSanitizer no order between threads but that of the wait.
#include "support/failures.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <new>
#include <type_traits>

// ThreadSanitizer's interface, for the count of the threads nobody awaits (below).
#if defined(__SANITIZE_THREAD__)
#define ZUVO_TESTS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZUVO_TESTS_TSAN 1
#endif
#endif
#ifdef ZUVO_TESTS_TSAN
#include <sanitizer/tsan_interface.h>
extern "C" {
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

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
// The entries of the threads a forked child was left without: kept, never freed (a sanitizer's
// allocator may be left locked in the child by a thread of the parent), never looked at again.
Started* g_gone_in_fork = nullptr;

// What ThreadSanitizer is told of the count. The count's mutex is taken by every thread start,
// detach, join and end, and the sanitizer would take each lock for an order between the threads
// that took it, one the program itself does not have, and miss the program's races across it. So
// the mutex and the entries are hidden from it, and the one order the count does give is told
// explicitly: from a detached thread's end to the wait that sees it ended. Each thread releases
// what it did at its entry's address as it ends; the entry of one that ended detached, or was
// detached once ended, is kept until a wait sees no detached thread running and acquires it.
#ifdef ZUVO_TESTS_TSAN
Started* g_ended_unseen = nullptr;  // the kept entries, under the mutex

// From here until show(), neither the locks this thread takes nor its reads and writes are seen.
void hide() {
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
  __tsan_ignore_thread_begin();
}
void show() {
  __tsan_ignore_thread_end();
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
}
void release_ended(Started* s) { __tsan_release(s); }
// The entry of a thread that has ended and been detached, off the list. Under the mutex.
void keep_ended(Started* s) {
  s->next = g_ended_unseen;
  g_ended_unseen = s;
}
// Acquires what every kept entry's thread did, and frees the entries. Hidden, under the mutex.
void acquire_ended() {
  while (Started* s = g_ended_unseen) {
    g_ended_unseen = s->next;
    show();
    __tsan_acquire(s);
    hide();
    std::free(s);
  }
}
#else
void hide() {}
void show() {}
void release_ended(Started*) {}
void keep_ended(Started* s) { std::free(s); }
void acquire_ended() {}
#endif

// The count's mutex, held for the object's life; whatever the holder does meanwhile is hidden
// from ThreadSanitizer but for what it runs through `seen`.
class Counting {
 public:
  Counting() {
    hide();
    pthread_mutex_lock(&g_threads_mutex);
  }
  ~Counting() {
    pthread_mutex_unlock(&g_threads_mutex);
    show();
  }
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;

  // Runs `f` in the sanitizer's sight: a real thread call, whose order is the program's own.
  template <class F>
  static auto seen(F f) {
    show();
    const auto r = f();
    hide();
    return r;
  }
};

// Takes `s` off the list. Under the mutex.
void unlist(Started* s) {
  for (Started** at = &g_started; *at; at = &(*at)->next) {
    if (*at != s) continue;
    *at = s->next;
    return;
  }
}

// The entry of thread `id`: the newest one, a joined thread's id being reusable. Under the mutex.
Started* find(pthread_t id) {
  for (Started* s = g_started; s; s = s->next)
    if (pthread_equal(s->id, id)) return s;
  return nullptr;
}

// Marks a detached thread ended, or an ended thread detached: it stops counting.
void ended_and_detached(Started* s) {
  --g_detached_running;
  unlist(s);
  keep_ended(s);
  pthread_cond_broadcast(&g_detached_ended);
}

// What a thread started here runs: its start function, then, even when it leaves through
// pthread_exit (an unwinding), the note that it ended.
void* run_started(void* p) {
  auto* s = static_cast<Started*>(p);
  struct Ended {
    Started* s;
    ~Ended() {
      release_ended(s);
      Counting counting;
      s->ended = true;
      if (s->detached) ended_and_detached(s);
    }
  } ended{s};
  return s->start(s->arg);
}

// Around a fork: the mutex is taken before, so that no other thread holds it then, and let go on
// both sides. The child has one thread, the one that forked: the count begins anew with it.
void before_fork() {
  hide();
  pthread_mutex_lock(&g_threads_mutex);
}

void after_fork_in_parent() {
  pthread_mutex_unlock(&g_threads_mutex);
  show();
}

void after_fork_in_child() {
  // Waiters of the parent may be noted in the condition: the child's is a new one.
  g_detached_ended = PTHREAD_COND_INITIALIZER;
  Started* kept = nullptr;
  g_detached_running = 0;
  for (Started* s = g_started; s;) {
    Started* const next = s->next;
    if (pthread_equal(s->id, pthread_self())) {
      s->next = nullptr;
      kept = s;
      if (s->detached) g_detached_running = 1;
    } else {
      s->next = g_gone_in_fork;
      g_gone_in_fork = s;
    }
    s = next;
  }
  g_started = kept;
  pthread_mutex_unlock(&g_threads_mutex);
  show();
}

struct ForkHandlers {
  ForkHandlers() {
    if (pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) != 0) std::abort();
  }
} const g_fork_handlers;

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
  bool ended = false;
  {
    Counting counting;
    int rc = 0;
    while (g_detached_running > 0 && rc != ETIMEDOUT)
      rc = pthread_cond_timedwait(&g_detached_ended, &g_threads_mutex, &until);
    ended = g_detached_running == 0;
    if (ended) acquire_ended();
  }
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
  int rc = 0;
  {
    // Held across the start, so that the thread is on the list before anyone, itself included, can
    // detach or join it; the new thread takes the mutex only then, or when it ends.
    Counting counting;
    rc = Counting::seen([&] { return next(thread, attr, run_started, s); });
    if (rc == 0) {
      s->id = *thread;
      s->next = g_started;
      g_started = s;
      if (state == PTHREAD_CREATE_DETACHED) {
        s->detached = true;
        ++g_detached_running;
      }
    }
  }
  if (rc != 0) std::free(s);
  return rc;
}

// Detaches a thread through the next pthread_detach; one started here counts as running detached
// until it ends.
extern "C" int pthread_detach(pthread_t thread) noexcept {
  static const auto next = next_function<int (*)(pthread_t)>("pthread_detach");
  Counting counting;
  const int rc = Counting::seen([&] { return next(thread); });
  if (rc == 0) {
    if (Started* s = find(thread); s && !s->detached) {
      s->detached = true;
      ++g_detached_running;
      if (s->ended) ended_and_detached(s);
    }
  }
  return rc;
}

// Joins a thread through the next pthread_join; one started here is forgotten. Its entry is found
// before the join: once joined, its id may be taken at once by a thread another one starts.
extern "C" int pthread_join(pthread_t thread, void** result) {
  static const auto next = next_function<int (*)(pthread_t, void**)>("pthread_join");
  Started* s = nullptr;
  {
    Counting counting;
    s = find(thread);
  }
  const int rc = next(thread, result);
  if (rc == 0 && s != nullptr) {
    Counting counting;
    unlist(s);
    std::free(s);
  }
  return rc;
}
