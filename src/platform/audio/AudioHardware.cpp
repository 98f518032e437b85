#include "platform/audio/AudioHardware.h"

#include "platform/audio/pulse/PulseAudioHardware.h"

#include <atomic>

namespace audio {
namespace {

std::atomic<AudioHardware*> installed{nullptr};

}  // namespace

const char* statusText(Status status) {
  switch (status) {
    case kNoError: return "no error";
    case kErrorServerUnreachable: return "no sound server";
    case kErrorTimedOut: return "the sound server did not answer in time";
    case kErrorBadDevice: return "no such device";
    case kErrorBadDescription: return "invalid aggregate description";
    case kErrorDeviceExists: return "the device exists already";
    case kErrorServerRefused: return "the sound server refused";
    default: return "unknown error";
  }
}

AudioHardware& AudioHardware::shared() {
  if (AudioHardware* h = installed.load()) return *h;
  // Never destroyed: callers may use it until the process ends.
  static AudioHardware* const server = new pulse::PulseAudioHardware();
  return *server;
}

AudioHardware* AudioHardware::setShared(AudioHardware* hardware) { return installed.exchange(hardware); }

Status AudioHardware::device(DeviceID id, DeviceInfo& out) {
  out = DeviceInfo{};
  std::vector<DeviceInfo> list;
  if (Status st = devices(list); st != kNoError) return st;
  for (const DeviceInfo& d : list)
    if (d.deviceID == id) {
      out = d;
      return kNoError;
    }
  return kErrorBadDevice;
}

Status AudioHardware::findAggregateDevices(const std::string& name, std::vector<DeviceInfo>& out) {
  out.clear();
  std::vector<DeviceInfo> list;
  if (Status st = devices(list); st != kNoError) return st;
  for (const DeviceInfo& d : list)
    if (d.transportType == TransportType::Aggregate && d.name == name) out.push_back(d);
  return kNoError;
}

}  // namespace audio
