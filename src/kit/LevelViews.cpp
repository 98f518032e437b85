#include "LevelViews.h"

#include <cmath>

#include "kit/KitSupport.h"

using namespace ui;

// ---------------------------------------------------------------- NSVertProgressView

namespace {

// Posts `show` for the view unless an update of it already waits; only the mailbox crosses threads.
void postOnce(const std::shared_ptr<LevelViewMailbox>& box, void (*show)(View*)) {
  if (box->queued.exchange(true)) return;
  kit::mainAsync([box, show] {
    box->queued = false;
    if (box->view) show(box->view);
  });
}

}  // namespace

NSVertProgressView::NSVertProgressView(const Rect& frame)
    : View(frame), mailbox_(std::make_shared<LevelViewMailbox>()) {
  mailbox_->view = this;
  const double w = frame.size.width;
  auto track = std::make_unique<View>(Rect(0, 0, w, 0));
  track->setWantsLayer(true);
  track->layer()->setCornerRadius(w * 0.5);
  track->layer()->setMasksToBounds(true);
  trackView_ = addSubview(std::move(track));
  setWantsLayer(true);
  layer()->setMasksToBounds(true);
  layer()->setBackgroundColor(troughColor());
  layer()->setBorderWidth(0);
  layer()->setCornerRadius(0.5 * w);
}

void NSVertProgressView::setTrackColor(const Color& c) {
  trackColor_ = c;
  trackView_->layer()->setBackgroundColor(c);
}

NSVertProgressView::~NSVertProgressView() { mailbox_->view = nullptr; }

void NSVertProgressView::setProgress(float p) {
  progress_ = p;
  // The value is read when the update runs, so a burst of updates ends on the last one.
  postOnce(mailbox_, [](View* v) { static_cast<NSVertProgressView*>(v)->showProgress(); });
}

void NSVertProgressView::showProgress() {
  trackView_->setFrame(Rect(0, 0, frame().size.width, progress_.load() * frame().size.height));
}

// ---------------------------------------------------------------- VLVoiceWaveView

VLVoiceWaveView::VLVoiceWaveView(const Rect& frame)
    : ImageView(frame), mailbox_(std::make_shared<LevelViewMailbox>()) {
  mailbox_->view = this;
  setConfig();
}
VLVoiceWaveView::VLVoiceWaveView(const Coder& coder)
    : ImageView(coder), mailbox_(std::make_shared<LevelViewMailbox>()) {
  mailbox_->view = this;
  setConfig();
}
VLVoiceWaveView::~VLVoiceWaveView() { mailbox_->view = nullptr; }

void VLVoiceWaveView::setConfig() {
  frameWidth = 0;
  width = static_cast<float>(frame().size.width);
  initialWidth = frame().size.width;
  initialFrame = frame();
  lineWidth = 1.0;
  lineDistance = 10.0;
  lineColor = Color::whiteColor();
  setWantsLayer(true);
  layer()->setBackgroundColor(Color::clearColor());
  layer()->setMasksToBounds(true);
}

std::vector<VoiceStroke>& VLVoiceWaveView::pointArray() {
  if (!pointArrayMade_) {
    pointArrayMade_ = true;
    if (width >= 0) {
      auto column = [] {
        VoiceStroke s;
        s.blendMode = 0;
        s.strokeWidth = 1.0;
        s.point_y = 0.5f;
        s.isRecording = false;
        return s;
      };
      pointArray_.push_back(column());
      for (int i = 1; i <= static_cast<int>(std::floor(width)); ++i) pointArray_.push_back(column());
    }
  }
  return pointArray_;
}

TextField* VLVoiceWaveView::recordCurrentTimelabel() {
  if (!timeLabel_) {
    timeLabel_ = std::make_unique<TextField>(Rect(width - 100, 43, 100, 25));
    timeLabel_->setBackgroundColor(Color::clearColor());
    timeLabel_->setDrawsBackground(false);
    timeLabel_->setTextColor(Color::whiteColor());
    timeLabel_->setAlignment(TextAlignment::Center);
    timeLabel_->setFont(Font::systemFontOfSize(14));
    timeLabel_->setStringValue("00:00:00");
    timeLabel_->setEditable(false);
    timeLabel_->setBordered(false);
  }
  return timeLabel_.get();
}

void VLVoiceWaveView::updateSampleData() {
  postOnce(mailbox_, [](View* v) { v->setNeedsDisplay(true); });
}

void VLVoiceWaveView::setFrame(const Rect& f) {
  ImageView::setFrame(f);
  if (superview()) width = static_cast<float>(f.size.width);
}

void VLVoiceWaveView::drawRect(const Rect& r, GraphicsContext& ctx) {
  islock = true;
  ImageView::drawRect(r, ctx);
  if (!(r.size.height > 0)) {
    islock = false;
    return;
  }
  double m = r.midY();
  if (std::isnan(m)) m = 0;
  BezierPath outline;
  outline.moveToPoint({0, m});
  // The count is read on every step: the list may change between two redraws, never during one.
  for (size_t i = 0; i < pointArray().size(); ++i) {
    const VoiceStroke& s = pointArray()[i];
    const double L = std::isnan(s.point_y) ? 0 : s.point_y;
    const double x = static_cast<double>(i);
    ctx.strokeLine({x, kCenterY + L}, {x, kCenterY - L}, s.isRecording ? Color::greenColor() : Color::whiteColor(), 1);
    outline.lineToPoint({x, kCenterY + L});
  }
  outline.lineToPoint({frame().size.width, m});
  BezierPath mask = outline;
  BezierPath mirrored = outline;
  mirrored.transform(1, 0, 0, -1, 0, r.size.height);  // y -> height of r - y
  mask.appendPath(mirrored);
  if (!shapeLayer) shapeLayer = std::make_shared<ShapeLayer>();
  shapeLayer->setPath(mask);
  shapeLayer->strokeStart = 0;
  shapeLayer->strokeEnd = 1;
  shapeLayer->setFillColor(lineColor);
  shapeLayer->setLineWidth(1.5);
  layer()->addSublayer(shapeLayer);
  layer()->setMask(shapeLayer);
  islock = false;
}
