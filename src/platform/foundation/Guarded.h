#pragma once
// Data paired with its mutex: the fields are reachable only through a locked accessor.
//   Guarded<Timing> timing;  { auto t = timing.lock(); t->startDate = now; }
// Shared<T> is one object reference read and replaced whole from several threads.
#include <memory>
#include <mutex>

namespace foundation {

template <class T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(std::mutex& m, T& v) : lock_(m), v_(v) {}
    T* operator->() { return &v_; }
    T& operator*() { return v_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& v_;
  };

  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}

  Locked lock() { return Locked(mutex_, value_); }
  // For code that takes the mutex itself around part of its work (the frame compositor's click step).
  std::mutex& mutex() { return mutex_; }
  T& unlockedValue() { return value_; }
  T copy() const {
    std::lock_guard<std::mutex> l(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

template <class T>
class Shared {
 public:
  Shared() : ref_(std::make_shared<const T>()) {}
  Shared(T v) : ref_(std::make_shared<const T>(std::move(v))) {}
  Shared& operator=(T v) {
    set(std::move(v));
    return *this;
  }

  // A strong reference that stays valid however the property changes meanwhile.
  std::shared_ptr<const T> ref() const {
    std::lock_guard<std::mutex> l(mutex_);
    return ref_;
  }
  T get() const { return *ref(); }
  operator T() const { return get(); }
  void set(T v) {
    auto fresh = std::make_shared<const T>(std::move(v));
    std::lock_guard<std::mutex> l(mutex_);
    ref_.swap(fresh);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> ref_;
};

}  // namespace foundation
