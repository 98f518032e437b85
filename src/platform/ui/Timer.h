#pragma once
// Timers on the main loop. The loop holds a scheduled timer until it is invalidated (a one-shot timer: until it
// has fired); an owner keeps a shared_ptr only to invalidate it.
#include <functional>
#include <memory>

class QTimer;

namespace ui {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduledTimer(double seconds, bool repeats, Block block);
  static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block) {
    return scheduledTimer(seconds, repeats, std::move(block));
  }
  ~Timer();

  // Stops the timer for good; the loop lets go of it.
  void invalidate();
  bool isValid() const { return valid_; }
  // Runs the block now (a one-shot timer is then invalid).
  void fire();
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }

 private:
  Timer(double seconds, bool repeats, Block block);
  double interval_;
  bool repeats_;
  Block block_;
  bool valid_ = true;
  std::unique_ptr<QTimer> qtimer_;
};

}  // namespace ui
