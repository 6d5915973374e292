// An unbounded multi-producer channel between worker threads and the main thread.
// Senders are copyable (one per worker); the one Receiver is move-only. Either side may go away:
// a send to a gone receiver fails and drops its value, and a receiver whose senders are all gone
// reads what is left and then sees the channel closed. Sending never blocks.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Receiver;

// The sending end; every copy counts as a sender until it is destroyed or disconnected.
template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      disconnect();
      shared_ = other.shared_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      disconnect();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Sender() { disconnect(); }

  // Queues a value; false (and the value dropped) when the receiver is gone or this end is empty.
  bool send(T value) const {
    if (!shared_) return false;
    {
      std::lock_guard<std::mutex> guard(shared_->lock);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

  // True while a receiver may still read what this end sends.
  bool connected() const {
    if (!shared_) return false;
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->receiver_alive;
  }

  // Lets go of the channel; the receiver sees it closed once the last sender has done so.
  void disconnect() {
    if (!shared_) return;
    bool last = false;
    {
      std::lock_guard<std::mutex> guard(shared_->lock);
      last = --shared_->senders == 0;
    }
    if (last) shared_->ready.notify_all();
    shared_.reset();
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
  void attach() {
    if (!shared_) return;
    std::lock_guard<std::mutex> guard(shared_->lock);
    ++shared_->senders;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// The receiving end, read on one thread.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      disconnect();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Receiver() { disconnect(); }

  // The oldest waiting value, without blocking; nothing when the queue is empty.
  std::optional<T> try_recv() {
    if (!shared_) return std::nullopt;
    std::lock_guard<std::mutex> guard(shared_->lock);
    return pop_locked();
  }

  // Waits up to the timeout for a value; nothing on timeout or once the channel is closed and empty.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!shared_) return std::nullopt;
    std::unique_lock<std::mutex> guard(shared_->lock);
    shared_->ready.wait_for(guard, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop_locked();
  }

  // Waits for a value; nothing once every sender is gone and the queue is empty.
  std::optional<T> recv() {
    if (!shared_) return std::nullopt;
    std::unique_lock<std::mutex> guard(shared_->lock);
    shared_->ready.wait(guard, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop_locked();
  }

  // True when every sender is gone and nothing is left to read.
  bool closed() const {
    if (!shared_) return true;
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->senders == 0 && shared_->queue.empty();
  }

  // Closes the channel for the senders and drops what is still queued.
  void disconnect() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> guard(shared_->lock);
      shared_->receiver_alive = false;
      dropped.swap(shared_->queue);
    }
    shared_.reset();
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  std::optional<T> pop_locked() {
    if (shared_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(shared_->queue.front()));
    shared_->queue.pop_front();
    return value;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// Both ends of a new channel; the owner keeps them and hands copies of the sender to workers.
template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;

  // A fresh, empty channel with one sender and its receiver.
  static Channel make() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return Channel{Sender<T>(shared), Receiver<T>(shared)};
  }
};
