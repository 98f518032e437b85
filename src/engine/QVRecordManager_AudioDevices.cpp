// Choosing the microphone and the output, the two aggregate devices, and the system's default devices by
// sound source.
#include <cctype>
#include <cstdio>

#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/TZLog.h"

using foundation::consoleLog;

namespace {

bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isFirstPassOutput(const std::string& n) {
  return endsWith(n, "耳机") || endsWith(n, "耳筒") || endsWith(n, "Headphones") || n == "Built-in Output" ||
         n == "内建输出";
}

const char* boolText(bool b) { return b ? "true" : "false"; }

constexpr const char* kLoopbackName = "BlackHole 2ch";
constexpr const char* kInputAggregate = "LX-InputDevice";
constexpr const char* kOutputAggregate = "LX-OutputDevice";

}  // namespace

bool QVRecordManager::isMicrophoneLike(const SonyxDevice& d) {
  std::string lower(d.name);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return endsWith(d.name, "Microphone") || endsWith(d.name, "麦克风") || endsWith(d.name, "咪高風") ||
         lower.rfind("macbook", 0) == 0;
}

bool QVRecordManager::isFirstPassMicrophone(const std::string& n) {
  return n == "外置麦克风" || n == "External Microphone" || n == "Built-in Microphone" || n == "内建麦克风";
}

void QVRecordManager::prepareDevice() {
  TZLOG_TRACE();
  const std::vector<SonyxDevice> inputs = SonyxDevice::inputDevices();
  const std::vector<SonyxDevice> outputs = SonyxDevice::outputDevices();
  const bool recording = status != QVRecordStatusStopped;

  std::optional<std::string> micName;
  if (recording && inputDevice)
    for (const auto& d : inputs)
      if (d.deviceID == inputDevice->deviceID) {
        micName = d.name;
        break;
      }
  if (!micName)
    for (const auto& d : inputs)
      if (isFirstPassMicrophone(d.name)) {
        inputDevice = d;
        micName = d.name;
        break;
      }
  if (!micName)
    for (const auto& d : inputs) {
      if (d.UID == "BlackHole2ch_UID") {
        inputDevice = d;
        micName = d.name;
        break;
      }
      if (isMicrophoneLike(d)) {
        inputDevice = d;
        micName = d.name;
      }
    }

  std::optional<std::string> outName;
  if (recording && outputDevice)
    for (const auto& d : outputs)
      if (d.deviceID == outputDevice->deviceID) {
        outName = d.name;
        break;
      }
  if (!outName)
    for (const auto& d : outputs) {
      if (outputDevice && d.deviceID == outputDevice->deviceID) {
        outName = d.name;
        break;
      }
      if (isFirstPassOutput(d.name)) {
        outputDevice = d;
        outName = d.name;
        break;
      }
    }
  if (!outName)
    for (const auto& d : outputs)
      if (d.UID == "BuiltInSpeakerDevice") {
        outputDevice = d;
        outName = d.name;
        break;
      }

  // While a recording runs the aggregates it records through stay, unless one of their sub-devices is gone:
  // rebuilding them would cut its sound. The rebuild then happens at the stop.
  if (recording && aggregatesStillServe(inputs, outputs)) {
    rebuildAggregatesAtStop_ = true;
    consoleLog("audio devices changed during a recording; the aggregate devices are rebuilt at the stop");
    return;
  }
  rebuildAggregatesAtStop_ = false;
  // A switch still queued names the aggregates about to be replaced.
  waitForDefaultSwitches();
  prepareDevice(micName ? micName : std::optional<std::string>("BlackHole2ch_UID"), outName);
}

bool QVRecordManager::aggregatesStillServe(const std::vector<SonyxDevice>& inputs,
                                           const std::vector<SonyxDevice>& outputs) const {
  auto listed = [](const std::vector<SonyxDevice>& list, const std::optional<SonyxDevice>& d) {
    if (!d) return true;
    for (const auto& x : list)
      if (x.UID == d->UID) return true;
    return false;
  };
  return listed(inputs, builtInputDevice) && listed(inputs, soundflowerInputDevcie) &&
         listed(outputs, builtOutputDevice) && listed(inputs, aggregateInputDevcie) &&
         listed(outputs, aggregateOutputDevice);
}

int32_t QVRecordManager::prepareDevice(const std::optional<std::string>& micName,
                                       const std::optional<std::string>& outName) {
  if (!micName || !outName) {
    consoleLog("没有找到麦克风");
    return 80;
  }
  int32_t result = loadSonyxInputDevice(*micName);
  if (result == 0) result = loadSonyxOutputDevice(*outName);
  return result;
}

int32_t QVRecordManager::loadSonyxInputDevice(const std::string& micName) {
  const std::vector<SonyxDevice> inputs = SonyxDevice::inputDevices();
  consoleLog("cnt = %ld ,input Device name %s", static_cast<long>(inputs.size()), micName.c_str());
  std::optional<SonyxDevice> oldAggregate;
  for (const auto& d : inputs) {
    consoleLog("SonyxDevice device name =%s,isBuiltIn=%s", d.name.c_str(), boolText(d.isBuiltIn));
    if (startsWith(d.name, micName)) builtInputDevice = d;
    if (startsWith(d.name, kLoopbackName)) soundflowerInputDevcie = d;
    if (startsWith(d.name, kInputAggregate)) oldAggregate = d;
  }
  if (!builtInputDevice) {
    consoleLog("未找到内置话筒");
    return 80;
  }
  if (!soundflowerInputDevcie) {
    consoleLog("未找到soundflower输入");
    return 81;
  }
  if (oldAggregate) {
    consoleLog("destroyAggregateDevice name = %s,id=%s", oldAggregate->name.c_str(), oldAggregate->UID.c_str());
    destroyAggregateDevice(oldAggregate->deviceID);
  }
  if (createAggregateDevice(kInputAggregate, builtInputDevice->UID, soundflowerInputDevcie->UID, false) != 0) {
    consoleLog("createAggregateDevice %s fail", kInputAggregate);
    return 82;
  }
  consoleLog("createAggregateDevice %s success", kInputAggregate);
  dispatch::after(0.5, whileAlive([this] { loadLXInputDevice(); }));
  consoleLog("create input AggregateDevice %s success dispatch_after", kInputAggregate);
  return 0;
}

int32_t QVRecordManager::loadSonyxOutputDevice(const std::string& outName) {
  const std::vector<SonyxDevice> outputs = SonyxDevice::outputDevices();
  consoleLog("enum output devices count = %ld", static_cast<long>(outputs.size()));
  std::optional<SonyxDevice> found, loopback, oldAggregate;
  for (const auto& d : outputs) {
    consoleLog("SonyxDevice output device name =%s,isBuiltIn=%s", d.name.c_str(), boolText(d.isBuiltIn));
    if (startsWith(d.name, outName)) {
      builtOutputDevice = d;
      found = d;
    }
    if (startsWith(d.name, kLoopbackName)) loopback = d;
    if (startsWith(d.name, kOutputAggregate)) oldAggregate = d;
  }
  if (!found) {
    consoleLog("未找到 内置输出");
    return 90;
  }
  if (!loopback) {
    consoleLog("未找到soundflower输出");
    return 92;
  }
  if (oldAggregate) {
    consoleLog("destroyOutputDevice name = %s,id=%s", oldAggregate->name.c_str(), oldAggregate->UID.c_str());
    destroyAggregateDevice(oldAggregate->deviceID);
  }
  if (createAggregateDevice(kOutputAggregate, found->UID, loopback->UID, true) != 0) {
    consoleLog("create output AggregateDevice fail  name= %s", kOutputAggregate);
    return 91;
  }
  consoleLog("createAggregateDevice name = %s", kOutputAggregate);
  dispatch::after(0.5, whileAlive([this] { loadLXOutPutDevice(); }));
  consoleLog("create output AggregateDevice name = %s,dispatch_after", kOutputAggregate);
  return 0;
}

void QVRecordManager::loadLXInputDevice() {
  for (const auto& d : SonyxDevice::inputDevices()) {
    consoleLog("SonyxDevice device name =%s", d.name.c_str());
    if (startsWith(d.name, kInputAggregate)) {
      aggregateInputDevcie = d;
      consoleLog("aggregateInputDevcie = %s", d.description().c_str());
      break;
    }
  }
}

void QVRecordManager::loadLXOutPutDevice() {
  consoleLog("SonyxDevice output loadLXOutPutDevice start");
  consoleLog("SonyxDevice output enum");
  for (const auto& d : SonyxDevice::outputDevices()) {
    consoleLog("SonyxDevice output device name =%s", d.name.c_str());
    if (startsWith(d.name, kOutputAggregate)) {
      aggregateOutputDevice = d;
      consoleLog("loaded aggregateOutputDevice = %s", d.description().c_str());
      break;
    }
  }
  consoleLog("SonyxDevice output loadLXOutPutDevice end");
}

int32_t QVRecordManager::createAggregateDevice(const std::string& name, const std::string& uid1,
                                               const std::string& uid2, bool isOut) {
  audio::AggregateDescription description;
  description.name = name;
  description.uid = isOut ? kOutputAggregate : kInputAggregate;
  description.subdevices = {uid1, uid2};
  description.master = uid1;
  description.stacked = isOut;
  audio::DeviceID id = audio::kUnknownDevice;
  const audio::Status status = audio::AudioHardware::shared().createAggregateDevice(description, id);
  if (status != audio::kNoError) {
    std::printf("AudioHardwareCreateAggregateDevice Error: %d\n", status);
    std::fflush(stdout);
  } else {
    consoleLog("AudioHardwareCreateAggregateDevice success");
  }
  return status;
}

int32_t QVRecordManager::destroyAggregateDevice(uint32_t deviceID) {
  const audio::Status status = audio::AudioHardware::shared().destroyAggregateDevice(deviceID);
  if (status != audio::kNoError)
    std::printf("destroyAggregateDevice Error: %d\n", status);
  else
    std::printf("destroyAggregateDevice success\n");
  std::fflush(stdout);
  return status;
}

int32_t QVRecordManager::switchRecordType(unsigned long type) {
  consoleLog("switchRecordType name = %d,", static_cast<int>(type));
  if (!aggregateOutputDevice) loadLXOutPutDevice();
  recordAudioType = type;
  if (type != QVRecordAudioTypeNone) {
    EncodeManager* encoder = encodeManager();
    encoder->audioBitrate = 12800;
    encoder->audioSamples = 44100;
    encoder->audioChannels = 2;
    encoder->setUpAudioSettings();
  }
  applyDefaultDevices(type);
  return 0;
}

void QVRecordManager::applyDefaultDevices(unsigned long type) {
  const std::optional<SonyxDevice>* input = &aggregateInputDevcie;
  if (type == QVRecordAudioTypeSystem) input = &soundflowerInputDevcie;
  else if (type == QVRecordAudioTypeMicrophone) input = &builtInputDevice;
  if (*input) selectInputDevice = **input;
  if (aggregateOutputDevice) selectOutputDevice = *aggregateOutputDevice;

  if (selectInputDevice || selectOutputDevice) rememberSystemDefaults();
  auto apply = [this, in = selectInputDevice, out = selectOutputDevice] {
    if (in) setSystemDefaultInput(*in);
    if (out) setSystemDefaultOutPut(*out);
  };
  if (!audio::AudioHardware::shared().callableFromAnyThread()) {
    apply();
    return;
  }
  if (!defaultsQueue_) defaultsQueue_ = dispatch::SerialQueue::create("AudioDefaultsQueue");
  defaultsQueue_->async(apply);
}

void QVRecordManager::waitForDefaultSwitches() {
  if (defaultsQueue_) defaultsQueue_->sync([] {});
}

int32_t QVRecordManager::setSystemDefaultInput(const SonyxDevice& device) {
  const audio::Status status = audio::AudioHardware::shared().setDefaultDevice(audio::Direction::Input, device.deviceID);
  if (status == audio::kNoError) consoleLog("setSystemDefaultInput %s", device.name.c_str());
  return status;
}

int32_t QVRecordManager::setSystemDefaultOutPut(const SonyxDevice& device) {
  const audio::Status status =
      audio::AudioHardware::shared().setDefaultDevice(audio::Direction::Output, device.deviceID);
  if (status == audio::kNoError) consoleLog("setSystemDefaultOutPut %s", device.name.c_str());
  return status;
}

// The defaults found before the first switch are kept (also in the settings store, for a run that died) so
// that the quit gives them back; other programs would otherwise go on recording the loop-back device.
namespace {

bool isOurDevice(const SonyxDevice& x) {
  return startsWith(x.name, kInputAggregate) || startsWith(x.name, kOutputAggregate) ||
         startsWith(x.name, kLoopbackName);
}

// The device to give back: the remembered one; where it has gone (a microphone unplugged meanwhile) and the
// default is still one of ours, the first real device, so that other programs do not go on with the loop-back.
const SonyxDevice* deviceToGiveBack(const std::vector<SonyxDevice>& devices, const std::string& uid,
                                    const std::optional<SonyxDevice>& current) {
  if (uid.empty()) return nullptr;
  for (const auto& dev : devices)
    if (dev.UID == uid) return &dev;
  if (current && !isOurDevice(*current)) return nullptr;
  for (const auto& dev : devices)
    if (!isOurDevice(dev)) return &dev;
  return nullptr;
}

}  // namespace

void QVRecordManager::rememberSystemDefaults() {
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  if (d.hasKey("PreviousDefaultInputUID") || d.hasKey("PreviousDefaultOutputUID")) return;
  const auto in = SonyxDevice::currentInputDevice();
  const auto out = SonyxDevice::currentOutputDevice();
  if (in && !isOurDevice(*in)) d.setString(in->UID, "PreviousDefaultInputUID");
  if (out && !isOurDevice(*out)) d.setString(out->UID, "PreviousDefaultOutputUID");
}

void QVRecordManager::restoreSystemDefaults() {
  waitForDefaultSwitches();
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  const std::vector<SonyxDevice> inputs = SonyxDevice::inputDevices();
  const std::vector<SonyxDevice> outputs = SonyxDevice::outputDevices();
  if (const SonyxDevice* in = deviceToGiveBack(inputs, d.stringForKey("PreviousDefaultInputUID"),
                                               SonyxDevice::currentInputDevice()))
    setSystemDefaultInput(*in);
  if (const SonyxDevice* out = deviceToGiveBack(outputs, d.stringForKey("PreviousDefaultOutputUID"),
                                                SonyxDevice::currentOutputDevice()))
    setSystemDefaultOutPut(*out);
  d.removeObjectForKey("PreviousDefaultInputUID");
  d.removeObjectForKey("PreviousDefaultOutputUID");
}

void QVRecordManager::rebuildAggregatesIfDeferred() {
  if (!rebuildAggregatesAtStop_) return;
  rebuildAggregatesAtStop_ = false;
  prepareDevice();
}
