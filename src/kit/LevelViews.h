#pragma once
// The two sound-level views: a vertical level bar (a dark rounded trough whose coloured track fills it from the
// bottom) and the scrolling sound wave of the sound-only panel (one vertical line per point of width, cut to
// its own outline).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class VLVoiceFilter;

// A level view's link to the main queue: made with the view on the main thread, it is the only thing a meter
// update hands across threads. At most one update waits on the main queue at a time; it shows the latest value.
struct LevelViewMailbox {
  ui::View* view = nullptr;  // cleared when the view dies; read on the main queue only
  std::atomic<bool> queued{false};
};

class NSVertProgressView : public ui::View {
 public:
  explicit NSVertProgressView(const ui::Rect& frame);
  ~NSVertProgressView() override;

  ui::View* trackView() const { return trackView_; }
  const ui::Color& trackColor() const { return trackColor_; }
  void setTrackColor(const ui::Color& c);
  float progress() const { return progress_.load(); }
  // Stores the fraction (not clamped) and updates the track on the main queue with the latest value; may be
  // called from any thread while the view lives.
  void setProgress(float p);

  static ui::Color troughColor() { return ui::Color::rgb255(49, 49, 61); }

 private:
  ui::View* trackView_ = nullptr;
  ui::Color trackColor_ = ui::Color::clearColor();
  std::atomic<float> progress_{0};
  std::shared_ptr<LevelViewMailbox> mailbox_;
  void showProgress();
};

// One wave column.
struct VoiceStroke {
  float point_x = 0;   // never set or read: the column's index is its x
  float point_y = 0;   // half-height of the column's line
  const void* path = nullptr;  // never set or read
  int32_t blendMode = 0;
  double strokeWidth = 1;
  bool isRecording = false;  // green while recording, white otherwise
};

class VLVoiceWaveView : public ui::ImageView {
 public:
  explicit VLVoiceWaveView(const ui::Rect& frame);
  explicit VLVoiceWaveView(const ui::Coder& coder);
  ~VLVoiceWaveView() override;

  // The columns, left to right; made on first use with floor(width) + 1 columns at level 0.5.
  std::vector<VoiceStroke>& pointArray();
  bool hasPointArray() const { return pointArrayMade_; }
  float width = 0;
  ui::Rect initialFrame;
  double initialWidth = 0;
  bool islock = false;
  ui::Color lineColor = ui::Color::whiteColor();
  double lineWidth = 1;
  double lineDistance = 10;
  std::shared_ptr<ui::ShapeLayer> shapeLayer;
  std::shared_ptr<VLVoiceFilter> filter;  // the metering's filter; the view never uses it
  std::vector<VoiceStroke> tempPointArray;
  double frameWidth = 0;
  double frameStart = 0;
  bool talking = false;
  ui::View* lastProgressLayer = nullptr;
  std::vector<std::shared_ptr<ui::Layer>> trackLayers;
  ui::TextField* recordCurrentTimelabel();

  void setConfig();
  void addTrack() {}
  // Asks for a redraw on the main queue (one at a time; any thread while the view lives).
  void updateSampleData();

  // The centre line of the wave in the view's own coordinates.
  static constexpr double kCenterY = 34;

  void setFrame(const ui::Rect& frame) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 private:
  std::vector<VoiceStroke> pointArray_;
  bool pointArrayMade_ = false;
  std::unique_ptr<ui::TextField> timeLabel_;
  std::shared_ptr<LevelViewMailbox> mailbox_;
};
