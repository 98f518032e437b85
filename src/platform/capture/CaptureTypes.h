#pragma once
// Values shared by the capture layer: errors, devices, sound settings, the capture clock.
#include <cstdint>
#include <string>

#include "platform/capture/SampleBuffer.h"
#include "platform/windowserver/WindowServer.h"

namespace capture {

using Rect = windowserver::Rect;

enum class CaptureErrorCode {
  None = 0,
  DeviceNotFound,      // no device with that unique id (any more)
  DeviceOpenFailed,    // the device exists but cannot be opened or configured
  DeviceLost,          // a running device stopped delivering (unplugged, server gone)
  UnsupportedFormat,   // output settings or device formats the backend cannot serve
  DisplayUnavailable,  // the X display cannot be opened or read
  ServerUnavailable,   // the sound server cannot be reached
};

struct CaptureError {
  CaptureErrorCode code = CaptureErrorCode::None;
  std::string description;
  // As a console line shows it: "description (code n)".
  std::string toString() const;
};

struct CaptureDevice {
  std::string uniqueID;
  std::string localizedName;
  MediaType mediaType = MediaType::Video;
  bool operator==(const CaptureDevice& o) const { return uniqueID == o.uniqueID && mediaType == o.mediaType; }
};

// Sound data output settings. Only linear PCM; 16- or 32-bit integer or 32-bit float samples.
inline constexpr uint32_t kAudioFormatLinearPCM = 0x6c70636d;  // 'lpcm'
struct AudioSettings {
  uint32_t formatID = kAudioFormatLinearPCM;
  double sampleRate = 44100;
  int numberOfChannels = 2;
  int linearPCMBitDepth = 32;
  bool linearPCMIsFloat = false;
  bool operator==(const AudioSettings&) const = default;
};

// The capture clock: seconds of CLOCK_MONOTONIC. Presentation times of every sample buffer are on it.
double hostTime();

}  // namespace capture
