// Failures on demand, for the tests of code that must survive them: an allocation that throws
// std::bad_alloc, a thread that cannot start. Each counts only the calls of the thread that armed
// it; unarmed, this program's operator new and pthread_create only forward to the next ones along
// the symbol search (the sanitizers' in a sanitized build, else the standard library's), so the
// sanitizers' checks keep working.
//
// And the threads nobody awaits: the App's workers, a match's thread, a library's own, each
// detached and left to end by itself, are counted while they run, so that a test can wait until
// none is left before it changes what they read.
#pragma once
#include <chrono>
#include <cstdint>

namespace test_support {

// Counts the allocations (operator new) of this thread from now on and fails the one numbered
// fail_at, counted from 0.
void arm_allocation_failure(std::int64_t fail_at);
// Stops counting; the allocations counted since arming.
std::int64_t disarm_allocation_failure();

// Counts the thread starts (pthread_create) of this thread from now on and fails, with EAGAIN
// (std::thread then throws std::system_error), those numbered fail_from and later, counted from 0.
void arm_thread_start_failure(std::int64_t fail_from);
// Stops counting; the thread starts counted since arming, the failed ones included.
std::int64_t disarm_thread_start_failure();

// Waits, at most `limit`, until no detached thread runs; true when none does. Whatever the threads
// did before they ended is then seen by the caller: under ThreadSanitizer, the one order between
// threads that the count gives.
bool detached_threads_ended(std::chrono::milliseconds limit);

}  // namespace test_support
