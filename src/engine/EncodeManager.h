#pragma once
// The encoder wrapper: the only caller of libMediaEncoder. It holds one library handle, the settings applied
// to it before a recording starts and the running state of the recording.
//
// Threads: the main thread (settings, start, stop, frame pushes, size and duration), "AudioDataOutputQueue"
// (sound pushes, size and duration) and "ScreenOutputQueue" (size and duration). One mutex serialises every
// operation that uses the handle, isWorking or the sound byte count, from its first test to its last library
// call: the library never sees two calls on one handle at once, and a stop waits for a push in flight.
// isWorking, audioChannels and audioSamples are read whole without it by the capture queues; imageSize, fps and
// videoBitrate are written whole by the camera queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "encoder/MediaEncoder.h"
#include "platform/capture/SampleBuffer.h"
#include "platform/foundation/Guarded.h"

class EncodeManagerDelegate {
 public:
  virtual ~EncodeManagerDelegate() = default;
};

// The library functions the wrapper calls, the real ones unless a test puts its own in their place.
struct EncoderLibraryCalls {
  decltype(&::apiEncoderCreate) apiEncoderCreate = ::apiEncoderCreate;
  decltype(&::apiEncoderSetOutputPath) apiEncoderSetOutputPath = ::apiEncoderSetOutputPath;
  decltype(&::apiEncoderSetImageSize) apiEncoderSetImageSize = ::apiEncoderSetImageSize;
  decltype(&::apiEncoderSetImageFormat) apiEncoderSetImageFormat = ::apiEncoderSetImageFormat;
  decltype(&::apiEncoderSetOutputSize) apiEncoderSetOutputSize = ::apiEncoderSetOutputSize;
  decltype(&::apiEncoderSetFps) apiEncoderSetFps = ::apiEncoderSetFps;
  decltype(&::apiEncoderSetVideoBitrate) apiEncoderSetVideoBitrate = ::apiEncoderSetVideoBitrate;
  decltype(&::apiEncoderSetAudioSrcContext) apiEncoderSetAudioSrcContext = ::apiEncoderSetAudioSrcContext;
  decltype(&::apiEncoderSetAudioBitrate) apiEncoderSetAudioBitrate = ::apiEncoderSetAudioBitrate;
  decltype(&::apiEncoderSetAudioEncodeContext) apiEncoderSetAudioEncodeContext = ::apiEncoderSetAudioEncodeContext;
  decltype(&::apiEncoderSetLimitTime) apiEncoderSetLimitTime = ::apiEncoderSetLimitTime;
  decltype(&::apiEncoderSetLimitSize) apiEncoderSetLimitSize = ::apiEncoderSetLimitSize;
  decltype(&::apiEncoderEncode) apiEncoderEncode = ::apiEncoderEncode;
  decltype(&::apiEncoderPushVideo) apiEncoderPushVideo = ::apiEncoderPushVideo;
  decltype(&::apiEncoderPushAudio) apiEncoderPushAudio = ::apiEncoderPushAudio;
  decltype(&::apiEncodePushVideoTrailer) apiEncodePushVideoTrailer = ::apiEncodePushVideoTrailer;
  decltype(&::apiEncodePushAudioTrailer) apiEncodePushAudioTrailer = ::apiEncodePushAudioTrailer;
  decltype(&::apiEncodeIsDone) apiEncodeIsDone = ::apiEncodeIsDone;
  decltype(&::apiEncoderClose) apiEncoderClose = ::apiEncoderClose;
  decltype(&::apiEncoderGetEncodedTimestamp) apiEncoderGetEncodedTimestamp = ::apiEncoderGetEncodedTimestamp;
  decltype(&::apiEncoderGetFileSize) apiEncoderGetFileSize = ::apiEncoderGetFileSize;
  decltype(&::apiEncoderSetRescueFolder) apiEncoderSetRescueFolder = ::apiEncoderSetRescueFolder;
  decltype(&::apiEncoderGetOutputPath) apiEncoderGetOutputPath = ::apiEncoderGetOutputPath;
};

// A recording a process cut short (killed, the power cut) left unfinished, finished at a later launch.
struct RecoveredRecording {
  std::string path;  // its first file
  double seconds = 0;
  double size = 0;   // bytes of that file
  bool isVideo = true;
};

// Width and height in pixels, as doubles.
struct EncodeImageSize {
  double width = 0;
  double height = 0;
};

class EncodeManager {
 public:
  // init: makes the first handle.
  EncodeManager();
  explicit EncodeManager(const EncoderLibraryCalls& calls);
  // Closes the handle still held (the library keeps what it wrote).
  ~EncodeManager();
  EncodeManager(const EncodeManager&) = delete;
  EncodeManager& operator=(const EncodeManager&) = delete;

  // A fresh handle; the one held before is closed through the library first (a running encoding with it).
  void initHandle();
  void setOutputPath(const std::string& path);
  const std::string& outputPath() const { return outputPath_; }
  void setUpVideoSettings();
  void setUpAudioSettings();
  void setSplit();
  // True when encoding runs; false (and isWorking stays NO) when the library refused to start.
  bool startEncoderEncode();
  // The record and its pixels stay the caller's; pts in milliseconds.
  void encoderPushVideo(VIDEO_PACKET* packet, double pts);
  void encoderPushAudio(const capture::SampleBuffer& sampleBuffer);
  double filesize();
  double countRecordedDuration();
  // Finishes the file and releases the handle; waits at most stopWaitLimit seconds for the library.
  void stopEncoderEncode();
  void stopEncoderVideo();
  void stopEncoderAudio();

  uint64_t nTotalAudiosize() const { return nTotalAudiosize_.load(); }

  // Finishes in place the recordings left unfinished in the folder that no running process records; `each`
  // runs for every one of them, before its mark goes (a run ended meanwhile finds it again). Answers how many.
  static int recoverUnfinished(const std::string& folder, const std::function<void(const RecoveredRecording&)>& each);

  MediaEncoder* handle = nullptr;  // 0: none
  // The picture settings are also written by the camera queue while the camera panel waits.
  foundation::Shared<EncodeImageSize> imageSize;
  std::atomic<int64_t> videoBitrate{0};
  int32_t splitTime = 0;
  int32_t splitSize = 0;
  std::atomic<float> fps{0};
  int32_t audioBitrate = 0;
  std::atomic<int32_t> audioChannels{0};
  std::atomic<int32_t> audioSamples{0};
  std::atomic<bool> isWorking{false};
  // A push was refused because the output could not be written (full disk, folder gone); reset at each start.
  std::atomic<bool> writeFailed{false};
  // A push answered that the file lost its folder: the recording ends; savedPath() tells where it went.
  std::atomic<bool> fileLost{false};
  // Set by the first who acts on writeFailed or fileLost; cleared with them when a recording starts.
  std::atomic<bool> failureHandled{false};
  // Where the last recording's file is after its stop (its own path unless it had to be saved elsewhere).
  std::string savedPath();
  // Milliseconds the last recording's file holds, read once the library finished it (0 before its stop).
  // countRecordedDuration lags behind while the encoder works through queued frames.
  double finishedDuration();
  EncodeManagerDelegate* delegate = nullptr;  // declared; nothing sets or reads it

  // The recorder's record source (4: sound only); set by the recorder when it makes the wrapper.
  std::function<int()> recordVideoTypeSource = [] { return 0; };
  // Seconds a stop waits for the library to finish the file before it closes the handle anyway.
  double stopWaitLimit = 30;

 private:
  void closeHandleLocked();
  void setSplitLocked();

  EncoderLibraryCalls lib_;
  std::mutex mutex_;
  std::string outputPath_;
  std::string savedPath_;
  double finishedDurationMs_ = 0;
  int32_t lastPushError_ = 0;  // a failing push is logged once, not at every frame
  std::atomic<uint64_t> nTotalAudiosize_{0};
};
