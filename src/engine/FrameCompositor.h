#pragma once
// Per-frame compositing of screen recordings: the highlight disc, the click ring, the arrow cursor and the
// watermark, drawn over the captured picture; the conversions between capture pixel buffers and images; the
// window-mode picture; watermark texts rendered into images.
//
// Coordinates. Every rectangle and point taken or answered here uses the drawing convention of the frame:
// origin at the lower-left corner, y up, in points, one frame pixel per point. Global positions (mouse,
// capture rectangle) have their origin at the lower-left corner of the main screen. QImage rows run top to
// bottom: flipRect() converts a rectangle between the two conventions. Window-server bounds (window mode)
// have their origin at the top-left corner of the main screen, y down.
//
// Threads. A FrameCompositor composites one frame at a time (the screen capture queue). Its only shared
// state is the click state, which the caller's timing lock guards: the compositor takes that lock around the
// click step alone, never while it paints.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/SampleBuffer.h"

namespace foundation {
class UserDefaults;
}

namespace compositor {

// --- Geometry -------------------------------------------------------------------------------------------

// W x H of the frame: each side of the capture rectangle truncated toward zero (negative or NaN sides give 0).
QSize frameSizeForCaptureRect(const QRectF& captureRect);
// Mirrors a rectangle vertically inside a container of the given height: lower-left origin <-> top-left
// origin (frame drawing coordinates <-> QImage rows, window-server bounds <-> global screen coordinates).
QRectF flipRect(const QRectF& rect, double containerHeight);
// Each of x, y, width and height rounded down to an even number (2 * floor(v / 2)).
QRectF evenRect(const QRectF& rect);

struct CursorImage {
  QImage image;     // drawn at its size in points (one pixel per point)
  QPointF hotSpot;  // from the image's top-left corner, y down
};
// The standard arrow, black with a white outline. Its hot spot (the tip) sits a quarter of the image height
// below the top so that the cursor origin rule below puts the tip on the pointer.
const CursorImage& standardArrowCursor();

struct CursorGeometry {
  int ox = 0, oy = 0;       // lower-left corner of the cursor image in the frame
  int cw = 0, ch = 0;       // cursor image size, truncated
  double kx = 0, ky = 0;    // cursor centre
};
// mx, my, cw, ch truncated; ox = trunc(mx - rx - hx), oy = trunc(my - ry - (ch / 2 + hy)) with ch / 2 in
// whole numbers; (kx, ky) = (ox + cw * 0.5, oy + ch * 0.5). captureOrigin is the capture rectangle's lower-left
// corner in global coordinates.
CursorGeometry cursorGeometry(QPointF mouseLocation, QPointF captureOrigin, QSizeF cursorSize, QPointF hotSpot);

// --- Click state ----------------------------------------------------------------------------------------

// The recorder's isCursorClick / cursorEffectWidth / cursorCenter. A click sets isCursorClick and a width of 30.
struct ClickState {
  bool isCursorClick = false;
  float cursorEffectWidth = 0;
  QPointF cursorCenter;  // lower-left corner of the ring's 60 x 60 square in the frame
};

struct ClickStep {
  bool drawHighlight = false;
  bool drawRing = false;
  QPointF ringOrigin;       // lower-left corner of the ring's 60 x 60 square
  double ringRadius = 0;    // cursorEffectWidth / 2 - 6
  float cursorEffectWidth = 0;  // the advanced counter of a drawn ring (for the trace line)
};
// One frame's click step: decides the highlight disc (left out under a ring round an unmoved cursor) and
// advances a running ring (position fixed at counter 30, +2 a frame, ends at 60 drawing nothing). The caller
// holds its timing lock around this call.
ClickStep advanceClickState(ClickState& click, const CursorGeometry& g, bool isMouseHight, bool isMouseClickEffect);

// --- Watermark ------------------------------------------------------------------------------------------

enum : unsigned { kWatermarkText = 0, kWatermarkImage = 1, kWatermarkNone = 2 };

// "Watermark_center_x", "Watermark_center_y", "Watermark_scale"; an absent key is 0.
struct WatermarkPlacement {
  float centerX = 0;
  float centerY = 0;
  float scale = 0;
};
WatermarkPlacement readWatermarkPlacement(const foundation::UserDefaults& defaults);

// Where a watermark of the given size (points) goes in a frame: scaled by scale * W / 594 after capping its
// width at 560, centred on (centerX * W, centerY * H). A time text with a centre coordinate not above 0 keeps
// its edge on the frame's edge instead.
QRectF watermarkRect(QSizeF imageSize, QSize frameSize, const WatermarkPlacement& placement, bool isTimeText);

// The date and time in the local time zone, in styles[styleIndex] when styleIndex (taken as unsigned) is in
// range, else in styles[0]; empty when there is no style.
std::string timeTextForDate(const std::vector<std::string>& styles, int64_t styleIndex, double secondsSince1970);

// The watermark font: the family of that name at the whole-number size; the system font at that size when the
// name is empty, of size 20 when no such family exists. A size below 1 is 20. Sizes are points of the frame
// (pixels).
QFont watermarkFont(const std::string& fontName, double pointSize);

// +[AppDelegate saveImageWithText:]: the text measured within 1080 x 1080 points (wrapping lines) and drawn
// into an image of exactly that size, in the font and the colour with its alpha replaced by `alpha`.
// An empty text gives a null (0 x 0) image. A font given in typographic points is taken as frame points.
QImage saveImageWithText(const std::string& text, const QFont& font, const QColor& color, float alpha);

// Re-renders only when the text or one of its attributes changes (the time text changes once a second).
class WatermarkTextCache {
 public:
  QImage imageWithText(const std::string& text, const QFont& font, const QColor& color, float alpha);

 private:
  bool valid_ = false;
  std::string text_;
  QFont font_;
  QRgb color_ = 0;
  float alpha_ = 0;
  QImage image_;
};

// A watermark image file as ARGB32 premultiplied. A missing, unreadable or corrupt file, or one larger than
// kMaxWatermarkPixels, gives a null image and a log line.
constexpr int64_t kMaxWatermarkPixels = 64LL * 1000 * 1000;
QImage loadWatermarkImage(const std::string& path);

// --- Frames ---------------------------------------------------------------------------------------------

// What one frame needs, taken whole at the start of the frame.
struct FrameInputs {
  // Points, lower-left origin in global coordinates. In window mode: the window-server bounds (top-left
  // origin, y down), converted with mainScreenHeight before the cursor step.
  QRectF captureRect;
  bool isWindowMode = false;
  double mainScreenHeight = 0;  // points
  QPointF mouseLocation;        // points, lower-left origin in global coordinates
  CursorImage cursor = standardArrowCursor();

  bool isMouseHight = false;
  bool isMouseClickEffect = false;
  bool isShowMouse = false;

  unsigned watermarkType = kWatermarkNone;
  bool isTimeTextWatermark = false;
  QImage watermarkImage;  // custom text (type 0) or the image file (type 1)
  std::vector<std::string> timeFramStyles;
  int64_t timeFramStyleIndex = 0;
  QFont textWatermarkFont;
  QColor textWatermarkColor = Qt::red;
  float watermarkAlpha = 1;
  WatermarkPlacement placement;  // read from the settings store on frames that draw a watermark
  std::optional<double> timeTextDate;  // seconds since 1970; the wall clock when absent
};

// Window mode: what getCapturedImage needs of the recorder and of the window server.
struct WindowCapture {
  std::vector<int64_t> desktopElements;
  bool exceptWinodwArrayEmpty = true;
  int64_t selectedWindowNumber = 0;
  // In/out: window-server bounds of the chosen window, rounded down to even numbers. The caller writes it back
  // to the recorder's captureRect under its timing lock.
  QRectF captureRect;
  // The window server: a window's bounds; the image of these windows alone in the rectangle at one pixel per
  // point; the image of everything on screen in the rectangle at the screen's resolution. A null image means
  // no picture.
  std::function<std::optional<QRectF>(int64_t windowNumber)> windowBounds;
  std::function<QImage(const std::vector<int64_t>& windows, const QRectF& rect)> imageOfWindows;
  std::function<QImage(const QRectF& rect)> imageOfScreenRect;
};

class FrameCompositor {
 public:
  // The buffer's pixels as an image without copying; the image keeps the buffer alive and paints into it.
  // Null for an empty buffer or one whose rows cannot hold its width.
  static QImage imageFromPixelBuffer(const capture::PixelBufferRef& buffer);

  // Composites one frame of W x H (the capture rectangle's size). A frame of that size is painted in place
  // (pass the only reference so that nothing is copied); another size is first scaled to W x H. Answers the
  // composite, or a null image (logged once until a frame is made again) when no frame can be made.
  QImage appendMouseCursor(QImage& frame, const FrameInputs& in, ClickState& click, std::mutex* timingLock = nullptr);

  // Window mode: follows the chosen window (window.captureRect), takes its picture from the window server and
  // composites it. Null (logged once) when there is no picture.
  QImage getCapturedImage(WindowCapture& window, FrameInputs in, ClickState& click, std::mutex* timingLock = nullptr);

  // An encoder pixel buffer of size (each side truncated). An image of exactly that size is shared, not
  // copied; another is drawn unscaled from the lower-left corner into a new zeroed buffer. Null for a null
  // image or an empty size.
  static capture::PixelBufferRef pixelBufferFromCGImage(const QImage& image, QSizeF size);

 private:
  void paintWatermark(QImage& frame, const FrameInputs& in);
  void noFrame(const char* why, double w, double h);

  WatermarkTextCache timeText_;
  qint64 scaledKey_ = 0;
  QSize scaledSize_;
  QImage scaled_;
  bool loggedNoFrame_ = false;
};

}  // namespace compositor
