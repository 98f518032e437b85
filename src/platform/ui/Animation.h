#pragma once
// Animation: timed groups, animated view properties (built-in and a view's own) and layer animations.
//
//   ui::AnimationContext::runAnimationGroup(
//       [&](ui::AnimationContext& ctx) {
//         ctx.duration = 0.3;                              // seconds; 0.25 unless set
//         overlay->animator().setValue("overlayAlpha", 0.1);  // a property the view declares (below)
//         toolbar->animator().setAlphaValue(0);
//       },
//       [] { /* once every animation of the group has ended, on the main loop */ });
//
// Outside a group, or with a duration of 0, an animator sets the value at once; the completion still runs on
// the next turn of the main loop, never inside runAnimationGroup. A new animation of the same view and key
// takes over from the running one at its current value. Animations of a view that dies stop and count as
// ended. A view declares its own animatable properties by overriding View::animatableValue (the current
// value of a key, or none) and View::setAnimatableValue.
//
// A turning layer (the countdown ring):
//   ui::Layer* l = ringView->layer();
//   l->setAnchorPoint({0.5, 0.5});                         // turn about the centre
//   l->addAnimation(ui::BasicAnimation::rotation(0, 2 * M_PI, 1.0), "rotateAnimation");
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Geometry.h"

namespace ui {

class View;

using AnimatableValue = std::variant<double, Rect>;

class AnimationContext {
 public:
  double duration = 0.25;

  static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                std::function<void()> completion = nullptr);
  // The group whose changes are being made, else none.
  static AnimationContext* currentContext();

  struct Group;

 private:
  std::shared_ptr<Group> group_;
  friend class Animator;
};

// What view->animator() answers: setters that animate inside a group.
class Animator {
 public:
  explicit Animator(View* view) : view_(view) {}
  void setAlphaValue(double alpha);
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  // A property of the view's own (View::animatableValue / setAnimatableValue), or "alphaValue", "frame".
  void setValue(const std::string& key, const AnimatableValue& value);
  // Leaves the superview when the group's animations have ended (at once outside a group).
  void removeFromSuperview();

 private:
  View* view_;
};

// A layer animation of one key path from one value to another. Key paths: "transform.rotation.z" (also
// "transform.rotation"), radians counter-clockwise about the anchor point; "opacity".
struct BasicAnimation {
  std::string keyPath;
  double fromValue = 0;
  double toValue = 0;
  double duration = 0.25;
  // Added to the layer's own value while it runs, instead of replacing it.
  bool additive = false;
  double repeatCount = 1;
  // Called once when the animation stops: true when it ran to its end, false when removed or replaced.
  std::function<void(bool finished)> didStop;

  static BasicAnimation rotation(double from, double to, double duration) {
    BasicAnimation a;
    a.keyPath = "transform.rotation.z";
    a.fromValue = from;
    a.toValue = to;
    a.duration = duration;
    return a;
  }
};

namespace detail {
// The eased progress (0..1) of the view animations at a linear progress.
double easeInEaseOut(double t);
// Advances every running animation to the current time (the timer calls it; tests may too).
void advanceAnimations();
// How many view and layer animations are running.
int runningAnimationCount();
}  // namespace detail

}  // namespace ui
