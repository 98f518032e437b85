#include "platform/capture/v4l2/V4L2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/foundation/Log.h"

namespace capture::v4l2 {

namespace {

constexpr int kWantWidth = 1280;
constexpr int kWantHeight = 720;
constexpr unsigned kBufferCount = 4;

int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

struct Node {
  std::string path;
  CaptureDevice device;
};

std::vector<Node> scan() {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) == 0) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<Node> nodes;
  std::set<std::string> ids;
  for (auto& path : paths) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok) continue;
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;
    Node n;
    n.path = path;
    n.device.mediaType = MediaType::Video;
    n.device.localizedName = reinterpret_cast<const char*>(cap.card);
    std::string id = std::string("v4l2:") + reinterpret_cast<const char*>(cap.bus_info);
    if (cap.bus_info[0] == 0 || ids.count(id)) id = "v4l2:" + path;
    ids.insert(id);
    n.device.uniqueID = id;
    nodes.push_back(std::move(n));
  }
  return nodes;
}

class V4L2Source : public CameraSource {
 public:
  ~V4L2Source() override {
    stop();
    for (auto& b : buffers_)
      if (b.first != MAP_FAILED) munmap(b.first, b.second);
    if (fd_ >= 0) ::close(fd_);
    sws_freeContext(sws_);
    if (decoded_) av_frame_free(&decoded_);
    if (packet_) av_packet_free(&packet_);
    if (decoder_) avcodec_free_context(&decoder_);
  }

  bool open(const Node& node, CaptureError* error) {
    name_ = node.device.localizedName;
    fd_ = ::open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail(error, CaptureErrorCode::DeviceOpenFailed, std::string("open: ") + std::strerror(errno));

    bool haveYuyv = false, haveMjpeg = false;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd_, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
      haveYuyv |= desc.pixelformat == V4L2_PIX_FMT_YUYV;
      haveMjpeg |= desc.pixelformat == V4L2_PIX_FMT_MJPEG;
    }
    if (!haveYuyv && !haveMjpeg) return fail(error, CaptureErrorCode::UnsupportedFormat, "neither YUYV nor MJPEG");

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = kWantWidth;
    fmt.fmt.pix.height = kWantHeight;
    fmt.fmt.pix.pixelformat = haveYuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0)
      return fail(error, CaptureErrorCode::DeviceOpenFailed, std::string("VIDIOC_S_FMT: ") + std::strerror(errno));
    format_ = fmt.fmt.pix.pixelformat;
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    stride_ = static_cast<int>(fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : fmt.fmt.pix.width * 2);
    if (width_ <= 0 || height_ <= 0 || (format_ != V4L2_PIX_FMT_YUYV && format_ != V4L2_PIX_FMT_MJPEG))
      return fail(error, CaptureErrorCode::UnsupportedFormat, "the driver chose an unusable format");

    if (format_ == V4L2_PIX_FMT_MJPEG) {
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
      decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (!decoder_ || avcodec_open2(decoder_, codec, nullptr) < 0)
        return fail(error, CaptureErrorCode::UnsupportedFormat, "no MJPEG decoder");
      decoded_ = av_frame_alloc();
      packet_ = av_packet_alloc();
    }

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2)
      return fail(error, CaptureErrorCode::DeviceOpenFailed, "no streaming buffers");
    for (unsigned i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return fail(error, CaptureErrorCode::DeviceOpenFailed, "VIDIOC_QUERYBUF");
      void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
      buffers_.emplace_back(p, b.length);
      if (p == MAP_FAILED) return fail(error, CaptureErrorCode::DeviceOpenFailed, "mmap");
    }
    pool_ = std::make_unique<PixelBufferPool>(width_, height_, 6);
    return true;
  }

  bool start(std::function<void(SampleBufferRef)> onFrame, std::function<void(const CaptureError&)> onError,
             CaptureError* error) override {
    if (thread_.joinable()) return true;
    for (unsigned i = 0; i < buffers_.size(); ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) return fail(error, CaptureErrorCode::DeviceOpenFailed, "VIDIOC_QBUF");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0)
      return fail(error, CaptureErrorCode::DeviceOpenFailed, std::string("VIDIOC_STREAMON: ") + std::strerror(errno));
    stopping_ = false;
    thread_ = std::thread([this, onFrame = std::move(onFrame), onError = std::move(onError)] { run(onFrame, onError); });
    return true;
  }

  void stop() override {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(fd_, VIDIOC_STREAMOFF, &type);  // also dequeues every buffer
  }

 private:
  bool fail(CaptureError* error, CaptureErrorCode code, const std::string& why) {
    if (error) *error = {code, "camera \"" + name_ + "\": " + why};
    return false;
  }

  void run(const std::function<void(SampleBufferRef)>& onFrame, const std::function<void(const CaptureError&)>& onError) {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, 200);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) continue;
      if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        onError({CaptureErrorCode::DeviceLost, "camera \"" + name_ + "\" stopped delivering"});
        return;
      }
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
        if (errno == EAGAIN) continue;
        onError({CaptureErrorCode::DeviceLost, "camera \"" + name_ + "\": " + std::strerror(errno)});
        return;
      }
      double t = hostTime();
      PixelBufferRef pixels;
      if (!(b.flags & V4L2_BUF_FLAG_ERROR) && b.index < buffers_.size())
        pixels = convert(static_cast<const uint8_t*>(buffers_[b.index].first), b.bytesused);
      xioctl(fd_, VIDIOC_QBUF, &b);
      if (!pixels) continue;
      auto sb = std::make_shared<SampleBuffer>();
      sb->mediaType = MediaType::Video;
      sb->presentationTime = t;
      sb->imageBuffer = std::move(pixels);
      onFrame(std::move(sb));
    }
  }

  PixelBufferRef convert(const uint8_t* data, size_t size) {
    PixelBufferRef out = pool_->createPixelBuffer();
    if (!out) return nullptr;  // every buffer still in use downstream: drop this frame
    uint8_t* dst[4] = {out->baseAddress(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(out->bytesPerRow()), 0, 0, 0};
    if (format_ == V4L2_PIX_FMT_YUYV) {
      if (size < static_cast<size_t>(stride_) * height_) return nullptr;
      sws_ = sws_getCachedContext(sws_, width_, height_, AV_PIX_FMT_YUYV422, width_, height_, AV_PIX_FMT_BGRA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!sws_) return nullptr;
      const uint8_t* src[4] = {data, nullptr, nullptr, nullptr};
      int srcStride[4] = {stride_, 0, 0, 0};
      sws_scale(sws_, src, srcStride, 0, height_, dst, dstStride);
      return out;
    }
    // MJPEG: decode, then convert whatever YUV layout the decoder gives.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    if (avcodec_send_packet(decoder_, packet_) < 0 || avcodec_receive_frame(decoder_, decoded_) < 0) return nullptr;
    if (decoded_->width != width_ || decoded_->height != height_) return nullptr;
    sws_ = sws_getCachedContext(sws_, width_, height_, static_cast<AVPixelFormat>(decoded_->format), width_, height_,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return nullptr;
    sws_scale(sws_, decoded_->data, decoded_->linesize, 0, height_, dst, dstStride);
    av_frame_unref(decoded_);
    return out;
  }

  std::string name_;
  int fd_ = -1;
  uint32_t format_ = 0;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<std::pair<void*, size_t>> buffers_;
  std::unique_ptr<PixelBufferPool> pool_;
  SwsContext* sws_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class V4L2Backend : public CameraBackend {
 public:
  std::vector<CaptureDevice> cameraDevices() override {
    std::vector<CaptureDevice> list;
    for (auto& n : scan()) list.push_back(n.device);
    return list;
  }

  std::unique_ptr<CameraSource> openCamera(const CaptureDevice& device, CaptureError* error) override {
    for (auto& n : scan()) {
      if (n.device.uniqueID != device.uniqueID) continue;
      auto source = std::make_unique<V4L2Source>();
      if (!source->open(n, error)) return nullptr;
      return source;
    }
    if (error) *error = {CaptureErrorCode::DeviceNotFound, "camera \"" + device.localizedName + "\" is gone"};
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<CameraBackend> makeBackend() { return std::make_shared<V4L2Backend>(); }

}  // namespace capture::v4l2
