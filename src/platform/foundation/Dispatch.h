#pragma once
// Dispatch queues: named serial queues (one thread, FIFO of tasks) and the main queue (the Qt event loop).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace dispatch {

// One worker thread running tasks in the order they were queued. Destroying the queue runs the tasks still
// queued, then ends the thread; when the last reference goes from a task of the queue itself, the thread
// finishes on its own.
class SerialQueue {
 public:
  // Answers none (and logs) when the thread cannot be started.
  static std::shared_ptr<SerialQueue> create(const std::string& label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }
  void async(std::function<void()> task);
  // Runs the task on the queue and waits for it; from a task of this queue it runs at once.
  void sync(const std::function<void()>& task);
  // True on the queue's own thread.
  bool isCurrent() const;
  // Tasks queued and not yet started.
  size_t pendingCount() const;

 private:
  struct State;
  static void run(std::shared_ptr<State> state);
  explicit SerialQueue(std::string label);
  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};
using SerialQueueRef = std::shared_ptr<SerialQueue>;

// The main queue: tasks run on the thread of the QCoreApplication's event loop.
class MainQueue {
 public:
  // Without a QCoreApplication the task is dropped with a log line.
  void async(std::function<void()> task);
  // Runs the task on the main thread and waits; on the main thread it runs at once.
  void sync(const std::function<void()>& task);
  bool isCurrent() const;
};
MainQueue& main();

// Runs the task on the main queue after the delay (seconds).
void after(double seconds, std::function<void()> task);

// Runs fn once for the flag, whichever thread gets there first.
using OnceFlag = std::once_flag;
template <class Fn>
void once(OnceFlag& flag, Fn&& fn) {
  std::call_once(flag, std::forward<Fn>(fn));
}

}  // namespace dispatch
