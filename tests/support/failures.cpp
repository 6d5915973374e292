// Failures on demand: this program's operator new(std::size_t), the one behind std::allocator and
// every `new T`, and its pthread_create, the one behind std::thread. The memory comes from the next
// operator new along the symbol search, so every operator delete stays the one that matches it
// and the sanitizers' checks of new against delete keep working; the threads come from the next
// pthread_create, so the sanitizers' interceptors still see every thread.
#include "support/failures.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

thread_local std::int64_t t_fail_at = -1;  // the allocation to fail, counted from 0; -1: none
thread_local std::int64_t t_seen = 0;      // allocations counted since arming
thread_local std::int64_t t_fail_starts_from = -1;  // the first thread start to fail; -1: none
thread_local std::int64_t t_starts = 0;             // thread starts counted since arming

// The operator new this program's own replaces.
void* next_operator_new(std::size_t n) {
  static_assert(std::is_same_v<std::size_t, unsigned long>, "the mangled name below is for a 64-bit size_t");
  using New = void* (*)(std::size_t);
  static const New next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
  if (next == nullptr) std::abort();
  return next(n);
}

}  // namespace

namespace test_support {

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

// Starts a thread through the next pthread_create, or fails the starts chosen by the arming thread.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  if (t_fail_starts_from >= 0 && t_starts++ >= t_fail_starts_from) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (next == nullptr) std::abort();
  return next(thread, attr, start, arg);
}
