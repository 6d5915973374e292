// The gate of a thread group and the joins on its way out.
#include "base/thread_group.h"

ThreadGroup::~ThreadGroup() {
  cancel();
  join();
}

void ThreadGroup::settle(Gate g) {
  {
    std::lock_guard lock(mutex_);
    if (gate_ != Gate::shut) return;
    gate_ = g;
  }
  settled_.notify_all();
}

bool ThreadGroup::wait() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return gate_ != Gate::shut; });
  return gate_ == Gate::open;
}

void ThreadGroup::join() {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}
