#include "Recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace recording {

void fillFrame(std::vector<uint8_t>& px, int width, int height, int n, bool noise, uint32_t colour) {
  px.resize(size_t(width) * height * 4);
  auto* w = reinterpret_cast<uint32_t*>(px.data());
  if (colour) {
    std::fill(w, w + size_t(width) * height, colour);
  } else if (noise) {
    uint32_t s = 2463534242u + n * 7919u;
    for (size_t i = 0; i < size_t(width) * height; i++) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      w[i] = s | 0xff000000u;
    }
  } else {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        w[size_t(y) * width + x] = 0xff000000u | (uint32_t((y + n) & 255) << 16) | (uint32_t((x * 2) & 255) << 8) |
                                   uint32_t((x + y + 4 * n) & 255);
  }
}

void fillTone(std::vector<int32_t>& samples, int64_t first, int frames) {
  samples.resize(size_t(frames) * 2);
  for (int i = 0; i < frames; i++) {
    const int32_t v = static_cast<int32_t>(std::sin(2 * M_PI * 440 * double(first + i) / 44100) * 1e9);
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
}

int32_t pushVideoTaken(MediaEncoder* h, const VIDEO_PACKET* packet, int64_t ptsMs, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int32_t rc = apiEncoderPushVideo(h, packet, ptsMs);
  while (rc == 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rc = apiEncoderPushVideo(h, packet, ptsMs);
  }
  return rc;
}

Result record(const Spec& spec, const std::function<void(MediaEncoder*, int)>& afterFrame) {
  Result r;
  MediaEncoder* h = apiEncoderCreate();
  r.setOutputPath = apiEncoderSetOutputPath(h, spec.path.c_str());
  if (spec.audio) {
    apiEncoderSetAudioSrcContext(h, 2, 44100, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
    apiEncoderSetAudioBitrate(h, 12800);
    apiEncoderSetAudioEncodeContext(h, 2, 44100);
  }
  if (spec.video) {
    apiEncoderSetImageSize(h, spec.width, spec.height);
    apiEncoderSetImageFormat(h, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
    apiEncoderSetOutputSize(h, spec.width, spec.height);
    apiEncoderSetFps(h, spec.fps);
    apiEncoderSetVideoBitrate(h, spec.videoKbps);
  }
  apiEncoderSetOutputPath(h, spec.path.c_str());
  r.limitTime = apiEncoderSetLimitTime(h, spec.limitSeconds);
  r.limitSize = apiEncoderSetLimitSize(h, spec.limitMegabytes);
  r.encode = apiEncoderEncode(h);

  std::vector<uint8_t> px;
  std::vector<int32_t> sound;
  const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
  const auto t0 = std::chrono::steady_clock::now();
  auto pausedFor = std::chrono::duration<double>(0);
  int64_t samplesPushed = 0;
  bool anyFailed = false;
  auto afterFailure = [&](int rc) {
    if (anyFailed) {
      r.pushesAfterFailure++;
      if (rc >= 0) r.successesAfterFailure++;
    }
    if (rc < 0) anyFailed = true;
  };
  // The sound of frame i; false when the push failed.
  auto pushSound = [&](int i) {
    const int64_t due = std::llround((i + 1) * 44100.0 / spec.fps);
    fillTone(sound, samplesPushed, static_cast<int>(due - samplesPushed));
    samplesPushed = due;
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(sound.data()), static_cast<int32_t>(sound.size() * 4), 0};
    int rc = apiEncoderPushAudio(h, &a);
    afterFailure(rc);
    if (rc < 0) r.audioFailures++;
    return rc >= 0;
  };
  for (int i = 0; i < frames; i++) {
    const double ptsMs = i * 1000.0 / spec.fps;
    if (spec.speed > 0)
      std::this_thread::sleep_until(t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             pausedFor + std::chrono::duration<double>(ptsMs / 1000 / spec.speed)));
    bool failed = false;
    if (spec.video) {
      fillFrame(px, spec.width, spec.height, i, spec.noise, spec.colour);
      int32_t stride = spec.width * 4;
      if (spec.rowPadding) {
        // The same picture in rows with unused bytes after each (filled with a colour that must not show).
        std::vector<uint8_t> padded(size_t(stride + spec.rowPadding) * spec.height, 0x5a);
        for (int y = 0; y < spec.height; y++)
          std::copy_n(px.data() + size_t(stride) * y, stride, padded.data() + size_t(stride + spec.rowPadding) * y);
        stride += spec.rowPadding;
        px.swap(padded);
      }
      VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, spec.width, spec.height, stride, px.data(),
                     static_cast<int32_t>(px.size()), 0};
      const bool skipped = (spec.skipEvery > 0 && i % spec.skipEvery == spec.skipEvery - 1) ||
                           (i >= spec.skipFrom && i < spec.skipTo);
      int rc = skipped ? 1 : pushVideoTaken(h, &p, static_cast<int64_t>(ptsMs));
      afterFailure(rc);
      if (rc < 0) {
        r.videoFailures++;
        failed = true;
      }
      if (rc == 1) r.drops++;
      if (rc == 0) r.videoAccepted++;
    }
    if (spec.audio && spec.soundAfterPicture <= 0 && !pushSound(i)) failed = true;
    if (failed && r.firstFailedFrame < 0) r.firstFailedFrame = i;
    if (afterFrame) afterFrame(h, i);
    if (i == spec.pauseAfterFrame) {
      std::this_thread::sleep_for(std::chrono::duration<double>(spec.pauseSeconds));
      pausedFor += std::chrono::duration<double>(spec.pauseSeconds);
    }
  }
  apiEncodePushVideoTrailer(h);
  if (spec.audio && spec.soundAfterPicture > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(spec.soundAfterPicture));
    for (int i = 0; i < frames; i++)
      if (!pushSound(i) && r.firstFailedFrame < 0) r.firstFailedFrame = i;
  }
  apiEncodePushAudioTrailer(h);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(r.done = apiEncodeIsDone(h) == 1) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  r.encodedMs = apiEncoderGetEncodedTimestamp(h);
  r.fileSize = apiEncoderGetFileSize(h);
  r.close = apiEncoderClose(h);
  return r;
}

}  // namespace recording
