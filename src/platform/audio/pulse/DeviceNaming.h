#pragma once
// How the sound server's sinks and sources are named and classed as devices.
//
// Naming rule. The device choice recognises built-in devices by name, so a built-in card's devices (those on
// the PCI or platform bus) are named by role, whatever the card calls them:
//   - a source:                                  "Built-in Microphone"
//   - a sink whose active port is headphones:    "Built-in Headphones"
//   - a sink on a digital port (HDMI, S/PDIF):   its description (a monitor or receiver, not the built-in output)
//   - any other sink:                            "Built-in Output"
// A sink of another card whose active port is headphones is named "<description> Headphones" (the
// description as it stands when it already ends with "Headphones"). Every other device keeps its
// description; a device without one is named by its server name.
#include "platform/audio/AudioHardware.h"

#include <string>

namespace audio::pulse {

enum class PortKind { None, Headphones, Digital, HDMI, Other };

struct NodeTraits {
  bool isSink = false;
  std::string serverName;   // the sink's or source's name
  std::string description;  // device.description
  std::string bus;          // device.bus ("pci", "platform", "usb", "bluetooth", ...), empty when unset
  std::string deviceClass;  // device.class ("sound", "abstract", "filter", ...)
  std::string factory;      // factory.name (PipeWire's pulse server), empty elsewhere
  PortKind activePort = PortKind::None;
  bool aggregate = false;   // made by this layer as an aggregate device
};

// The active port's kind from its PulseAudio port type and name (the name for servers that report no type).
PortKind portKind(uint32_t portType, const std::string& portName);

bool isBuiltInBus(const std::string& bus);
// A null sink of no hardware bus: whatever is played into it comes back on its monitor, so it is one device
// with input and output (the loop-back device).
bool isLoopbackSink(const NodeTraits& node);

std::string deviceName(const NodeTraits& node);
TransportType transportType(const NodeTraits& node);

}  // namespace audio::pulse
