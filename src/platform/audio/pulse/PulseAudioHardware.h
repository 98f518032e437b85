#pragma once
// The audio hardware layer on a PulseAudio server (or PipeWire's pulse server), through libpulse.
//
// Devices. Sinks are output devices and sources input devices; the uid is the sink's or source's name and
// the name follows the rule of DeviceNaming.h. Monitor sources are not listed, except that a loop-back sink
// (a null sink of no hardware bus) and its monitor form one device with input and output channels. The parts
// of an input aggregate other than its source are not listed.
// Device ids: a source's id is its PulseAudio index; a sink's id is its index with kSinkDeviceBit set (sink
// and source indexes overlap; the bit keeps ids positive as signed 32-bit numbers). The loop-back device has
// its sink's id; its input is the sink's monitor.
// Order: sinks by index, then sources by index.
//
// Aggregates. An output (stacked) aggregate is a module-combine-sink named by the uid that plays into its
// sub-devices, the master first; on PipeWire's pulse server, whose combine sink can crash the server, it is a
// null sink named by the uid with one module-loopback from its monitor into each sub-device. Streams playing
// into it when it goes are handed to the master and taken back into the next aggregate of that uid. An input
// aggregate is a null sink "<uid>.mix" fed by one module-loopback per sub-device, and a module-remap-source
// named by the uid over that sink's monitor: recording it gives the sub-devices' inputs mixed. Every part
// carries the property "screentake.aggregate" = uid, so destroying the aggregate (in this run or a later one)
// unloads every module it loaded, and a new aggregate of the same uid first removes parts that a run which died
// while building one left behind. Destroying returns once the server no longer lists the aggregate's devices.
//
// Threads. One pa_threaded_mainloop per object; calls run one at a time and wait for the server at most the
// time-out (twice when a failed build must be undone). A time-out drops the connection. The connection is
// made on the first call (or listener) and again on the first call after it broke; listeners hear changes
// while it stands, and are told when it breaks and when it is made again. They run on a notification thread
// of the object.
#include "platform/audio/AudioHardware.h"

#include <chrono>
#include <memory>
#include <string>

namespace audio::pulse {

inline constexpr DeviceID kSinkDeviceBit = 0x40000000u;

struct Options {
  std::string server;  // server address; empty for the default (PULSE_SERVER, the user's server)
  std::chrono::milliseconds timeout{3000};  // bound of one call
};

class PulseAudioHardware final : public AudioHardware {
 public:
  explicit PulseAudioHardware(Options options = {});
  ~PulseAudioHardware() override;
  PulseAudioHardware(const PulseAudioHardware&) = delete;
  PulseAudioHardware& operator=(const PulseAudioHardware&) = delete;

  Status devices(std::vector<DeviceInfo>& out) override;
  Status defaultDevice(Direction direction, DeviceInfo& out) override;
  Status setDefaultDevice(Direction direction, DeviceID device) override;
  Status createAggregateDevice(const AggregateDescription& description, DeviceID& out) override;
  Status destroyAggregateDevice(DeviceID device) override;
  ListenerID addDeviceListListener(std::function<void()> listener) override;
  void removeDeviceListListener(ListenerID id) override;

 private:
  // Asks the server to make the device the default; `name` is its server name.
  Status requestDefault(Direction direction, DeviceID device, std::string& name);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio::pulse
