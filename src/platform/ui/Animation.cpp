#include "Animation.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "Internal.h"
#include "Layer.h"
#include "View.h"
#include "Weak.h"

namespace ui {

struct AnimationContext::Group {
  int pending = 0;      // animations of the group still running
  bool built = false;   // the changes block has returned
  bool done = false;
  std::function<void()> completion;
  std::vector<std::function<void()>> atEnd;  // removals asked for inside the group

  void finishOne() {
    --pending;
    maybeComplete();
  }
  void maybeComplete() {
    if (done || !built || pending > 0) return;
    done = true;
    auto ends = std::move(atEnd);
    auto completion_ = std::move(completion);
    detail::postToMainLoop([ends = std::move(ends), completion_ = std::move(completion_)] {
      for (const auto& f : ends) f();
      if (completion_) completion_();
    });
  }
};

namespace {

struct ViewAnimation {
  Weak<View> view;
  std::string key;
  AnimatableValue from, to;
  double start;
  double duration;
  std::shared_ptr<AnimationContext::Group> group;
};

struct Engine {
  std::vector<ViewAnimation> views;
  std::vector<Layer*> layers;
  QTimer* timer = nullptr;

  void ensureTimer() {
    if (!timer) {
      timer = new QTimer();
      timer->setInterval(16);
      QObject::connect(timer, &QTimer::timeout, [] { detail::advanceAnimations(); });
    }
    if (!timer->isActive()) timer->start();
  }
  void stopIfIdle() {
    if (timer && views.empty() && layers.empty()) timer->stop();
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

std::vector<AnimationContext*>& contextStack() {
  static std::vector<AnimationContext*> s;
  return s;
}

std::optional<AnimatableValue> currentValue(const View& v, const std::string& key) {
  if (key == "alphaValue") return AnimatableValue(v.alphaValue());
  if (key == "frame") return AnimatableValue(v.frame());
  return v.animatableValue(key);
}

void applyValue(View& v, const std::string& key, const AnimatableValue& value) {
  if (key == "alphaValue") {
    if (auto* d = std::get_if<double>(&value)) v.setAlphaValue(*d);
  } else if (key == "frame") {
    if (auto* r = std::get_if<Rect>(&value)) v.setFrame(*r);
  } else {
    v.setAnimatableValue(key, value);
  }
}

AnimatableValue interpolate(const AnimatableValue& a, const AnimatableValue& b, double t) {
  if (a.index() != b.index()) return b;
  if (auto* x = std::get_if<double>(&a)) return *x + (std::get<double>(b) - *x) * t;
  const Rect& r = std::get<Rect>(a);
  const Rect& s = std::get<Rect>(b);
  auto mix = [t](double p, double q) { return p + (q - p) * t; };
  return Rect(mix(r.origin.x, s.origin.x), mix(r.origin.y, s.origin.y), mix(r.size.width, s.size.width),
              mix(r.size.height, s.size.height));
}

}  // namespace

namespace detail {

double easeInEaseOut(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

int runningAnimationCount() {
  int n = static_cast<int>(engine().views.size());
  for (Layer* l : engine().layers) n += static_cast<int>(l->animations_.size());
  return n;
}

void advanceAnimations() {
  Engine& e = engine();
  const double now = Dispatch::now();
  // Setters may start or stop animations: work on what runs now, keep what was added meanwhile.
  std::vector<ViewAnimation> running;
  running.swap(e.views);
  std::vector<ViewAnimation> keep;
  std::vector<std::shared_ptr<AnimationContext::Group>> ended;
  for (ViewAnimation& a : running) {
    View* v = a.view.get();
    if (!v) {
      ended.push_back(a.group);
      continue;
    }
    const double t = a.duration > 0 ? (now - a.start) / a.duration : 1.0;
    applyValue(*v, a.key, t >= 1 ? a.to : interpolate(a.from, a.to, easeInEaseOut(t)));
    if (t >= 1)
      ended.push_back(a.group);
    else
      keep.push_back(std::move(a));
  }
  for (ViewAnimation& a : e.views) keep.push_back(std::move(a));
  e.views.swap(keep);

  const std::vector<Layer*> layers = e.layers;
  for (Layer* l : layers) {
    if (std::find(e.layers.begin(), e.layers.end(), l) == e.layers.end()) continue;
    if (!l->advance(now)) std::erase(e.layers, l);
    if (View* v = l->view()) v->setNeedsDisplay();
  }
  for (auto& g : ended)
    if (g) g->finishOne();
  e.stopIfIdle();
}

void registerLayerAnimation(Layer* l) {
  Engine& e = engine();
  if (std::find(e.layers.begin(), e.layers.end(), l) == e.layers.end()) e.layers.push_back(l);
  e.ensureTimer();
}

void unregisterLayer(Layer* l) {
  std::erase(engine().layers, l);
  engine().stopIfIdle();
}

}  // namespace detail

// ---------------------------------------------------------------- groups

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
  AnimationContext ctx;
  ctx.group_ = std::make_shared<Group>();
  ctx.group_->completion = std::move(completion);
  auto group = ctx.group_;
  contextStack().push_back(&ctx);
  struct Pop {
    ~Pop() { contextStack().pop_back(); }
  } pop;
  if (changes) changes(ctx);
  group->built = true;
  group->maybeComplete();
}

AnimationContext* AnimationContext::currentContext() {
  return contextStack().empty() ? nullptr : contextStack().back();
}

// ---------------------------------------------------------------- animator

void Animator::setAlphaValue(double alpha) { setValue("alphaValue", alpha); }
void Animator::setFrame(const Rect& frame) { setValue("frame", frame); }
void Animator::setFrameOrigin(Point origin) {
  if (view_) setValue("frame", Rect(origin, view_->frame().size));
}

void Animator::setValue(const std::string& key, const AnimatableValue& value) {
  if (!view_) return;
  Engine& e = engine();
  AnimationContext* ctx = AnimationContext::currentContext();
  // A running animation of the same key gives way; its group counts it as ended.
  std::shared_ptr<AnimationContext::Group> replaced;
  for (auto it = e.views.begin(); it != e.views.end(); ++it)
    if (it->view.get() == view_ && it->key == key) {
      replaced = it->group;
      e.views.erase(it);
      break;
    }
  const std::optional<AnimatableValue> from = currentValue(*view_, key);
  if (!ctx || ctx->duration <= 0 || !from) {
    applyValue(*view_, key, value);
  } else {
    ++ctx->group_->pending;
    e.views.push_back({Weak<View>(view_), key, *from, value, detail::Dispatch::now(), ctx->duration, ctx->group_});
    e.ensureTimer();
  }
  if (replaced) replaced->finishOne();
}

void Animator::removeFromSuperview() {
  if (!view_) return;
  AnimationContext* ctx = AnimationContext::currentContext();
  if (!ctx) {
    view_->removeFromSuperview();
    return;
  }
  Weak<View> weak(view_);
  ctx->group_->atEnd.push_back([weak] {
    if (View* v = weak.get()) v->removeFromSuperview();
  });
}

}  // namespace ui
