#pragma once
// Capture sessions: inputs (screen, camera, sound) joined to data outputs by connections; each output hands
// its sample buffers to a delegate on the serial queue it names.
//
// Threads. Sessions are configured and started from any one thread at a time (the main thread in the app).
// Inputs produce on threads of their own; outputs deliver on their queue, one buffer at a time. Notifications
// are posted on the layer's queue "CaptureSessionNotificationQueue"; observers hop to the main queue themselves.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/capture/CaptureTypes.h"
#include "platform/capture/SampleBuffer.h"
#include "platform/foundation/Dispatch.h"

namespace capture {

class CaptureSession;
class CaptureOutput;
class CaptureInput;

// Joins one input to one output of the same media type while both are in a session.
class CaptureConnection {
 public:
  CaptureConnection(MediaType type, CaptureInput* input, CaptureOutput* output)
      : mediaType_(type), input_(input), output_(output) {}
  MediaType mediaType() const { return mediaType_; }
  CaptureInput* input() const { return input_; }
  CaptureOutput* output() const { return output_; }
  // A disabled connection passes nothing on.
  std::atomic<bool> enabled{true};

 private:
  MediaType mediaType_;
  CaptureInput* input_;
  CaptureOutput* output_;
};
using CaptureConnectionRef = std::shared_ptr<CaptureConnection>;

// Receives the buffers of a data output on the output's queue. The delegate must outlive the output, or be
// cleared (setSampleBufferDelegate(nullptr, …)) and its queue drained before it goes.
class SampleBufferDelegate {
 public:
  virtual ~SampleBufferDelegate() = default;
  virtual void captureOutput(CaptureOutput* output, const SampleBufferRef& sampleBuffer,
                             CaptureConnection* connection) = 0;
};

// What a session hands an input when it starts it.
struct CaptureContext {
  std::function<void(SampleBufferRef)> deliver;          // from the input's thread
  std::function<void(const CaptureError&)> fail;         // a running input stopped for good
  std::optional<AudioSettings> audioSettings;             // of the connected sound output
};

class CaptureInput {
 public:
  virtual ~CaptureInput() = default;
  virtual MediaType mediaType() const = 0;

 protected:
  friend class CaptureSession;
  // Begins producing; false (with the reason) when it cannot. Called with no capture running.
  virtual bool startCapture(const CaptureContext& context, CaptureError* error) = 0;
  // Ends producing and returns when no more deliver calls come.
  virtual void stopCapture() = 0;

 private:
  bool inSession_ = false;
};
using CaptureInputRef = std::shared_ptr<CaptureInput>;

class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
 public:
  virtual ~CaptureOutput() = default;
  virtual MediaType mediaType() const = 0;

  void setSampleBufferDelegate(SampleBufferDelegate* delegate, dispatch::SerialQueueRef queue);
  SampleBufferDelegate* sampleBufferDelegate() const;
  dispatch::SerialQueueRef sampleBufferCallbackQueue() const;
  // The connection of this output for the media type, while it is in a session with such an input.
  CaptureConnectionRef connectionWithMediaType(MediaType type) const;
  // Buffers discarded because the delegate was still busy with earlier ones (video outputs only).
  uint64_t droppedSampleCount() const { return dropped_.load(); }

 protected:
  // Video outputs discard a frame when one is already waiting on the queue.
  virtual bool discardsWhenBusy() const { return false; }

 private:
  friend class CaptureSession;
  void enqueue(const SampleBufferRef& sampleBuffer, const CaptureConnectionRef& connection);

  mutable std::mutex mutex_;
  SampleBufferDelegate* delegate_ = nullptr;
  dispatch::SerialQueueRef queue_;
  CaptureConnectionRef connection_;
  bool inSession_ = false;
  std::atomic<int> waiting_{0};
  std::atomic<uint64_t> dropped_{0};
};
using CaptureOutputRef = std::shared_ptr<CaptureOutput>;

// Delivers 32-bit BGRA pixel buffers.
class VideoDataOutput : public CaptureOutput {
 public:
  MediaType mediaType() const override { return MediaType::Video; }
  uint32_t pixelFormatType() const { return PixelBuffer::kBGRA; }
  std::atomic<bool> alwaysDiscardsLateVideoFrames{true};

 protected:
  bool discardsWhenBusy() const override { return alwaysDiscardsLateVideoFrames.load(); }
};

// Delivers linear PCM sound buffers, non-interleaved (channel 1 fills the first part of the bytes).
class AudioDataOutput : public CaptureOutput {
 public:
  MediaType mediaType() const override { return MediaType::Audio; }
  // Taken when the session starts the sound input.
  void setAudioSettings(const AudioSettings& settings);
  AudioSettings audioSettings() const;

 private:
  mutable std::mutex settingsMutex_;
  AudioSettings settings_;
};

enum class SessionEvent { DidStartRunning, DidStopRunning, RuntimeError };

struct SessionNotification {
  SessionEvent name = SessionEvent::DidStartRunning;
  std::weak_ptr<CaptureSession> session;  // expired when the session is gone by the time it arrives
  std::optional<CaptureError> error;       // set on RuntimeError
};
using SessionObserver = std::function<void(const SessionNotification&)>;

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  static std::shared_ptr<CaptureSession> create();
  // Stops capturing; posts nothing.
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // One input and one output per media type; an input or output belongs to one session at a time.
  bool canAddInput(const CaptureInputRef& input) const;
  void addInput(const CaptureInputRef& input);
  void removeInput(const CaptureInputRef& input);
  bool canAddOutput(const CaptureOutputRef& output) const;
  void addOutput(const CaptureOutputRef& output);
  void removeOutput(const CaptureOutputRef& output);
  std::vector<CaptureInputRef> inputs() const;
  std::vector<CaptureOutputRef> outputs() const;

  // Starts every connected input. DidStartRunning follows; when an input cannot start, RuntimeError with its
  // error follows instead and the session does not run.
  void startRunning();
  // Stops every input; DidStopRunning follows when the session was running. A running input that fails posts
  // RuntimeError, then the session stops itself (DidStopRunning).
  void stopRunning();
  bool isRunning() const;

  uint64_t addObserver(SessionEvent name, SessionObserver observer);
  void removeObserver(uint64_t token);

 private:
  struct Route;
  CaptureSession() = default;
  void startInput(const CaptureInputRef& input, CaptureError* error);
  void stopInput(const CaptureInputRef& input);
  void connect(const CaptureInputRef& input, const CaptureOutputRef& output);
  void disconnectInput(const CaptureInput* input);
  void disconnectOutput(const CaptureOutput* output);
  void post(SessionEvent name, std::optional<CaptureError> error);
  void inputFailed(const CaptureError& error);
  bool stopLocked();

  mutable std::recursive_mutex mutex_;
  std::vector<CaptureInputRef> inputs_;
  std::vector<CaptureOutputRef> outputs_;
  std::map<const CaptureInput*, std::shared_ptr<Route>> routes_;
  std::vector<CaptureInputRef> capturing_;
  bool running_ = false;
  std::mutex observersMutex_;
  std::map<uint64_t, std::pair<SessionEvent, SessionObserver>> observers_;
  uint64_t nextToken_ = 1;
};
using CaptureSessionRef = std::shared_ptr<CaptureSession>;

}  // namespace capture
