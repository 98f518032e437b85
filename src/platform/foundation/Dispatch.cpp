#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <pthread.h>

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

// Main-queue tasks wait in this queue of our own, each announced by one event to a receiver on the main thread.
// Qt's event queue orders the poster's writes before the task with locks that race detectors do not see; the
// mutex states that order in the language's terms. A task is queued before its event is posted, so every
// event finds one.
class MainTasks {
 public:
  class Event : public QEvent {
   public:
    static QEvent::Type type() {
      static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
      return t;
    }
    Event() : QEvent(type()) {}
  };

  void post(QCoreApplication* app, std::function<void()> task) {
    auto* event = new Event;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    QCoreApplication::postEvent(receiver(app), event);
  }

 private:
  // Holds no state: it may be made on another thread, and reaches the tasks through mainTasks(), whose one-time
  // initialisation orders their making before the main thread's use.
  class Receiver : public QObject {
   public:
    bool event(QEvent* e) override;
  };

  // Made by the first poster, which may be any thread; moving it sends it an event at once, so the task
  // lock is not held here.
  QObject* receiver(QCoreApplication* app) {
    std::lock_guard<std::mutex> lock(receiverMutex_);
    if (!receiver_) {
      receiver_ = new Receiver;  // lives as long as the process
      if (receiver_->thread() != app->thread()) receiver_->moveToThread(app->thread());
    }
    return receiver_;
  }

  // Runs the next task when e announces one; the event is read only once the lock orders it.
  bool runOne(QEvent* e) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (e->type() != Event::type()) return false;
      if (tasks_.empty()) return true;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }

  std::mutex mutex_;  // the tasks
  std::deque<std::function<void()>> tasks_;
  std::mutex receiverMutex_;
  QObject* receiver_ = nullptr;
};

MainTasks& mainTasks() {
  static MainTasks* tasks = new MainTasks;  // never destroyed: posted events may outlive static destruction
  return *tasks;
}

bool MainTasks::Receiver::event(QEvent* e) { return mainTasks().runOne(e) || QObject::event(e); }

}  // namespace

void MainQueue::async(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    foundation::consoleLog("dispatch: no main loop, task dropped");
    return;
  }
  mainTasks().post(app, std::move(task));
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
