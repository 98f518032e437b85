#pragma once
// The chain events travel: a view hands what it does not handle to its superview, the root view to its window.
#include <memory>

#include "Event.h"
#include "Weak.h"

namespace ui {

class Responder {
 public:
  Responder() : life_(std::make_shared<LifeToken>(LifeToken{this})) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder() { life_->object = nullptr; }
  const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }
  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  // Each handler passes the event on to the next responder unless it is overridden.
  virtual void mouseDown(const Event& e) { if (auto* n = nextResponder()) n->mouseDown(e); }
  virtual void mouseDragged(const Event& e) { if (auto* n = nextResponder()) n->mouseDragged(e); }
  virtual void mouseUp(const Event& e) { if (auto* n = nextResponder()) n->mouseUp(e); }
  virtual void rightMouseDown(const Event& e) { if (auto* n = nextResponder()) n->rightMouseDown(e); }
  virtual void rightMouseDragged(const Event& e) { if (auto* n = nextResponder()) n->rightMouseDragged(e); }
  virtual void rightMouseUp(const Event& e) { if (auto* n = nextResponder()) n->rightMouseUp(e); }
  virtual void otherMouseDown(const Event& e) { if (auto* n = nextResponder()) n->otherMouseDown(e); }
  virtual void otherMouseUp(const Event& e) { if (auto* n = nextResponder()) n->otherMouseUp(e); }
  virtual void scrollWheel(const Event& e) { if (auto* n = nextResponder()) n->scrollWheel(e); }
  virtual void keyDown(const Event& e) { if (auto* n = nextResponder()) n->keyDown(e); }
  virtual void keyUp(const Event& e) { if (auto* n = nextResponder()) n->keyUp(e); }
  virtual void flagsChanged(const Event& e) { if (auto* n = nextResponder()) n->flagsChanged(e); }
  // Tracking-area events go to the area's owner only.
  virtual void mouseMoved(const Event&) {}
  virtual void mouseEntered(const Event&) {}
  virtual void mouseExited(const Event&) {}
  virtual void cursorUpdate(const Event&) {}
  // A key with a modifier is offered to every view of the window before it is delivered; true takes it.
  virtual bool performKeyEquivalent(const Event&) { return false; }

 protected:
  // Weak references answer none from here on (a destructor calls it first).
  void clearLifeToken() { life_->object = nullptr; }

 private:
  std::shared_ptr<LifeToken> life_;
};

}  // namespace ui
