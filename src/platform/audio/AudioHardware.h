#pragma once
// The audio hardware layer: the sound server's input and output devices, the default input and output,
// aggregate devices made of other devices, and word when the device list changes.
//
// Every call is synchronous for its caller and returns within the backend's time-out; a sound server that is
// gone or does not answer gives a non-zero status, never a hang. Calls may come from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio {

using DeviceID = uint32_t;
inline constexpr DeviceID kUnknownDevice = 0xFFFFFFFFu;

// 0 is success.
using Status = int32_t;
inline constexpr Status kNoError = 0;
inline constexpr Status kErrorServerUnreachable = 1;  // no sound server, or the connection to it broke
inline constexpr Status kErrorTimedOut = 2;           // the server did not answer within the time-out
inline constexpr Status kErrorBadDevice = 3;          // no such device, or not of the kind the call needs
inline constexpr Status kErrorBadDescription = 4;     // an aggregate description that cannot be built
inline constexpr Status kErrorDeviceExists = 5;       // a device with the aggregate's unique id exists
inline constexpr Status kErrorServerRefused = 6;      // the server refused the operation

// A short English text for a status ("no sound server", ...).
const char* statusText(Status status);

enum class TransportType { Unknown, BuiltIn, USB, Bluetooth, HDMI, Virtual, Aggregate };

enum class Direction { Input, Output };

struct DeviceInfo {
  DeviceID deviceID = kUnknownDevice;
  std::string name;          // the name shown to the user and matched by the device choice
  std::string manufacturer;  // empty when the server does not know it
  std::string uid;           // unique and stable while the device exists
  int64_t inputChannelCount = 0;
  int64_t outputChannelCount = 0;
  TransportType transportType = TransportType::Unknown;
  // The sound server's names to record the device's input from and to play into (empty without that side).
  std::string sourceName;
  std::string sinkName;

  bool isBuiltIn() const { return transportType == TransportType::BuiltIn; }
};

// An aggregate device made of other devices, named by their unique ids.
//  stacked:   an output device; whatever is played into it plays on every sub-device.
//  otherwise: an input device; it carries the sound of all its sub-devices' inputs mixed.
// The master sub-device (one of `subdevices`, or empty for the first) comes first and sets the sample rate.
// A sub-device named twice is taken once.
struct AggregateDescription {
  std::string name;
  std::string uid;
  std::vector<std::string> subdevices;
  std::string master;
  bool stacked = false;
};

class AudioHardware {
 public:
  virtual ~AudioHardware() = default;

  // The backend of this process: the one installed with setShared(), else the sound server's.
  static AudioHardware& shared();
  // Installs a backend (a test double) in place of the sound server's; nullptr goes back to it. The caller
  // keeps ownership and keeps the object alive while installed. Returns the previously installed one.
  static AudioHardware* setShared(AudioHardware* hardware);
  // Whether calls may come from several threads (the backend serialises them); a backend that answers no is
  // called from one thread only.
  virtual bool callableFromAnyThread() const { return true; }

  // Every device, in the backend's order. On failure `out` is empty.
  virtual Status devices(std::vector<DeviceInfo>& out) = 0;
  // The system's default input or output device.
  virtual Status defaultDevice(Direction direction, DeviceInfo& out) = 0;
  // Makes a device with that side the system's default input or output.
  virtual Status setDefaultDevice(Direction direction, DeviceID device) = 0;
  // Makes the aggregate device; `out` is its id. The aggregate lives in the sound server until destroyed,
  // also after this process ends.
  virtual Status createAggregateDevice(const AggregateDescription& description, DeviceID& out) = 0;
  // Destroys an aggregate device made by createAggregateDevice (in this run or an earlier one).
  virtual Status destroyAggregateDevice(DeviceID device) = 0;

  // One device by id; kErrorBadDevice when it is not listed.
  Status device(DeviceID id, DeviceInfo& out);
  // The aggregate devices named exactly `name`, also those left behind by an earlier run.
  Status findAggregateDevices(const std::string& name, std::vector<DeviceInfo>& out);

  // The listener is called, on a thread of the backend, after devices came or went, also by this layer's own
  // aggregate builds (several changes in a row may give one call). It may call this layer. After removeDeviceListListener returns, it is not called
  // any more (unless removed from inside its own call, which then finishes).
  using ListenerID = uint64_t;
  virtual ListenerID addDeviceListListener(std::function<void()> listener) = 0;
  virtual void removeDeviceListListener(ListenerID id) = 0;
};

}  // namespace audio
