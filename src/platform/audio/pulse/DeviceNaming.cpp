#include "platform/audio/pulse/DeviceNaming.h"

#include <algorithm>
#include <cctype>

namespace audio::pulse {
namespace {

// Port type codes of libpulse's pa_device_port_type (kept numeric so this file needs no libpulse header).
constexpr uint32_t kPortUnknown = 0;
constexpr uint32_t kPortHeadphones = 3;
constexpr uint32_t kPortSpdif = 9;
constexpr uint32_t kPortHdmi = 10;

bool contains(const std::string& text, const char* part) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(part) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

PortKind portKind(uint32_t portType, const std::string& portName) {
  switch (portType) {
    case kPortHeadphones: return PortKind::Headphones;
    case kPortHdmi: return PortKind::HDMI;
    case kPortSpdif: return PortKind::Digital;
    case kPortUnknown: break;
    default: return PortKind::Other;
  }
  if (portName.empty()) return PortKind::None;
  if (contains(portName, "headphone")) return PortKind::Headphones;
  if (contains(portName, "hdmi") || contains(portName, "displayport")) return PortKind::HDMI;
  if (contains(portName, "iec958") || contains(portName, "spdif")) return PortKind::Digital;
  return PortKind::Other;
}

bool isBuiltInBus(const std::string& bus) { return bus == "pci" || bus == "platform"; }

bool isLoopbackSink(const NodeTraits& node) {
  return node.isSink && !node.aggregate && node.bus.empty() &&
         (node.deviceClass == "abstract" || node.factory == "support.null-audio-sink");
}

std::string deviceName(const NodeTraits& node) {
  const std::string& own = node.description.empty() ? node.serverName : node.description;
  if (node.aggregate) return own;
  const bool builtIn = isBuiltInBus(node.bus);
  if (!node.isSink) return builtIn ? "Built-in Microphone" : own;
  if (node.activePort == PortKind::Headphones) {
    if (builtIn) return "Built-in Headphones";
    return endsWith(own, "Headphones") ? own : own + " Headphones";
  }
  if (node.activePort == PortKind::HDMI || node.activePort == PortKind::Digital) return own;
  return builtIn ? "Built-in Output" : own;
}

TransportType transportType(const NodeTraits& node) {
  if (node.aggregate) return TransportType::Aggregate;
  if (node.activePort == PortKind::HDMI) return TransportType::HDMI;
  if (isBuiltInBus(node.bus)) return TransportType::BuiltIn;
  if (node.bus == "usb") return TransportType::USB;
  if (node.bus == "bluetooth") return TransportType::Bluetooth;
  if (node.bus.empty() && (node.deviceClass == "abstract" || node.deviceClass == "filter" ||
                           node.factory == "support.null-audio-sink"))
    return TransportType::Virtual;
  return TransportType::Unknown;
}

}  // namespace audio::pulse
