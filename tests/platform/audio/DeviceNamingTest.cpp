// The naming rule on the kinds of devices real machines have (the test server has only stand-ins).
#include "platform/audio/pulse/DeviceNaming.h"

#include <gtest/gtest.h>

using namespace audio;
using namespace audio::pulse;

TEST(DeviceNaming, NamesBuiltInDevicesByRoleAndKeepOthers) {
  struct Case {
    const char* what;
    NodeTraits node;
    const char* name;
    TransportType transport;
  };
  auto sink = [](const char* desc, const char* bus, PortKind port = PortKind::Other) {
    NodeTraits n;
    n.isSink = true;
    n.serverName = "sink.name";
    n.description = desc;
    n.bus = bus;
    n.deviceClass = "sound";
    n.activePort = port;
    return n;
  };
  auto source = [&](const char* desc, const char* bus) {
    NodeTraits n = sink(desc, bus);
    n.isSink = false;
    return n;
  };
  NodeTraits nullSink = sink("BlackHole 2ch", "", PortKind::None);
  nullSink.deviceClass = "abstract";
  NodeTraits pipewireNull = nullSink;
  pipewireNull.deviceClass = "";
  pipewireNull.factory = "support.null-audio-sink";
  NodeTraits aggregate = sink("LX-OutputDevice", "", PortKind::None);
  aggregate.aggregate = true;
  aggregate.deviceClass = "filter";
  NodeTraits noDescription = sink("", "usb");
  noDescription.serverName = "alsa_output.usb-Foo";

  const Case cases[] = {
      {"PCI card speakers", sink("Built-in Audio Analog Stereo", "pci"), "Built-in Output", TransportType::BuiltIn},
      {"SoC card output", sink("sof-essx8336 Speaker", "platform"), "Built-in Output", TransportType::BuiltIn},
      {"PCI card headphones", sink("Built-in Audio Analog Stereo", "pci", PortKind::Headphones), "Built-in Headphones",
       TransportType::BuiltIn},
      {"PCI card HDMI", sink("Built-in Audio Digital Stereo (HDMI)", "pci", PortKind::HDMI),
       "Built-in Audio Digital Stereo (HDMI)", TransportType::HDMI},
      {"PCI card S/PDIF", sink("Built-in Audio Digital Stereo (IEC958)", "pci", PortKind::Digital),
       "Built-in Audio Digital Stereo (IEC958)", TransportType::BuiltIn},
      {"PCI card microphone", source("Built-in Audio Analog Stereo", "pci"), "Built-in Microphone",
       TransportType::BuiltIn},
      {"USB headset output", sink("USB Headset Analog Stereo", "usb", PortKind::Headphones),
       "USB Headset Analog Stereo Headphones", TransportType::USB},
      {"Bluetooth headphones", sink("WH-1000XM4 Headphones", "bluetooth", PortKind::Headphones),
       "WH-1000XM4 Headphones", TransportType::Bluetooth},
      {"USB microphone", source("Blue Yeti Analog Stereo", "usb"), "Blue Yeti Analog Stereo", TransportType::USB},
      {"USB speakers", sink("USB Speakers", "usb"), "USB Speakers", TransportType::USB},
      {"loop-back null sink", nullSink, "BlackHole 2ch", TransportType::Virtual},
      {"PipeWire null sink", pipewireNull, "BlackHole 2ch", TransportType::Virtual},
      {"aggregate", aggregate, "LX-OutputDevice", TransportType::Aggregate},
      {"no description", noDescription, "alsa_output.usb-Foo", TransportType::USB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(deviceName(c.node), c.name);
    EXPECT_EQ(transportType(c.node), c.transport);
  }
  EXPECT_TRUE(isLoopbackSink(nullSink));
  EXPECT_TRUE(isLoopbackSink(pipewireNull));
  NodeTraits standIn = nullSink;  // a null sink standing in for hardware
  standIn.bus = "pci";
  EXPECT_FALSE(isLoopbackSink(standIn));
  EXPECT_FALSE(isLoopbackSink(aggregate));
}

TEST(DeviceNaming, PortKindFromTypeOrName) {
  EXPECT_EQ(portKind(3, "analog-output-headphones"), PortKind::Headphones);
  EXPECT_EQ(portKind(10, "hdmi-output-0"), PortKind::HDMI);
  EXPECT_EQ(portKind(2, "analog-output-speaker"), PortKind::Other);
  // Servers that report no port type.
  EXPECT_EQ(portKind(0, "analog-output-headphones"), PortKind::Headphones);
  EXPECT_EQ(portKind(0, "hdmi-output-1"), PortKind::HDMI);
  EXPECT_EQ(portKind(0, "iec958-stereo-output"), PortKind::Digital);
  EXPECT_EQ(portKind(0, "analog-output-lineout"), PortKind::Other);
  EXPECT_EQ(portKind(0, ""), PortKind::None);
}
