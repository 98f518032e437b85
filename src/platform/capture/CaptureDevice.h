#pragma once
// Capture devices (cameras: V4L2 and registered backends; sound: PulseAudio sources) and device inputs.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/capture/CaptureSession.h"
#include "platform/capture/CaptureTypes.h"

namespace capture {

// Every device of the type, listed fresh. Cameras: the V4L2 capture devices, then those of the registered
// backends. Sound: the PulseAudio sources (monitors left out, except those of null sinks, which are listed
// under the sink's own name and description: the loop-back device). Empty when there are none.
std::vector<CaptureDevice> devicesWithMediaType(MediaType type);
// The system's default: the first camera; PulseAudio's default source. None when there is no device.
std::optional<CaptureDevice> defaultDeviceWithMediaType(MediaType type);
std::optional<CaptureDevice> deviceWithUniqueID(const std::string& uniqueID, MediaType type);

// A camera that delivers BGRA frames on a thread of its own once started.
class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // onFrame gets each frame as a video sample buffer; onError once, when the camera stops for good.
  virtual bool start(std::function<void(SampleBufferRef)> onFrame, std::function<void(const CaptureError&)> onError,
                     CaptureError* error) = 0;
  // Returns when no more onFrame calls come; does nothing when not started.
  virtual void stop() = 0;
};

// A source of cameras besides V4L2 (tests register a test-pattern camera this way).
class CameraBackend {
 public:
  virtual ~CameraBackend() = default;
  virtual std::vector<CaptureDevice> cameraDevices() = 0;
  // Opens the device; none, with the reason, when it cannot.
  virtual std::unique_ptr<CameraSource> openCamera(const CaptureDevice& device, CaptureError* error) = 0;
};
void addCameraBackend(const std::shared_ptr<CameraBackend>& backend);
void removeCameraBackend(const std::shared_ptr<CameraBackend>& backend);

// The input of one camera or sound device. A camera is opened when the input is made, so a camera that
// cannot be opened is reported here; a sound input checks that its source exists and opens its stream when
// the session starts.
class CaptureDeviceInput : public CaptureInput {
 public:
  static std::shared_ptr<CaptureDeviceInput> create(const CaptureDevice& device, CaptureError* error);
  ~CaptureDeviceInput() override;
  MediaType mediaType() const override { return device_.mediaType; }
  const CaptureDevice& device() const { return device_; }

 protected:
  bool startCapture(const CaptureContext& context, CaptureError* error) override;
  void stopCapture() override;

 private:
  class SoundSource;  // the PulseAudio source and, while capturing, its stream
  explicit CaptureDeviceInput(CaptureDevice device);
  CaptureDevice device_;
  std::unique_ptr<CameraSource> camera_;
  std::unique_ptr<SoundSource> sound_;
};
using CaptureDeviceInputRef = std::shared_ptr<CaptureDeviceInput>;

}  // namespace capture
