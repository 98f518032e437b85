#pragma once
// The record of one audio device, and the device lists. Every list or look-up reads the devices anew from
// the audio hardware layer (audio::AudioHardware::shared()); nothing is cached. A failed query is logged and
// answers an empty list or no record; it never ends the process.
#include "platform/audio/AudioHardware.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t fourCharCode(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

struct SonyxDevice {
  audio::DeviceID deviceID = 0;
  std::string name;          // "?" when unknown
  std::string manufacturer;  // "?" when unknown
  std::string UID;           // "?" when unknown
  int64_t inputChannelCount = 0;
  int64_t outputChannelCount = 0;
  bool isBuiltIn = false;

  // Two records are equal when their unique ids are.
  bool isEqual(const SonyxDevice& other) const { return UID == other.UID; }
  bool operator==(const SonyxDevice& other) const { return isEqual(other); }
  // "<SonyxDevice: 0x…> { deviceID: …, manufacturer: …, name: …, UID: …, inputChannelCount: …, … }"
  std::string description() const;

  // Property codes and scopes of the device queries.
  static constexpr uint32_t kDefaultInputSelector = fourCharCode("dIn ");
  static constexpr uint32_t kDefaultOutputSelector = fourCharCode("dOut");
  static constexpr uint32_t kNameSelector = fourCharCode("lnam");
  static constexpr uint32_t kManufacturerSelector = fourCharCode("lmak");
  static constexpr uint32_t kUIDSelector = fourCharCode("uid ");
  static constexpr uint32_t kGlobalScope = fourCharCode("glob");
  static constexpr uint32_t kInputScope = fourCharCode("inpt");
  static constexpr uint32_t kOutputScope = fourCharCode("outp");

  struct PropertyAddress {
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
  };

  // Calls the block once per device in the layer's order until the block sets *stop. False (logged) when the
  // device query failed; the block is then not called.
  static bool enumerateDevicesUsingBlock(const std::function<void(const SonyxDevice& device, bool* stop)>& block);
  static std::vector<SonyxDevice> devices();
  static std::vector<SonyxDevice> inputDevices();   // inputChannelCount >= 1, in order
  static std::vector<SonyxDevice> outputDevices();  // outputChannelCount >= 1, in order
  // The same lists, none when the query failed (a server time-out is no empty list).
  static std::optional<std::vector<SonyxDevice>> queryInputDevices();
  static std::optional<std::vector<SonyxDevice>> queryOutputDevices();
  static std::optional<SonyxDevice> currentInputDevice();
  static std::optional<SonyxDevice> currentOutputDevice();
  // The device the system names under kDefaultInputSelector or kDefaultOutputSelector.
  static std::optional<SonyxDevice> deviceWithPropertySelector(uint32_t selector);
  static PropertyAddress addressForPropertySelector(uint32_t selector);  // {selector, kGlobalScope, 0}

  // One property of one device; "?" when the device or the property is unknown.
  static std::string stringPropertyForSelector(uint32_t selector, audio::DeviceID deviceID);
  static std::string manufacturerForDeviceID(audio::DeviceID deviceID);
  static std::string namePropertyForDeviceID(audio::DeviceID deviceID);
  static std::string UIDPropertyForDeviceID(audio::DeviceID deviceID);
  // 4 (input scope) or 2 (output scope) when the device is unknown.
  static int64_t channelCountForScope(uint32_t scope, audio::DeviceID deviceID);
  // Logged and false when the device is unknown.
  static bool isBuiltInDevice(audio::DeviceID deviceID);
};
