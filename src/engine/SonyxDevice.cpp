#include "engine/SonyxDevice.h"

#include "platform/foundation/Log.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string orUnknown(const std::string& s) { return s.empty() ? "?" : s; }

SonyxDevice recordOf(const audio::DeviceInfo& info) {
  SonyxDevice d;
  d.deviceID = info.deviceID;
  d.name = orUnknown(info.name);
  d.manufacturer = orUnknown(info.manufacturer);
  d.UID = orUnknown(info.uid);
  d.inputChannelCount = info.inputChannelCount;
  d.outputChannelCount = info.outputChannelCount;
  d.isBuiltIn = info.isBuiltIn();
  return d;
}

void logFailure(const char* what, audio::Status status) {
  foundation::consoleLog("%s: %d (%s)", what, status, audio::statusText(status));
}

std::optional<std::vector<SonyxDevice>> collect(bool (*keep)(const SonyxDevice&)) {
  std::vector<SonyxDevice> out;
  const bool listed = SonyxDevice::enumerateDevicesUsingBlock([&](const SonyxDevice& d, bool*) {
    if (keep(d)) out.push_back(d);
  });
  if (!listed) return std::nullopt;
  return out;
}

bool hasInput(const SonyxDevice& d) { return d.inputChannelCount >= 1; }
bool hasOutput(const SonyxDevice& d) { return d.outputChannelCount >= 1; }

}  // namespace

std::string SonyxDevice::description() const {
  char base[64];
  std::snprintf(base, sizeof base, "<SonyxDevice: %p>", static_cast<const void*>(this));
  char counts[96];
  std::snprintf(counts, sizeof counts, "inputChannelCount: %" PRId64 ", outputChannelCount: %" PRId64,
                inputChannelCount, outputChannelCount);
  return std::string(base) + " { deviceID: " + std::to_string(static_cast<int32_t>(deviceID)) +
         ", manufacturer: " + manufacturer + ", name: " + name + ", UID: " + UID + ", " + counts + " }";
}

bool SonyxDevice::enumerateDevicesUsingBlock(const std::function<void(const SonyxDevice& device, bool* stop)>& block) {
  std::vector<audio::DeviceInfo> list;
  if (audio::Status st = audio::AudioHardware::shared().devices(list); st != audio::kNoError) {
    logFailure("Failed to get device IDs for available devices on OSX", st);
    return false;
  }
  bool stop = false;
  for (const audio::DeviceInfo& info : list) {
    block(recordOf(info), &stop);
    if (stop) break;
  }
  return true;
}

std::vector<SonyxDevice> SonyxDevice::devices() {
  return collect([](const SonyxDevice&) { return true; }).value_or(std::vector<SonyxDevice>{});
}

std::vector<SonyxDevice> SonyxDevice::inputDevices() { return queryInputDevices().value_or(std::vector<SonyxDevice>{}); }

std::vector<SonyxDevice> SonyxDevice::outputDevices() {
  return queryOutputDevices().value_or(std::vector<SonyxDevice>{});
}

std::optional<std::vector<SonyxDevice>> SonyxDevice::queryInputDevices() { return collect(hasInput); }

std::optional<std::vector<SonyxDevice>> SonyxDevice::queryOutputDevices() { return collect(hasOutput); }

std::optional<SonyxDevice> SonyxDevice::currentInputDevice() { return deviceWithPropertySelector(kDefaultInputSelector); }

std::optional<SonyxDevice> SonyxDevice::currentOutputDevice() {
  return deviceWithPropertySelector(kDefaultOutputSelector);
}

std::optional<SonyxDevice> SonyxDevice::deviceWithPropertySelector(uint32_t selector) {
  if (selector != kDefaultInputSelector && selector != kDefaultOutputSelector) return std::nullopt;
  audio::DeviceInfo info;
  audio::Direction direction = selector == kDefaultInputSelector ? audio::Direction::Input : audio::Direction::Output;
  if (audio::Status st = audio::AudioHardware::shared().defaultDevice(direction, info); st != audio::kNoError) {
    logFailure("Failed to get device device on OSX", st);
    return std::nullopt;
  }
  return recordOf(info);
}

SonyxDevice::PropertyAddress SonyxDevice::addressForPropertySelector(uint32_t selector) {
  return {selector, kGlobalScope, 0};
}

std::string SonyxDevice::stringPropertyForSelector(uint32_t selector, audio::DeviceID deviceID) {
  audio::DeviceInfo info;
  if (audio::AudioHardware::shared().device(deviceID, info) != audio::kNoError) return "?";
  if (selector == kNameSelector) return orUnknown(info.name);
  if (selector == kManufacturerSelector) return orUnknown(info.manufacturer);
  if (selector == kUIDSelector) return orUnknown(info.uid);
  return "?";
}

std::string SonyxDevice::manufacturerForDeviceID(audio::DeviceID deviceID) {
  return stringPropertyForSelector(kManufacturerSelector, deviceID);
}

std::string SonyxDevice::namePropertyForDeviceID(audio::DeviceID deviceID) {
  return stringPropertyForSelector(kNameSelector, deviceID);
}

std::string SonyxDevice::UIDPropertyForDeviceID(audio::DeviceID deviceID) {
  return stringPropertyForSelector(kUIDSelector, deviceID);
}

int64_t SonyxDevice::channelCountForScope(uint32_t scope, audio::DeviceID deviceID) {
  audio::DeviceInfo info;
  bool known = audio::AudioHardware::shared().device(deviceID, info) == audio::kNoError;
  if (scope == kInputScope) return known ? info.inputChannelCount : 4;
  if (scope == kOutputScope) return known ? info.outputChannelCount : 2;
  return 0;
}

bool SonyxDevice::isBuiltInDevice(audio::DeviceID deviceID) {
  audio::DeviceInfo info;
  if (audio::AudioHardware::shared().device(deviceID, info) != audio::kNoError) {
    foundation::consoleLog("failed to fetch kAudioDevicePropertyTransportType :%u", deviceID);
    return false;
  }
  return info.isBuiltIn();
}
