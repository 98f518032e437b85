#include "platform/capture/CaptureDevice.h"

#include <algorithm>
#include <mutex>

#include "platform/capture/pulse/PulseSound.h"
#include "platform/capture/v4l2/V4L2Camera.h"
#include "platform/foundation/Log.h"

namespace capture {

namespace {

struct Backends {
  std::mutex mutex;
  std::vector<std::shared_ptr<CameraBackend>> list;
};

Backends& backends() {
  static Backends b;
  return b;
}

// V4L2 first, then the registered ones.
std::vector<std::shared_ptr<CameraBackend>> cameraBackends() {
  // Never destroyed: a camera's capture thread may still run when the process exits.
  static const auto* v4l2 = new std::shared_ptr<CameraBackend>(v4l2::makeBackend());
  std::vector<std::shared_ptr<CameraBackend>> all{*v4l2};
  std::lock_guard<std::mutex> lock(backends().mutex);
  all.insert(all.end(), backends().list.begin(), backends().list.end());
  return all;
}

}  // namespace

void addCameraBackend(const std::shared_ptr<CameraBackend>& backend) {
  std::lock_guard<std::mutex> lock(backends().mutex);
  backends().list.push_back(backend);
}

void removeCameraBackend(const std::shared_ptr<CameraBackend>& backend) {
  std::lock_guard<std::mutex> lock(backends().mutex);
  auto& l = backends().list;
  l.erase(std::remove(l.begin(), l.end(), backend), l.end());
}

std::vector<CaptureDevice> devicesWithMediaType(MediaType type) {
  std::vector<CaptureDevice> list;
  if (type == MediaType::Video) {
    for (auto& b : cameraBackends()) {
      auto devices = b->cameraDevices();
      list.insert(list.end(), devices.begin(), devices.end());
    }
  } else {
    for (auto& e : pulse::listSources(nullptr)) list.push_back(e.device);
  }
  return list;
}

std::optional<CaptureDevice> defaultDeviceWithMediaType(MediaType type) {
  if (type == MediaType::Audio) {
    auto e = pulse::defaultSource();
    if (!e) return std::nullopt;
    return e->device;
  }
  auto list = devicesWithMediaType(type);
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::optional<CaptureDevice> deviceWithUniqueID(const std::string& uniqueID, MediaType type) {
  for (auto& d : devicesWithMediaType(type))
    if (d.uniqueID == uniqueID) return d;
  return std::nullopt;
}

// ---- device inputs ----

class CaptureDeviceInput::SoundSource {
 public:
  std::string sourceName;
  std::unique_ptr<pulse::SoundStream> stream;
};

CaptureDeviceInput::CaptureDeviceInput(CaptureDevice device) : device_(std::move(device)) {}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const CaptureDevice& device, CaptureError* error) {
  CaptureError e;
  std::shared_ptr<CaptureDeviceInput> input(new CaptureDeviceInput(device));
  if (device.mediaType == MediaType::Video) {
    for (auto& b : cameraBackends()) {
      auto devices = b->cameraDevices();
      if (std::find(devices.begin(), devices.end(), device) == devices.end()) continue;
      input->camera_ = b->openCamera(device, &e);
      if (!input->camera_ && e.code == CaptureErrorCode::None)
        e = {CaptureErrorCode::DeviceOpenFailed, "cannot open camera \"" + device.localizedName + "\""};
      break;
    }
    if (!input->camera_ && e.code == CaptureErrorCode::None)
      e = {CaptureErrorCode::DeviceNotFound, "no camera \"" + device.localizedName + "\""};
  } else {
    auto sources = pulse::listSources(&e);
    for (auto& s : sources) {
      if (s.device.uniqueID != device.uniqueID) continue;
      input->sound_ = std::make_unique<SoundSource>();
      input->sound_->sourceName = s.sourceName;
      break;
    }
    if (!input->sound_ && e.code == CaptureErrorCode::None)
      e = {CaptureErrorCode::DeviceNotFound, "no sound device \"" + device.localizedName + "\""};
  }
  if (!input->camera_ && !input->sound_) {
    foundation::consoleLog("capture: no input for \"%s\": %s", device.localizedName.c_str(), e.toString().c_str());
    if (error) *error = e;
    return nullptr;
  }
  return input;
}

CaptureDeviceInput::~CaptureDeviceInput() { stopCapture(); }

bool CaptureDeviceInput::startCapture(const CaptureContext& context, CaptureError* error) {
  if (camera_) return camera_->start(context.deliver, context.fail, error);
  if (!sound_) {
    *error = {CaptureErrorCode::DeviceNotFound, "no device"};
    return false;
  }
  AudioSettings settings = context.audioSettings.value_or(AudioSettings{});
  sound_->stream = pulse::SoundStream::open(sound_->sourceName, settings, context.deliver, context.fail, error);
  return sound_->stream != nullptr;
}

void CaptureDeviceInput::stopCapture() {
  if (camera_) camera_->stop();
  if (sound_) sound_->stream.reset();
}

}  // namespace capture
