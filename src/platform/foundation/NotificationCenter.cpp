#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
  if (this != &o) {
    reset();
    center_ = o.center_;
    id_ = o.id_;
    o.center_ = nullptr;
    o.id_ = 0;
  }
  return *this;
}

void ObserverToken::reset() {
  if (center_ && id_) center_->removeObserver(id_);
  center_ = nullptr;
  id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* c = new NotificationCenter;
  return *c;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, Handler handler, const void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t id = nextId_++;
  entries_.push_back({id, name, object, std::make_shared<Handler>(std::move(handler))});
  return ObserverToken(this, id);
}

void NotificationCenter::removeObserver(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }),
                 entries_.end());
}

void NotificationCenter::postNotification(const std::string& name, const void* object, const PlistDict& userInfo) {
  std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
      if (e.name == name && (!e.object || e.object == object)) targets.emplace_back(e.id, e.handler);
  }
  Notification n{name, object, userInfo};
  for (const auto& [id, h] : targets) {
    // An observer removed by an earlier handler of this post is not called.
    bool still = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      still = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    if (still) (*h)(n);
  }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace foundation
