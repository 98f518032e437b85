#pragma once
// The countdown ring: counts down from a number of seconds, one tick per interval, shows the seconds left as
// two images (a ring that turns once per tick, a digit on top) and tells its delegate once when the time is
// up. CircleDownCounter places a ring centred in a view and starts it.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

class CircleCounterView;

class CircleCounterViewDelegate {
 public:
  virtual ~CircleCounterViewDelegate() = default;
  virtual void counterDownFinished(CircleCounterView& counter) = 0;
};

class CircleCounterView : public ui::View {
 public:
  explicit CircleCounterView(const ui::Rect& frame);
  ~CircleCounterView() override;

  ui::ImageView* imageBgView() const { return imageBgView_; }
  ui::ImageView* imageView() const { return imageView_; }
  CircleCounterViewDelegate* delegate = nullptr;  // weak

  // Stored appearance values; what the ring shows comes from its images.
  ui::Color numberColor = ui::Color::blackColor();
  ui::Font numberFont = ui::Font::fontWithName("Courier-Bold", 20);
  ui::Color circleColor = ui::Color::blackColor();
  double circleBorderWidth = 6;
  std::string timeFormatString = "%.0f";
  bool circleIncre = false;
  float circleTimeInterval = 1.0f;

  // Starts unless s is not above 0 or the ring has run: time left := s + 2, the first tick at once.
  void startWithSeconds(float s);
  // Tick interval := s / 10 when s < i, else i.
  void startWithSeconds(float s, float i);
  void startWithSeconds(float s, float i, const std::string& timeFormat);
  void stop() { running_ = false; }
  // One tick; the ticks' timers call it.
  void updateTime();
  void startAnimtion(bool reverse);
  void stopAnimation();
  void update() {}

  bool isRunning() const { return running_; }
  bool isFinished() const { return finished_; }
  float timeLeft() const { return timeLeft_; }
  float tickInterval() const { return tickInterval_; }
  int segments() const { return segments_; }
  // Whether the ring image is turning, and how far it has turned (radians, 0 to 2 pi).
  bool isTurning() const;
  double turnAngle() const;

  // The image names for a time left: "0%.f.png" above 9 (else "00%.f.png") for the ring, "%.f.png" for the
  // digit.
  static std::string ringImageName(float t);
  static std::string digitImageName(float t);
  // A resource image by the design's file name (resources are named without the extension).
  static ui::Image countdownImage(const std::string& fileName);

 private:
  ui::ImageView* imageBgView_ = nullptr;  // owned as subviews
  ui::ImageView* imageView_ = nullptr;
  bool running_ = false;
  float timeLeft_ = 20;
  float tickInterval_ = 1;
  float startSeconds_ = 0;
  double tickStart_ = 0;  // monotonic seconds
  long ticks_ = 0;
  int segments_ = 0;
  bool finished_ = false;
  std::shared_ptr<ui::Timer> tickTimer_;
};

class CircleDownCounter : public CircleCounterViewDelegate {
 public:
  static CircleCounterView* showCircleDownWithSeconds(float s, ui::View& v, ui::Size size, int type);
  static CircleCounterView* showCircleDownWithSeconds(float s, ui::View& v, ui::Size size) {
    return showCircleDownWithSeconds(s, v, size, 0);
  }
  static CircleCounterView* showCircleDownWithSeconds(float s, ui::View& v) {
    return showCircleDownWithSeconds(s, v, ui::Size{44, 44}, 0);
  }
  static void removeCircleViewFromView(ui::View& v);
  static CircleCounterView* circleViewInView(ui::View& v);
  // A rectangle of the size centred in the view's bounds.
  static ui::Rect frameOfCircleViewOfSize(ui::Size size, const ui::View& v);
  static CircleDownCounter& circleDownCounter();
  // Removes the finished ring from its superview.
  void counterDownFinished(CircleCounterView& counter) override;
};
