#include "Timer.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

namespace ui {
namespace {

// The loop's hold on scheduled timers.
std::set<std::shared_ptr<Timer>>& scheduled() {
  static std::set<std::shared_ptr<Timer>> s;
  return s;
}

}  // namespace

Timer::Timer(double seconds, bool repeats, Block block)
    : interval_(std::max(0.0, seconds)), repeats_(repeats), block_(std::move(block)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double seconds, bool repeats, Block block) {
  std::shared_ptr<Timer> t(new Timer(seconds, repeats, std::move(block)));
  t->qtimer_ = std::make_unique<QTimer>();
  t->qtimer_->setTimerType(Qt::PreciseTimer);
  t->qtimer_->setSingleShot(!repeats);
  // A repeating timer of interval 0 would spin; the platform clamps it to 0.1 ms.
  const int ms = static_cast<int>(std::lround(t->interval_ * 1000));
  t->qtimer_->setInterval(repeats ? std::max(ms, 1) : ms);
  std::weak_ptr<Timer> weak = t;
  QObject::connect(t->qtimer_.get(), &QTimer::timeout, [weak] {
    if (auto self = weak.lock()) self->fire();
  });
  scheduled().insert(t);
  t->qtimer_->start();
  return t;
}

void Timer::fire() {
  if (!valid_) return;
  auto keep = shared_from_this();
  if (!repeats_) {
    valid_ = false;
    if (qtimer_) qtimer_->stop();
  }
  Block b = block_;
  if (b) b(*this);
  if (!repeats_ || !valid_) {
    block_ = nullptr;
    scheduled().erase(keep);
  }
}

void Timer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  if (qtimer_) qtimer_->stop();
  auto keep = shared_from_this();
  scheduled().erase(keep);
  // The block may be running right now: release it once it has returned.
  block_ = nullptr;
}

}  // namespace ui
