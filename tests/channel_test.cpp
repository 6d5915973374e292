// The worker-to-main-thread channel: order, closing from either side, many producers.
#include "base/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

TEST(Channel, KeepsOrderAndNeverBlocksWhenEmpty) {
  auto ch = Channel<int>::make();
  EXPECT_FALSE(ch.receiver.try_recv());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ch.sender.send(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ch.receiver.try_recv(), i);
  EXPECT_FALSE(ch.receiver.try_recv());
  EXPECT_FALSE(ch.receiver.closed());  // the owner's sender still holds it open
}

TEST(Channel, SendToGoneReceiverFailsAndDropsTheValue) {
  Sender<std::string> worker;
  {
    auto ch = Channel<std::string>::make();
    worker = ch.sender;
    EXPECT_TRUE(worker.connected());
  }
  EXPECT_FALSE(worker.connected());
  EXPECT_FALSE(worker.send("late"));
  EXPECT_FALSE(Sender<int>().send(1));  // an end that was never connected
}

TEST(Channel, ClosesOnlyAfterTheLastSenderAndTheLastValue) {
  auto ch = Channel<int>::make();
  Receiver<int> rx = std::move(ch.receiver);
  Sender<int> copy = ch.sender;
  ch.sender.disconnect();
  EXPECT_FALSE(rx.closed());
  copy.send(7);
  copy.disconnect();
  EXPECT_FALSE(rx.closed());  // one value is still waiting
  EXPECT_EQ(rx.recv(), 7);    // does not block: a value is there
  EXPECT_TRUE(rx.closed());
  EXPECT_FALSE(rx.recv());  // closed and empty: returns at once
}

TEST(Channel, BlockingReceiveWakesOnSendAndOnClose) {
  auto ch = Channel<int>::make();
  Receiver<int> rx = std::move(ch.receiver);
  Sender<int> tx = std::move(ch.sender);
  std::thread worker([tx = std::move(tx)]() mutable {
    tx.send(42);
    tx.disconnect();
  });
  EXPECT_EQ(rx.recv(), 42);
  EXPECT_FALSE(rx.recv());
  worker.join();
  EXPECT_FALSE(rx.recv_for(std::chrono::milliseconds(1)));
}

TEST(Channel, ManyProducersLoseNothing) {
  constexpr int threads = 8;
  constexpr int each = 500;
  auto ch = Channel<int>::make();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([tx = ch.sender, t] {
      for (int i = 0; i < each; ++i) tx.send(t * each + i);
    });
  ch.sender.disconnect();
  std::vector<int> last(threads, -1);
  int count = 0;
  while (auto v = ch.receiver.recv()) {
    const int t = *v / each;
    EXPECT_GT(*v, last[t]);  // each producer's values arrive in its own order
    last[t] = *v;
    ++count;
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(count, threads * each);
}
