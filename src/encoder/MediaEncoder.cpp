// The exported C functions: each looks its handle up among the live ones, so that a call on a closed or
// foreign handle answers MEDIA_ENCODER_EHANDLE instead of touching freed memory, and no C++ exception
// crosses the C boundary.
#include "MediaEncoder.h"

#include <cstring>
#include <mutex>
#include <string>
#include <new>
#include <unordered_set>

#include "Encoder.h"
#include "EncoderLog.h"
#include "RecordingMarker.h"

extern "C" {
#include <libavutil/log.h>
}

struct MediaEncoder {
  media_encoder::Encoder impl;
};

namespace {

std::mutex& liveMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<MediaEncoder*>& live() {
  static std::unordered_set<MediaEncoder*> s;
  return s;
}

bool isLive(MediaEncoder* h) {
  std::lock_guard<std::mutex> lock(liveMutex());
  return h && live().count(h);
}

template <class R, class F>
R call(MediaEncoder* h, R fallback, F f) {
  if (!isLive(h)) return fallback;
  try {
    return f(h->impl);
  } catch (const std::bad_alloc&) {
    media_encoder::log("out of memory");
    return static_cast<R>(MEDIA_ENCODER_ENOMEM);
  } catch (...) {
    media_encoder::log("unexpected failure");
    return fallback;
  }
}

}  // namespace

using media_encoder::Encoder;

extern "C" {

MediaEncoder* apiEncoderCreate(void) {
  static std::once_flag quiet;
  // FFmpeg's informational chatter (x264's statistics) is not for the recorder's console.
  std::call_once(quiet, [] {
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
  });
  MediaEncoder* h = new (std::nothrow) MediaEncoder;
  if (!h) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(liveMutex());
    live().insert(h);
  } catch (...) {
    delete h;
    return nullptr;
  }
  return h;
}

int32_t apiEncoderSetOutputPath(MediaEncoder* h, const char* utf8Path) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setOutputPath(utf8Path); });
}

int32_t apiEncoderSetImageSize(MediaEncoder* h, int32_t width, int32_t height) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setImageSize(width, height); });
}

int32_t apiEncoderSetImageFormat(MediaEncoder* h, int32_t format) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setImageFormat(format); });
}

int32_t apiEncoderSetOutputSize(MediaEncoder* h, int32_t width, int32_t height) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setOutputSize(width, height); });
}

int32_t apiEncoderSetFps(MediaEncoder* h, double fps) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setFps(fps); });
}

int32_t apiEncoderSetVideoBitrate(MediaEncoder* h, double kbitPerSecond) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setVideoBitrate(kbitPerSecond); });
}

int32_t apiEncoderSetAudioSrcContext(MediaEncoder* h, int32_t channels, int32_t sampleRate, int32_t sampleFormat) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE},
              [&](Encoder& e) { return e.setAudioSrcContext(channels, sampleRate, sampleFormat); });
}

int32_t apiEncoderSetAudioBitrate(MediaEncoder* h, double tensOfBitPerSecond) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setAudioBitrate(tensOfBitPerSecond); });
}

int32_t apiEncoderSetAudioEncodeContext(MediaEncoder* h, int32_t channels, int32_t sampleRate) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE},
              [&](Encoder& e) { return e.setAudioEncodeContext(channels, sampleRate); });
}

int32_t apiEncoderSetLimitTime(MediaEncoder* h, int32_t seconds) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setLimitTime(seconds); });
}

int32_t apiEncoderSetLimitSize(MediaEncoder* h, int32_t megabytes) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setLimitSize(megabytes); });
}

int32_t apiEncoderEncode(MediaEncoder* h) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.encode(); });
}

int32_t apiEncoderPushVideo(MediaEncoder* h, const VIDEO_PACKET* packet, int64_t ptsMs) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.pushVideo(packet, ptsMs); });
}

int32_t apiEncoderPushAudio(MediaEncoder* h, const EncoderAudioFrame* frame) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.pushAudio(frame); });
}

int32_t apiEncodePushVideoTrailer(MediaEncoder* h) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.pushVideoTrailer(); });
}

int32_t apiEncodePushAudioTrailer(MediaEncoder* h) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.pushAudioTrailer(); });
}

int32_t apiEncodeIsDone(MediaEncoder* h) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.isDone(); });
}

int64_t apiEncoderGetEncodedTimestamp(MediaEncoder* h) {
  return call(h, int64_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.encodedTimestamp(); });
}

int64_t apiEncoderGetFileSize(MediaEncoder* h) {
  return call(h, int64_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.fileSize(); });
}

int32_t apiEncoderSetRescueFolder(MediaEncoder* h, const char* utf8Path) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) { return e.setRescueFolder(utf8Path); });
}

int32_t apiEncoderGetOutputPath(MediaEncoder* h, char* buf, int32_t size) {
  return call(h, int32_t{MEDIA_ENCODER_EHANDLE}, [&](Encoder& e) {
    const std::string path = e.outputPath();
    if (buf && size > 0 && path.size() < static_cast<size_t>(size)) std::memcpy(buf, path.c_str(), path.size() + 1);
    return static_cast<int32_t>(path.size());
  });
}

int32_t apiEncoderClose(MediaEncoder* h) {
  {
    std::lock_guard<std::mutex> lock(liveMutex());
    if (!h || !live().erase(h)) return MEDIA_ENCODER_EHANDLE;
  }
  try {
    delete h;
  } catch (...) {
    media_encoder::log("unexpected failure while closing");
  }
  return 0;
}

int32_t apiEncoderRecoverFolder(const char* utf8Folder, EncoderRecoveredCallback callback, void* context) {
  if (!utf8Folder || !*utf8Folder) return MEDIA_ENCODER_EARG;
  try {
    const auto recovered = media_encoder::recoverFolder(utf8Folder);
    if (callback)
      for (const auto& r : recovered) callback(context, r.path.c_str(), r.seconds, r.bytes, r.video ? 1 : 0);
    return static_cast<int32_t>(recovered.size());
  } catch (const std::bad_alloc&) {
    media_encoder::log("out of memory");
    return MEDIA_ENCODER_ENOMEM;
  } catch (...) {
    media_encoder::log("unexpected failure while finishing recordings cut short");
    return 0;
  }
}

}  // extern "C"

static_assert(sizeof(VIDEO_PACKET) == 32, "VIDEO_PACKET is 32 bytes");
static_assert(sizeof(EncoderAudioFrame) == 16, "EncoderAudioFrame is 16 bytes");
