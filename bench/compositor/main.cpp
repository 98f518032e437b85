// Cost of compositing one 1920x1080 frame (wrap the capture buffer, highlight, click ring, cursor, image
// watermark, hand the pixel buffer on) against one memcpy of the frame, measured in the same run.
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/FrameCompositor.h"

using namespace compositor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kRounds = 7, kPerRound = 200;

// Best round's mean, in milliseconds per call: the least disturbed by other work on the machine.
template <typename F>
double msPerCall(F&& f) {
  for (int i = 0; i < 20; ++i) f();
  double best = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kPerRound; ++i) f();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kPerRound;
    best = std::min(best, ms);
  }
  return best;
}

QImage logo() {
  QImage img(240, 80, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 255, 255, 160));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, 240, 80), 16, 16);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);

  std::vector<capture::PixelBufferRef> pool;
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_shared<capture::PixelBuffer>(kW, kH);
    for (size_t k = 0; k < b->dataSize(); ++k) b->baseAddress()[k] = uint8_t(k * 7 + i);
    for (size_t k = 3; k < b->dataSize(); k += 4) b->baseAddress()[k] = 255;
    pool.push_back(b);
  }

  FrameInputs in;
  in.captureRect = QRectF(0, 0, kW, kH);
  in.isShowMouse = in.isMouseHight = in.isMouseClickEffect = true;
  in.watermarkType = kWatermarkImage;
  in.watermarkImage = logo();
  in.placement = {0.8f, 0.2f, 1};
  const QRectF wm = watermarkRect(in.watermarkImage.size(), QSize(kW, kH), in.placement, false);

  FrameCompositor compositor;
  ClickState click;
  std::mutex timing;
  int frame = 0;
  capture::PixelBufferRef sink;
  auto compositeOne = [&] {
    if (frame % 15 == 0) {
      std::lock_guard<std::mutex> l(timing);
      click.isCursorClick = true;
      click.cursorEffectWidth = 30;
    }
    in.mouseLocation = QPointF(400 + (frame % 600), 300 + (frame % 400));
    QImage image = FrameCompositor::imageFromPixelBuffer(pool[size_t(frame) % pool.size()]);
    QImage out = compositor.appendMouseCursor(image, in, click, &timing);
    sink = FrameCompositor::pixelBufferFromCGImage(out, in.captureRect.size());
    ++frame;
  };

  std::vector<uint8_t> dst(pool[0]->dataSize());
  int copies = 0;
  auto copyOne = [&] {
    std::memcpy(dst.data(), pool[size_t(copies++) % pool.size()]->baseAddress(), dst.size());
  };

  // Quiet the ring's console trace while timing.
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) ::dup2(devNull, 2);
  const double composite = msPerCall(compositeOne);
  const double copy = msPerCall(copyOne);
  in.watermarkType = kWatermarkText;
  in.isTimeTextWatermark = true;
  in.timeFramStyles = {"yyyy-MM-dd HH:mm:ss"};
  in.textWatermarkFont = watermarkFont("DejaVu Sans", 30);
  const double timeText = msPerCall(compositeOne);
  std::fflush(stderr);
  if (savedErr >= 0) ::dup2(savedErr, 2);
  if (devNull >= 0) ::close(devNull);
  if (savedErr >= 0) ::close(savedErr);

  std::printf("frame 1920x1080, cursor + highlight + ring + image watermark %dx%d\n", int(wm.width()),
              int(wm.height()));
  std::printf("composite per frame:         %.3f ms\n", composite);
  std::printf("memcpy of one frame:         %.3f ms\n", copy);
  std::printf("ratio composite / memcpy:    %.2f (target <= 3)\n", composite / copy);
  std::printf("with the time text instead:  %.3f ms (%.2f x memcpy)\n", timeText, timeText / copy);
  return 0;
}
