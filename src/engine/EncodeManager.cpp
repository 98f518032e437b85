#include "engine/EncodeManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

using foundation::consoleLog;

namespace {

constexpr int kRecordVideoTypeSoundOnly = 4;
constexpr int kSplitByTime = 1;
constexpr int kSplitBySize = 2;

// Truncation toward zero, kept inside the target's range (NaN reads 0).
template <class Int>
Int truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

}  // namespace

EncodeManager::EncodeManager() : EncodeManager(EncoderLibraryCalls{}) {}

EncodeManager::EncodeManager(const EncoderLibraryCalls& calls) : lib_(calls) { initHandle(); }

EncodeManager::~EncodeManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeHandleLocked();
}

void EncodeManager::closeHandleLocked() {
  if (!handle) return;
  int32_t rc = lib_.apiEncoderClose(handle);
  if (rc < 0) consoleLog("错误码:%d ->描述：关闭编码器", rc);
  handle = nullptr;
  isWorking = false;
}

void EncodeManager::initHandle() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A handle replaced without having been started would leak its library instance.
  closeHandleLocked();
  handle = lib_.apiEncoderCreate();
}

void EncodeManager::setOutputPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputPath_ = path;
  if (!handle) return;
  int32_t rc = lib_.apiEncoderSetOutputPath(handle, path.c_str());
  if (rc < 0) consoleLog("错误码:%d ->描述：设置输出路径", rc);
  // A file whose folder is taken away and cannot be made again is saved among the application's own files.
  const std::string rescue = foundation::paths::cacheHome() + "/" + foundation::Bundle::main().bundleIdentifier();
  foundation::paths::createDirectories(rescue);
  rc = lib_.apiEncoderSetRescueFolder(handle, rescue.c_str());
  if (rc < 0) consoleLog("错误码:%d ->描述：设置备用保存目录", rc);
}

void EncodeManager::setUpVideoSettings() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle) return;
  const EncodeImageSize size = imageSize.get();
  const int32_t width = truncated<int32_t>(size.width);
  const int32_t height = truncated<int32_t>(size.height);
  int32_t rc = lib_.apiEncoderSetImageSize(handle, width, height);
  if (rc < 0) consoleLog("错误码:%d ->描述：设置初始数据源帧大小", rc);
  rc = lib_.apiEncoderSetImageFormat(handle, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
  if (rc < 0) consoleLog("错误码:%d ->描述：设置输出格式", rc);
  rc = lib_.apiEncoderSetOutputSize(handle, width, height);
  if (rc < 0) consoleLog("错误码:%d ->描述：设置输出文件帧大小", rc);
  rc = lib_.apiEncoderSetFps(handle, static_cast<double>(fps.load()));
  if (rc < 0) consoleLog("错误码:%d ->描述：设置视频帧率", rc);
  rc = lib_.apiEncoderSetVideoBitrate(handle, static_cast<double>(videoBitrate.load()));
  if (rc < 0) consoleLog("错误码:%d ->描述：设置视频码率", rc);
}

void EncodeManager::setUpAudioSettings() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle) return;
  int32_t rc = lib_.apiEncoderSetAudioSrcContext(handle, audioChannels, audioSamples, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  if (rc < 0) consoleLog("错误码:%d ->描述：设置音频源数据格式", rc);
  rc = lib_.apiEncoderSetAudioBitrate(handle, static_cast<double>(audioBitrate));
  if (rc < 0) consoleLog("错误码:%d ->描述：设置音频码率", rc);
  rc = lib_.apiEncoderSetAudioEncodeContext(handle, audioChannels, audioSamples);
  if (rc < 0) consoleLog("错误码:%d ->描述：设置音频输出声道和采样率", rc);
}

void EncodeManager::setSplit() {
  std::lock_guard<std::mutex> lock(mutex_);
  setSplitLocked();
}

void EncodeManager::setSplitLocked() {
  static constexpr const char* kMethod = "setSplit";
  if (!handle) return;
  const int64_t type = foundation::UserDefaults::standard().integerForKey("SplitType");
  const int32_t timeLimit = type == kSplitByTime ? splitTime : 0;
  const int32_t sizeLimit = type == kSplitBySize ? splitSize : 0;
  if (lib_.apiEncoderSetLimitTime(handle, timeLimit) == 1)
    consoleLog("设置时间分段，%s:line:%d time:%d", kMethod, __LINE__, splitTime);
  else
    consoleLog("设置时间分段失败，%s:line:%d", kMethod, __LINE__);
  if (lib_.apiEncoderSetLimitSize(handle, sizeLimit) == 1)
    consoleLog("设置大小分段，%s:line:%d time:%d", kMethod, __LINE__, splitSize);
  else
    consoleLog("设置大小分段失败，%s:line:%d", kMethod, __LINE__);
}

bool EncodeManager::startEncoderEncode() {
  std::lock_guard<std::mutex> lock(mutex_);
  setSplitLocked();
  if (!handle) return false;
  int32_t rc = lib_.apiEncoderEncode(handle);
  if (rc < 0) {
    consoleLog("错误码:%d ->描述：开始编码失败", rc);
    return false;
  }
  isWorking = true;
  writeFailed = false;
  fileLost = false;
  failureHandled = false;
  lastPushError_ = 0;
  savedPath_.clear();
  finishedDurationMs_ = 0;
  nTotalAudiosize_ = 0;
  consoleLog("====开始编码");
  return true;
}

void EncodeManager::encoderPushVideo(VIDEO_PACKET* packet, double pts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isWorking || !handle) return;
  int32_t rc = lib_.apiEncoderPushVideo(handle, packet, truncated<int64_t>(pts));
  if (rc < 0 && rc != lastPushError_) consoleLog("错误码:%d ->描述：送入视频数据失败", rc);
  if (rc < 0) lastPushError_ = rc;
  if (rc == MEDIA_ENCODER_EWRITE) writeFailed = true;
  if (rc == MEDIA_ENCODER_EPATH) fileLost = true;
}

void EncodeManager::encoderPushAudio(const capture::SampleBuffer& sampleBuffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isWorking || !handle) return;
  const size_t size = sampleBuffer.dataLength();
  auto* buffRead = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buffRead) {
    consoleLog("buffRead malloc failed");
    return;
  }
  sampleBuffer.copyDataBytes(buffRead, size);
  auto* audioFrame = static_cast<EncoderAudioFrame*>(std::malloc(sizeof(EncoderAudioFrame)));
  uint8_t* samples = audioFrame ? static_cast<uint8_t*>(std::malloc(size ? size : 1)) : nullptr;
  if (!samples) {
    consoleLog("audioFrame->buffer  malloc failed");
    std::free(audioFrame);
    std::free(buffRead);
    return;
  }
  audioFrame->buffer = samples;
  audioFrame->size = static_cast<int32_t>(size);
  const int channels = audioChannels;
  if (channels < 2) {
    std::memcpy(samples, buffRead, size);
  } else {
    // The capture gives each channel's 32-bit samples one after the other; the library wants them
    // interleaved: sample i of channel c goes to word i * channels + c.
    const size_t perChannel = size / 4 / channels;
    const auto* in = reinterpret_cast<const uint32_t*>(buffRead);
    auto* out = reinterpret_cast<uint32_t*>(samples);
    for (int c = 0; c < channels; c++)
      for (size_t i = 0; i < perChannel; i++) out[i * channels + c] = in[c * perChannel + i];
    const size_t done = perChannel * channels * 4;
    std::memcpy(samples + done, buffRead + done, size - done);
  }
  int32_t rc = lib_.apiEncoderPushAudio(handle, audioFrame);
  if (rc < 0 && rc != lastPushError_) consoleLog("错误码:%d ->描述：送入音频数据失败", rc);
  if (rc < 0) lastPushError_ = rc;
  if (rc == MEDIA_ENCODER_EWRITE) writeFailed = true;
  if (rc == MEDIA_ENCODER_EPATH) fileLost = true;
  nTotalAudiosize_ += size;
  std::free(samples);
  std::free(audioFrame);
  std::free(buffRead);
}

double EncodeManager::filesize() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle) return 0;
  return static_cast<double>(lib_.apiEncoderGetFileSize(handle));
}

double EncodeManager::countRecordedDuration() {
  const bool soundOnly = recordVideoTypeSource && recordVideoTypeSource() == kRecordVideoTypeSoundOnly;
  std::lock_guard<std::mutex> lock(mutex_);
  if (soundOnly) {
    const int32_t rate = audioSamples;
    if (rate <= 0) return 0;
    // 8 bytes: one pair of 32-bit samples; whole seconds, in milliseconds.
    return static_cast<double>((nTotalAudiosize_ / 8 / static_cast<uint64_t>(rate)) * 1000);
  }
  if (!handle) return 0;
  return static_cast<double>(lib_.apiEncoderGetEncodedTimestamp(handle));
}

void EncodeManager::stopEncoderEncode() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isWorking) {
    consoleLog("没有编码");
    return;
  }
  isWorking = false;
  lib_.apiEncodePushVideoTrailer(handle);
  lib_.apiEncodePushAudioTrailer(handle);
  // Bounded: a library that never finishes must not hold the main thread; the file keeps what was written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stopWaitLimit);
  int32_t done;
  while ((done = lib_.apiEncodeIsDone(handle)) != 1) {
    if (std::chrono::steady_clock::now() >= deadline) {
      consoleLog("错误码:%d ->描述：等待编码结束超时", done);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  finishedDurationMs_ = static_cast<double>(lib_.apiEncoderGetEncodedTimestamp(handle));
  // Only a file that lost its folder moved; a split recording's latest part is not where the recording is.
  if (fileLost) {
    char saved[4096];
    const int32_t length = lib_.apiEncoderGetOutputPath(handle, saved, sizeof saved);
    savedPath_ = length > 0 && length < static_cast<int32_t>(sizeof saved) ? std::string(saved, length) : outputPath_;
  }
  int32_t rc = lib_.apiEncoderClose(handle);
  if (rc < 0) consoleLog("错误码:%d ->描述：关闭编码器", rc);
  consoleLog("关闭编码器");
  handle = nullptr;
}

int EncodeManager::recoverUnfinished(const std::string& folder,
                                     const std::function<void(const RecoveredRecording&)>& each) {
  const int32_t n = apiEncoderRecoverFolder(
      folder.c_str(),
      [](void* context, const char* path, double seconds, int64_t bytes, int32_t hasVideo) {
        (*static_cast<const std::function<void(const RecoveredRecording&)>*>(context))(
            RecoveredRecording{path, seconds, static_cast<double>(bytes), hasVideo != 0});
      },
      const_cast<std::function<void(const RecoveredRecording&)>*>(&each));
  return std::max<int32_t>(n, 0);
}

std::string EncodeManager::savedPath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return savedPath_;
}

double EncodeManager::finishedDuration() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finishedDurationMs_;
}

void EncodeManager::stopEncoderVideo() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle) return;
  int32_t rc = lib_.apiEncodePushVideoTrailer(handle);
  if (rc < 0) consoleLog("错误码:%d ->描述：标识视频数据送入结束", rc);
}

void EncodeManager::stopEncoderAudio() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle) return;
  int32_t rc = lib_.apiEncodePushAudioTrailer(handle);
  if (rc < 0) consoleLog("错误码:%d ->描述：标识音频数据送入结束", rc);
}
