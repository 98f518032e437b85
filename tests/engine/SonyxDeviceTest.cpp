// The device records and lists, on a device table of the audio layer's test double.
#include "engine/SonyxDevice.h"
#include "platform/foundation/Log.h"
#include "support/FakeAudioHardware.h"

#include <gtest/gtest.h>

using audio::TransportType;

namespace {

std::vector<std::string> names(const std::vector<SonyxDevice>& list) {
  std::vector<std::string> out;
  for (const SonyxDevice& d : list) out.push_back(d.name);
  return out;
}

class SonyxDeviceTest : public ::testing::Test {
 protected:
  SonyxDeviceTest() : installed(fake) {
    foundation::setLogObserver([this](const std::string& line) { log.push_back(line); });
  }
  ~SonyxDeviceTest() override { foundation::setLogObserver(nullptr); }

  FakeAudioHardware fake;
  FakeAudioHardware::Installed installed;
  std::vector<std::string> log;
};

TEST_F(SonyxDeviceTest, ListsKeepTheLayersOrderAndFilterByChannels) {
  fake.table = {
      FakeAudioHardware::output(0x40000000, "Built-in Output", "BuiltinOutput"),
      FakeAudioHardware::loopback(0x40000001),
      FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone", 1),
      FakeAudioHardware::input(5, "USB Microphone", "usb-mic", 1, TransportType::USB),
  };
  EXPECT_EQ(names(SonyxDevice::devices()),
            (std::vector<std::string>{"Built-in Output", "BlackHole 2ch", "Built-in Microphone", "USB Microphone"}));
  EXPECT_EQ(names(SonyxDevice::inputDevices()),
            (std::vector<std::string>{"BlackHole 2ch", "Built-in Microphone", "USB Microphone"}));
  EXPECT_EQ(names(SonyxDevice::outputDevices()), (std::vector<std::string>{"Built-in Output", "BlackHole 2ch"}));

  SonyxDevice mic = SonyxDevice::inputDevices()[1];
  EXPECT_EQ(mic.deviceID, 2u);
  EXPECT_EQ(mic.UID, "BuiltinMicrophone");
  EXPECT_EQ(mic.manufacturer, "?");
  EXPECT_EQ(mic.inputChannelCount, 1);
  EXPECT_EQ(mic.outputChannelCount, 0);
  EXPECT_TRUE(mic.isBuiltIn);
  EXPECT_FALSE(SonyxDevice::inputDevices()[2].isBuiltIn);
}

TEST_F(SonyxDeviceTest, AWalkStopsWhenTheBlockSaysSo) {
  fake.table = {FakeAudioHardware::input(1, "A", "a"), FakeAudioHardware::input(2, "B", "b"),
                FakeAudioHardware::input(3, "C", "c")};
  std::vector<std::string> seen;
  SonyxDevice::enumerateDevicesUsingBlock([&](const SonyxDevice& d, bool* stop) {
    seen.push_back(d.name);
    *stop = d.name == "B";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));

  fake.table.clear();
  int calls = 0;
  SonyxDevice::enumerateDevicesUsingBlock([&](const SonyxDevice&, bool*) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(SonyxDevice::inputDevices().empty());
  EXPECT_TRUE(log.empty());
}

// A failed query is logged and answers nothing; the process goes on.
TEST_F(SonyxDeviceTest, AFailedQueryIsLoggedAndAnswersNothing) {
  fake.table = {FakeAudioHardware::loopback(1)};
  fake.defaultInput = 1;
  fake.devicesStatus = audio::kErrorServerUnreachable;
  fake.defaultStatus = audio::kErrorTimedOut;
  int calls = 0;
  SonyxDevice::enumerateDevicesUsingBlock([&](const SonyxDevice&, bool*) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(SonyxDevice::inputDevices().empty());
  EXPECT_TRUE(SonyxDevice::outputDevices().empty());
  EXPECT_FALSE(SonyxDevice::currentInputDevice());
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Failed to get device IDs for available devices on OSX: 1 (no sound server)");
  EXPECT_EQ(log[3], "Failed to get device device on OSX: 2 (the sound server did not answer in time)");
}

TEST_F(SonyxDeviceTest, CurrentDevicesAreTheLayersDefaults) {
  fake.table = {FakeAudioHardware::output(0x40000000, "Built-in Output", "BuiltinOutput"),
                FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone", 1)};
  fake.defaultInput = 2;
  fake.defaultOutput = 0x40000000;
  ASSERT_TRUE(SonyxDevice::currentInputDevice());
  EXPECT_EQ(SonyxDevice::currentInputDevice()->UID, "BuiltinMicrophone");
  ASSERT_TRUE(SonyxDevice::currentOutputDevice());
  EXPECT_EQ(SonyxDevice::currentOutputDevice()->UID, "BuiltinOutput");
  EXPECT_FALSE(SonyxDevice::deviceWithPropertySelector(SonyxDevice::kNameSelector));
}

TEST_F(SonyxDeviceTest, RecordsAreEqualByUniqueId) {
  fake.table = {FakeAudioHardware::input(1, "Microphone", "mic-a"), FakeAudioHardware::input(2, "Microphone", "mic-b")};
  std::vector<SonyxDevice> first = SonyxDevice::inputDevices(), second = SonyxDevice::inputDevices();
  EXPECT_TRUE(first[0] == second[0]) << "two lists, one device";
  EXPECT_FALSE(first[0] == first[1]) << "one name, two devices";
}

TEST_F(SonyxDeviceTest, PropertiesOfOneDevice) {
  audio::DeviceInfo named = FakeAudioHardware::input(7, "", "", 1, TransportType::USB);
  fake.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone", 1), named};
  fake.table[0].manufacturer = "Intel";
  EXPECT_EQ(SonyxDevice::namePropertyForDeviceID(2), "Built-in Microphone");
  EXPECT_EQ(SonyxDevice::UIDPropertyForDeviceID(2), "BuiltinMicrophone");
  EXPECT_EQ(SonyxDevice::manufacturerForDeviceID(2), "Intel");
  EXPECT_EQ(SonyxDevice::namePropertyForDeviceID(7), "?");
  EXPECT_EQ(SonyxDevice::stringPropertyForSelector(SonyxDevice::kNameSelector, 99), "?");
  EXPECT_EQ(SonyxDevice::channelCountForScope(SonyxDevice::kInputScope, 2), 1);
  EXPECT_EQ(SonyxDevice::channelCountForScope(SonyxDevice::kOutputScope, 2), 0);
  EXPECT_TRUE(SonyxDevice::isBuiltInDevice(2));
  EXPECT_FALSE(SonyxDevice::isBuiltInDevice(7));
  EXPECT_TRUE(log.empty());

  // A device that went away between the list and the look-up counts in both lists' scopes.
  EXPECT_EQ(SonyxDevice::channelCountForScope(SonyxDevice::kInputScope, 99), 4);
  EXPECT_EQ(SonyxDevice::channelCountForScope(SonyxDevice::kOutputScope, 99), 2);
  EXPECT_FALSE(SonyxDevice::isBuiltInDevice(99));
  EXPECT_EQ(log, (std::vector<std::string>{"failed to fetch kAudioDevicePropertyTransportType :99"}));
  auto address = SonyxDevice::addressForPropertySelector(SonyxDevice::kDefaultInputSelector);
  EXPECT_EQ(address.selector, fourCharCode("dIn "));
  EXPECT_EQ(address.scope, fourCharCode("glob"));
  EXPECT_EQ(address.element, 0u);
}

TEST_F(SonyxDeviceTest, DescriptionNamesTheFields) {
  SonyxDevice d{0x40000001, "BlackHole 2ch", "?", "BlackHole2ch_UID", 2, 2, false};
  std::string text = d.description();
  EXPECT_EQ(text.rfind("<SonyxDevice: 0x", 0), 0u) << text;
  EXPECT_NE(text.find("> { deviceID: 1073741825, manufacturer: ?, name: BlackHole 2ch, UID: BlackHole2ch_UID, "
                      "inputChannelCount: 2, outputChannelCount: 2 }"),
            std::string::npos)
      << text;
}

}  // namespace
