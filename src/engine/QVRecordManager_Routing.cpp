// Sample routing: sound to the meters and the encoder, screen frames through the compositor to the encoder,
// camera frames to the previews and, in camera mode, to the encoder.
#include <cstring>

#include <QImage>

#include "engine/EncodeManager.h"
#include "encoder/MediaEncoder.h"
#include "engine/QVRecordManager.h"
#include "platform/foundation/Log.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"

using capture::SampleBufferRef;
using foundation::consoleLog;

namespace {

bool isRecordingStatus(unsigned long s) { return s == QVRecordStatusRecording || s == QVRecordStatusResumed; }

// The encoder record of one frame; it points into the pixel buffer, which outlives the push.
VIDEO_PACKET packetFor(const capture::PixelBufferRef& buffer) {
  VIDEO_PACKET p{};
  p.format = 1005;
  p.width = static_cast<int32_t>(buffer->width());
  p.height = static_cast<int32_t>(buffer->height());
  p.bytesPerRow = static_cast<int32_t>(buffer->bytesPerRow());
  p.data = buffer->baseAddress();
  p.size = static_cast<int32_t>(buffer->dataSize());
  return p;
}

long videoBitrateForQuality(long framItemIndex) {
  return framItemIndex == 0 ? 8000 : framItemIndex == 1 ? 5000 : 3000;
}

QRectF toQRect(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

void QVRecordManager::captureOutput(capture::CaptureOutput* output, const SampleBufferRef& sampleBuffer,
                                    capture::CaptureConnection* connection) {
  EncodeManager* encoder = encodeManager();
  const unsigned long s = status;
  const Routes r = routes();
  // After a stop the sound goes on until it reaches the stop (takeSoundUpTo).
  if (connection == r.audioConnection && output == r.audioOutput && (isRecordingStatus(s) || soundTail_.load()) &&
      encoder->isWorking && recordAudioType != QVRecordAudioTypeNone && !soundAwaitsPictures_.load()) {
    audioVolum(*sampleBuffer);
    {
      std::lock_guard<std::mutex> lock(soundMutex_);
      const double now = env.now();
      if (soundLost_.exchange(false)) {
        // Sound again after a lost source: silence up to this buffer's first sample.
        const double rate = sampleBuffer->audioFormat.sampleRate;
        fillLostSound(rate > 0 ? now - static_cast<double>(sampleBuffer->numSamples()) / rate : now);
        consoleLog("sound capture: sound arrives again; the gap is filled with silence");
      }
      if (const SampleBufferRef aligned = soundClock_.align(sampleBuffer, now)) encoder->encoderPushAudio(*aligned);
      lastSoundArrival_ = now;
    }
    if (soundTail_.load()) soundTailArrived_.notify_all();
    sendDuration();
    return;
  }
  if (connection == r.screenConnection && output == r.screenOutput && isRecordingStatus(s) && encoder->isWorking &&
      recordVideoType != QVRecordVideoTypeAudioOnly) {
    screenFramePath(sampleBuffer);
    return;
  }
  if (output == r.videoOutput && connection == r.videoConnection) {
    cameraFramePath(sampleBuffer);
    return;
  }
  if (output == r.screenOutput) return;
  if (output == r.videoOutput) {
    if (!sampleBuffer->imageBuffer) return;
    capture::PixelBufferRef mirrored = mirroredPixelBuffer(*sampleBuffer->imageBuffer);
    if (!mirrored) return;
    QImage picture = compositor::FrameCompositor::imageFromPixelBuffer(mirrored);
    dispatch::main().async(whileAlive([this, picture] {
      if (env.showCameraPicture) env.showCameraPicture(picture, false);
    }));
    return;
  }
  // Sound that no rule took is metered; a frame of an output replaced meanwhile is dropped.
  if (sampleBuffer->mediaType == capture::MediaType::Audio) audioVolum(*sampleBuffer);
}

void QVRecordManager::screenFramePath(const SampleBufferRef& sampleBuffer) {
  AppDelegate* app = shared();
  if (!compositor_) compositor_ = std::make_unique<compositor::FrameCompositor>();

  const std::optional<double> stamp = pictureTimestamp(sampleBuffer->presentationTime);
  if (!stamp) return;
  const double t = *stamp;

  compositor::FrameInputs in;
  if (env.frameSettings) env.frameSettings(in);
  in.mainScreenHeight = mainScreenHeight_;
  if (auto pointer = windowserver::pointerLocation())
    in.mouseLocation = QPointF(pointer->x, in.mainScreenHeight - pointer->y);

  QImage picture;
  Rect rect;
  if (recordVideoType == QVRecordVideoTypeWindow) {
    compositor::WindowCapture window;
    {
      auto lock = timing.lock();
      window.desktopElements = lock->desktopElements;
      window.exceptWinodwArrayEmpty = lock->exceptWinodwArray.empty();
      window.captureRect = toQRect(lock->captureRect);
    }
    window.selectedWindowNumber = app->selectedWindowNumber;
    window.windowBounds = [](int64_t number) -> std::optional<QRectF> {
      auto info = windowserver::windowInfo(static_cast<uint32_t>(number));
      if (!info) return std::nullopt;
      return toQRect(info->bounds);
    };
    window.imageOfWindows = [](const std::vector<int64_t>& numbers, const QRectF& r) {
      std::vector<uint32_t> ids(numbers.begin(), numbers.end());
      windowserver::Image img = windowserver::imageOfWindows({r.x(), r.y(), r.width(), r.height()}, ids);
      if (img.isNull()) return QImage();
      return QImage(img.data.data(), img.width, img.height, static_cast<qsizetype>(img.bytesPerRow),
                    QImage::Format_ARGB32_Premultiplied)
          .copy();
    };
    window.imageOfScreenRect = [](const QRectF& r) {
      windowserver::Image img = windowserver::imageOfScreenRect({r.x(), r.y(), r.width(), r.height()});
      if (img.isNull()) return QImage();
      return QImage(img.data.data(), img.width, img.height, static_cast<qsizetype>(img.bytesPerRow),
                    QImage::Format_ARGB32_Premultiplied)
          .copy();
    };
    in.isWindowMode = true;
    in.captureRect = window.captureRect;
    picture = compositor_->getCapturedImage(window, in, timing.unlockedValue().click, &timing.mutex());
    auto lock = timing.lock();
    lock->captureRect = {window.captureRect.x(), window.captureRect.y(), window.captureRect.width(),
                         window.captureRect.height()};
    rect = lock->captureRect;
  } else {
    rect = captureRect();
    if (rect.isZero())
      if (const std::optional<ScreenDescription> current = screen()) rect = current->frame;
    in.captureRect = toQRect(rect);
    QImage frame = compositor::FrameCompositor::imageFromPixelBuffer(sampleBuffer->imageBuffer);
    picture = compositor_->appendMouseCursor(frame, in, timing.unlockedValue().click, &timing.mutex());
  }

  capture::PixelBufferRef buffer =
      compositor::FrameCompositor::pixelBufferFromCGImage(picture, QSizeF(rect.width, rect.height));
  picture = QImage();
  // Nothing to push (the compositor logged why): no frame was handed over, so no duration either.
  if (!buffer) return;
  // The main thread is that far behind: this frame is dropped here (the encoder's queue could not take it
  // either once the main thread catches up).
  const size_t bytes = buffer->dataSize();
  const size_t pending = handOffBytes_->load();
  if (pending > 0 && pending + bytes > kHandOffBudget) {
    handOffsDropped_++;
    return;
  }
  handOffBytes_->fetch_add(bytes);
  // The bytes are given back when the task goes, whether it ran or not.
  auto slot = std::shared_ptr<void>(nullptr, [counter = handOffBytes_, bytes](void*) { counter->fetch_sub(bytes); });
  {
    std::lock_guard<std::mutex> lock(heldFramesMutex_);
    heldFrames_.push_back({buffer, t, std::move(slot)});
  }
  dispatch::main().async(whileAlive([this] { pushOldestHeldFrame(); }));
  sendDuration();
}

void QVRecordManager::pushOldestHeldFrame() {
  HeldFrame frame;
  {
    std::lock_guard<std::mutex> lock(heldFramesMutex_);
    // A stop pushed it already.
    if (heldFrames_.empty()) return;
    frame = std::move(heldFrames_.front());
    heldFrames_.pop_front();
  }
  VIDEO_PACKET packet = packetFor(frame.buffer);
  encodeManager()->encoderPushVideo(&packet, frame.t * 1000.0);
}

void QVRecordManager::pushHeldFramesUpTo(double upTo) {
  // The status says stopped: a frame path that began before finishes its hand-off first, no later one starts.
  for (const auto& queue : {screenOutputQueue, videoOutputQueue})
    if (queue) queue->sync([] {});
  std::deque<HeldFrame> frames;
  {
    std::lock_guard<std::mutex> lock(heldFramesMutex_);
    frames.swap(heldFrames_);
  }
  size_t late = 0;
  for (HeldFrame& frame : frames) {
    if (frame.t > upTo) {
      ++late;
      continue;
    }
    VIDEO_PACKET packet = packetFor(frame.buffer);
    encodeManager()->encoderPushVideo(&packet, frame.t * 1000.0);
  }
  if (late > 0) consoleLog("%zu frames taken after the stop left out", late);
}

void QVRecordManager::cameraFramePath(const SampleBufferRef& sampleBuffer) {
  if (!sampleBuffer->imageBuffer) return;
  capture::PixelBufferRef mirrored = mirroredPixelBuffer(*sampleBuffer->imageBuffer);
  if (!mirrored) return;
  AppDelegate* app = shared();
  EncodeManager* encoder = encodeManager();
  if (status == QVRecordStatusStopped && recordVideoType == QVRecordVideoTypeCamera) {
    encoder->videoBitrate = videoBitrateForQuality(app->framItemIndex);
    encoder->imageSize = {static_cast<double>(mirrored->width()), static_cast<double>(mirrored->height())};
    encoder->fps = app->fps.load();
  }
  QImage picture = compositor::FrameCompositor::imageFromPixelBuffer(mirrored);
  // A camera recording's frame is stamped as it is taken and held for the main thread like a screen frame,
  // so that one still waiting at a stop goes into the file too.
  const std::optional<double> t =
      recordVideoType == QVRecordVideoTypeCamera && isRecordingStatus(status) ? pictureTimestamp(sampleBuffer->presentationTime) : std::nullopt;
  const bool recorded = t.has_value();
  if (recorded) {
    std::lock_guard<std::mutex> lock(heldFramesMutex_);
    heldFrames_.push_back({mirrored, *t, nullptr});
  }
  dispatch::main().async(whileAlive([this, picture, recorded] {
    if (env.showCameraPicture) env.showCameraPicture(picture, recordVideoType == QVRecordVideoTypeCamera);
    if (recorded) {
      pushOldestHeldFrame();
      sendDuration();
    }
  }));
}

capture::PixelBufferRef QVRecordManager::mirroredPixelBuffer(const capture::PixelBuffer& source) {
  const int w = source.width(), h = source.height();
  if (w <= 0 || h <= 0 || source.bytesPerRow() < static_cast<size_t>(w) * 4) {
    foundation::consoleLog("CVPixelBufferCreate failed : %d", -1);
    return nullptr;
  }
  auto out = std::make_shared<capture::PixelBuffer>(w, h);
  const uint8_t* src = source.baseAddress();
  uint8_t* dst = out->baseAddress();
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * source.bytesPerRow());
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * out->bytesPerRow());
    for (int x = 0; x < w; ++x) d[x] = s[w - 1 - x];
  }
  return out;
}

void QVRecordManager::sendDuration() {
  if (!delegate) return;
  const double ms = encodeManager()->countRecordedDuration();
  delegate->recordScreenTimeDuration(static_cast<int32_t>(ms / 1000.0));
}

void QVRecordManager::audioVolum(const capture::SampleBuffer& sampleBuffer) {
  const int64_t peak = metering::peakMagnitude(sampleBuffer);
  dispatch::main().async(whileAlive([this, peak] {
    metering::LevelContext ctx = env.levelContext ? env.levelContext() : metering::LevelContext{};
    ctx.recordVideoType = static_cast<int>(recordVideoType.load());
    ctx.recordAudioType = static_cast<int>(recordAudioType.load());
    ctx.status = static_cast<int>(status.load());
    const metering::LevelUpdate update = metering::levelUpdateForPeak(peak, ctx);
    if (!update.apply) return;
    volum = update.volum;
    if (env.applyLevelUpdate) env.applyLevelUpdate(update);
  }));
}
