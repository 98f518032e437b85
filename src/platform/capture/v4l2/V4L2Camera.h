#pragma once
// Cameras of Video4Linux2: /dev/video* capture devices, mmap streaming, YUYV or MJPEG converted to BGRA.
#include <memory>

#include "platform/capture/CaptureDevice.h"

namespace capture::v4l2 {

std::shared_ptr<CameraBackend> makeBackend();

}  // namespace capture::v4l2
