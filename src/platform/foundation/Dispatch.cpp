#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <system_error>

#include "platform/foundation/Log.h"

namespace dispatch {

struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread::id threadId;
};

void SerialQueue::run(std::shared_ptr<State> state) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->wake.wait(lock, [&] { return !state->tasks.empty() || state->stopping; });
      if (state->tasks.empty()) return;
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    task();
  }
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

std::shared_ptr<SerialQueue> SerialQueue::create(const std::string& label) {
  std::shared_ptr<SerialQueue> queue(new SerialQueue(label));
  try {
    queue->thread_ = std::thread(&SerialQueue::run, queue->state_);
  } catch (const std::system_error& e) {
    foundation::consoleLog("dispatch: cannot start queue %s: %s", label.c_str(), e.what());
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(queue->state_->mutex);
    queue->state_->threadId = queue->thread_.get_id();
  }
  // Thread names are limited to 15 characters.
  pthread_setname_np(queue->thread_.native_handle(), label.substr(0, 15).c_str());
  return queue;
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id())
    thread_.detach();  // the loop owns its state and ends after the remaining tasks
  else
    thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
  // The task may release the last reference to this queue before the notify: hold the state.
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->tasks.push_back(std::move(task));
  }
  state->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  async([&] {
    task();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneCv.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->threadId == std::this_thread::get_id();
}

size_t SerialQueue::pendingCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->tasks.size();
}

MainQueue& main() {
  static MainQueue queue;
  return queue;
}

bool MainQueue::isCurrent() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {

// Qt's event queue orders the poster's writes before the task with locks that race detectors do not see. The
// flag states that order in the language's terms: the poster sets it once the event is queued, the task waits
// for it (at most the moment between queueing and setting).
struct Handoff {
  std::function<void()> task;
  std::atomic<bool> posted{false};
};

}  // namespace

void MainQueue::async(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    foundation::consoleLog("dispatch: no main loop, task dropped");
    return;
  }
  auto handoff = std::make_shared<Handoff>();
  handoff->task = std::move(task);
  QMetaObject::invokeMethod(
      app,
      [handoff] {
        while (!handoff->posted.load(std::memory_order_acquire)) std::this_thread::yield();
        std::function<void()> run = std::move(handoff->task);
        run();
      },
      Qt::QueuedConnection);
  handoff->posted.store(true, std::memory_order_release);
}

void MainQueue::sync(const std::function<void()>& task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    foundation::consoleLog("dispatch: no main loop, task dropped");
    return;
  }
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  async([&] {
    task();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneCv.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
}

void after(double seconds, std::function<void()> task) {
  int ms = seconds > 0 ? static_cast<int>(std::lround(seconds * 1000.0)) : 0;
  main().async([ms, task = std::move(task)]() mutable {
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(task));
  });
}

}  // namespace dispatch
