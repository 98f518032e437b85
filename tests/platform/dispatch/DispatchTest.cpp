#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/Dispatch.h"

namespace {

TEST(SerialQueueTest, RunsTasksInOrderOnOneThread) {
  auto q = dispatch::SerialQueue::create("ScreenOutputQueue");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->label(), "ScreenOutputQueue");
  EXPECT_FALSE(q->isCurrent());
  std::vector<int> order;
  std::thread::id worker;
  bool allOnWorker = true;
  for (int i = 0; i < 100; ++i)
    q->async([&, i] {
      if (i == 0) worker = std::this_thread::get_id();
      allOnWorker = allOnWorker && std::this_thread::get_id() == worker && q->isCurrent();
      order.push_back(i);
    });
  q->sync([] {});
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(allOnWorker);
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueueTest, SyncFromItsOwnTaskRunsAtOnce) {
  auto q = dispatch::SerialQueue::create("q");
  int steps = 0;
  q->sync([&] {
    q->sync([&] { ++steps; });
    ++steps;
  });
  EXPECT_EQ(steps, 2);
}

TEST(SerialQueueTest, DestroyingRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    auto q = dispatch::SerialQueue::create("q");
    q->async([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    for (int i = 0; i < 10; ++i) q->async([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(SerialQueueTest, LastReferenceReleasedByItsOwnTask) {
  std::atomic<bool> done{false};
  auto q = dispatch::SerialQueue::create("q");
  auto* raw = q.get();
  raw->async([q = std::move(q), &done]() mutable {
    q.reset();  // the queue goes while its thread runs this task
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load());
}

// The queue may go before async returns to its caller; repeated so that the sanitizer builds see the window.
TEST(SerialQueueTest, QueueReleasedByItsTaskWhileAsyncReturns) {
  for (int i = 0; i < 300; ++i) {
    std::atomic<bool> done{false};
    auto q = dispatch::SerialQueue::create("q");
    ASSERT_TRUE(q);
    auto* raw = q.get();
    raw->async([q = std::move(q), &done]() mutable {
      q.reset();
      done = true;
    });
    while (!done) std::this_thread::yield();
  }
}

// The first main-queue task of the process comes from another thread (a capture queue, say): the main queue's
// receiver is made there and moved to the main thread. Runs before any other main-queue task of this binary.
TEST(MainQueueTest, FirstTaskMayComeFromAnotherThread) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    dispatch::main().async([&] {
      ran = true;
      app.quit();
    });
  });
  QTimer::singleShot(5000, &app, [&] { app.quit(); });
  app.exec();
  EXPECT_TRUE(ran.load()) << "the task never reached the main thread";
  if (ran) poster.join();
  else poster.detach();  // stuck for good: let the process end
}

TEST(MainQueueTest, AsyncAfterAndSyncReachTheEventLoop) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  std::vector<std::string> seen;
  auto mainThread = std::this_thread::get_id();
  bool onMain = true;
  dispatch::main().async([&] { seen.push_back("async"); });
  dispatch::after(0.05, [&] {
    seen.push_back("after");
    app.quit();
  });
  std::thread other([&] {
    dispatch::main().sync([&] {
      onMain = onMain && std::this_thread::get_id() == mainThread && dispatch::main().isCurrent();
      seen.push_back("sync");
    });
  });
  QTimer::singleShot(5000, &app, [&] { app.quit(); });
  app.exec();
  other.join();
  EXPECT_TRUE(onMain);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "after");
}

TEST(OnceTest, RunsOnce) {
  static dispatch::OnceFlag flag;
  std::atomic<int> n{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&] { dispatch::once(flag, [&] { ++n; }); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(n.load(), 1);
}

}  // namespace
