#pragma once
// A test double of the audio hardware layer: a table of devices the test writes, defaults, aggregates that
// appear in the table when created, a record of every call that changes something, and statuses to fail
// calls with. Install it as the process's backend for the length of a scope:
//
//   FakeAudioHardware fake;
//   fake.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
//                 FakeAudioHardware::loopback(3)};
//   FakeAudioHardware::Installed installed(fake);
#include "platform/audio/AudioHardware.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

class FakeAudioHardware : public audio::AudioHardware {
 public:
  using DeviceInfo = audio::DeviceInfo;
  using DeviceID = audio::DeviceID;
  using Status = audio::Status;

  // The devices, in list order.
  std::vector<DeviceInfo> table;
  DeviceID defaultInput = audio::kUnknownDevice;
  DeviceID defaultOutput = audio::kUnknownDevice;
  DeviceID nextAggregateID = 1000;
  // How long a default switch takes to be confirmed (a slow session manager).
  std::chrono::milliseconds setDefaultDelay{0};
  // The tests write the table while the code under test runs: by default every call stays on the caller's
  // thread. A test that leaves the fake alone meanwhile may let calls come from other threads.
  bool threadSafe = false;
  bool callableFromAnyThread() const override { return threadSafe; }

  // Non-zero: the call fails with that status and changes nothing.
  Status devicesStatus = audio::kNoError;
  Status defaultStatus = audio::kNoError;
  Status setDefaultStatus = audio::kNoError;
  Status createStatus = audio::kNoError;
  Status destroyStatus = audio::kNoError;

  // What the code under test asked for, in order.
  std::vector<audio::AggregateDescription> created;
  std::vector<DeviceID> destroyed;
  std::vector<std::pair<audio::Direction, DeviceID>> defaultsSet;

  static DeviceInfo input(DeviceID id, std::string name, std::string uid, int64_t channels = 2,
                          audio::TransportType transport = audio::TransportType::BuiltIn) {
    DeviceInfo d = device(id, std::move(name), std::move(uid), transport);
    d.inputChannelCount = channels;
    d.sourceName = d.uid;
    return d;
  }
  static DeviceInfo output(DeviceID id, std::string name, std::string uid, int64_t channels = 2,
                           audio::TransportType transport = audio::TransportType::BuiltIn) {
    DeviceInfo d = device(id, std::move(name), std::move(uid), transport);
    d.outputChannelCount = channels;
    d.sinkName = d.uid;
    return d;
  }
  // The loop-back device: input and output.
  static DeviceInfo loopback(DeviceID id, std::string name = "BlackHole 2ch", std::string uid = "BlackHole2ch_UID") {
    DeviceInfo d = output(id, std::move(name), std::move(uid), 2, audio::TransportType::Virtual);
    d.inputChannelCount = 2;
    d.sourceName = d.uid + ".monitor";
    return d;
  }

  const DeviceInfo* find(const std::string& uid) const {
    for (const DeviceInfo& d : table)
      if (d.uid == uid) return &d;
    return nullptr;
  }

  // Calls every listener, on the caller's thread.
  void notifyDeviceListChanged() {
    std::map<ListenerID, std::function<void()>> copy;
    {
      std::lock_guard<std::mutex> lock(listenersMutex_);
      copy = listeners_;
    }
    for (auto& [id, fn] : copy) fn();
  }
  size_t listenerCount() {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    return listeners_.size();
  }

  Status devices(std::vector<DeviceInfo>& out) override {
    out.clear();
    if (devicesStatus != audio::kNoError) return devicesStatus;
    out = table;
    return audio::kNoError;
  }

  Status defaultDevice(audio::Direction direction, DeviceInfo& out) override {
    out = DeviceInfo{};
    if (defaultStatus != audio::kNoError) return defaultStatus;
    const DeviceInfo* d = byID(direction == audio::Direction::Input ? defaultInput : defaultOutput);
    if (!d) return audio::kErrorBadDevice;
    out = *d;
    return audio::kNoError;
  }

  Status setDefaultDevice(audio::Direction direction, DeviceID id) override {
    if (setDefaultDelay.count() > 0) std::this_thread::sleep_for(setDefaultDelay);
    if (setDefaultStatus != audio::kNoError) return setDefaultStatus;
    const DeviceInfo* d = byID(id);
    bool input = direction == audio::Direction::Input;
    if (!d || (input ? d->inputChannelCount : d->outputChannelCount) < 1) return audio::kErrorBadDevice;
    (input ? defaultInput : defaultOutput) = id;
    defaultsSet.emplace_back(direction, id);
    return audio::kNoError;
  }

  // The aggregate joins the table at its end: an output of 2 channels when stacked, else an input of 2.
  Status createAggregateDevice(const audio::AggregateDescription& description, DeviceID& out) override {
    out = audio::kUnknownDevice;
    created.push_back(description);
    if (createStatus != audio::kNoError) return createStatus;
    DeviceInfo d = device(nextAggregateID++, description.name, description.uid, audio::TransportType::Aggregate);
    (description.stacked ? d.outputChannelCount : d.inputChannelCount) = 2;
    (description.stacked ? d.sinkName : d.sourceName) = d.uid;
    table.push_back(d);
    out = d.deviceID;
    return audio::kNoError;
  }

  Status destroyAggregateDevice(DeviceID id) override {
    destroyed.push_back(id);
    if (destroyStatus != audio::kNoError) return destroyStatus;
    auto it = std::find_if(table.begin(), table.end(), [&](const DeviceInfo& d) { return d.deviceID == id; });
    if (it == table.end() || it->transportType != audio::TransportType::Aggregate) return audio::kErrorBadDevice;
    table.erase(it);
    return audio::kNoError;
  }

  ListenerID addDeviceListListener(std::function<void()> listener) override {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
  }
  void removeDeviceListListener(ListenerID id) override {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    listeners_.erase(id);
  }

  // Installs the double as AudioHardware::shared() until the end of the scope.
  class Installed {
   public:
    explicit Installed(AudioHardware& hardware) : previous_(AudioHardware::setShared(&hardware)) {}
    ~Installed() { AudioHardware::setShared(previous_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

   private:
    AudioHardware* previous_;
  };

 private:
  static DeviceInfo device(DeviceID id, std::string name, std::string uid, audio::TransportType transport) {
    DeviceInfo d;
    d.deviceID = id;
    d.name = std::move(name);
    d.uid = std::move(uid);
    d.transportType = transport;
    return d;
  }
  const DeviceInfo* byID(DeviceID id) const {
    for (const DeviceInfo& d : table)
      if (d.deviceID == id) return &d;
    return nullptr;
  }

  std::mutex listenersMutex_;
  std::map<ListenerID, std::function<void()>> listeners_;
  ListenerID nextListener_ = 1;
};
