#pragma once
// For the tests that let the recorder switch the sound server's defaults: the defaults before the run, given
// back at its end with the recorder's aggregate devices gone, so that the other tests on the server find it as
// it was. Register one per test program: ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PulseProbe.h"
#include "platform/audio/AudioHardware.h"
#include "support/TestEnv.h"

namespace testaudio {

class ServerGuard : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!testenv::havePulse()) return;
    PulseProbe probe;
    sink_ = probe.defaultSink();
    source_ = probe.defaultSource();
  }
  void TearDown() override {
    if (!testenv::havePulse() || sink_.empty()) return;
    for (const char* name : {"LX-InputDevice", "LX-OutputDevice"}) {
      std::vector<audio::DeviceInfo> found;
      audio::AudioHardware::shared().findAggregateDevices(name, found);
      for (const auto& d : found) audio::AudioHardware::shared().destroyAggregateDevice(d.deviceID);
    }
    PulseProbe probe;
    probe.setDefaultSink(sink_);
    probe.setDefaultSource(source_);
  }

 private:
  std::string sink_, source_;
};

}  // namespace testaudio
