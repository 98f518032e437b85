#pragma once
// Named notifications, posted synchronously on the posting thread to every observer of the name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace foundation {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  PlistDict userInfo;
};

class NotificationCenter;

// Removes its observation when destroyed: hold it as long as the observer lives.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(NotificationCenter* c, uint64_t id) : center_(c), id_(id) {}
  ObserverToken(ObserverToken&& o) noexcept { *this = std::move(o); }
  ObserverToken& operator=(ObserverToken&& o) noexcept;
  ~ObserverToken() { reset(); }
  void reset();
  explicit operator bool() const { return id_ != 0; }

 private:
  NotificationCenter* center_ = nullptr;
  uint64_t id_ = 0;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observes `name` (from any sender, or only from `object` when it is not null).
  [[nodiscard]] ObserverToken addObserver(const std::string& name, Handler handler, const void* object = nullptr);
  void postNotification(const std::string& name, const void* object = nullptr, const PlistDict& userInfo = {});
  void removeObserver(uint64_t id);
  size_t observerCount(const std::string& name) const;

 private:
  struct Entry {
    uint64_t id;
    std::string name;
    const void* object;
    std::shared_ptr<Handler> handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
};

}  // namespace foundation
