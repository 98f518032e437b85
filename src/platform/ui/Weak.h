#pragma once
// A weak reference to a view, window or other responder of the layer: it answers none once the object is gone.
// Main thread only, like the objects it refers to: make it, copy it and read it there. Work from another
// thread hands values to the main queue and lets the main queue find the object.
#include <memory>

namespace ui {

class Responder;

// Every object that can be referred to weakly carries one token; it is cleared when the object dies.
struct LifeToken {
  Responder* object = nullptr;
};

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* object) { reset(object); }
  void reset(T* object) { token_ = object ? object->lifeToken() : nullptr; }
  T* get() const { return token_ && token_->object ? static_cast<T*>(token_->object) : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::shared_ptr<LifeToken> token_;
};

}  // namespace ui
