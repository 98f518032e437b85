// Sessions, connections, outputs and notifications, driven by the test-pattern camera; buffers and pools.
#include <gtest/gtest.h>

#include <thread>

#include "Collector.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/pulse/PulseSound.h"
#include "platform/foundation/Log.h"
#include "support/TestPatternCamera.h"

using namespace capture;
using capturetest::Collector;
using capturetest::NotificationLog;
using capturetest::pixelAt;
using testenv::ScopedCamera;
using testenv::TestPatternCamera;

namespace {

struct CameraRig {
  Collector collector;
  dispatch::SerialQueueRef queue = dispatch::SerialQueue::create("VideoOutputQueue");
  std::shared_ptr<VideoDataOutput> output = std::make_shared<VideoDataOutput>();
  CaptureSessionRef session = CaptureSession::create();
  NotificationLog log;
  CaptureDeviceInputRef input;

  explicit CameraRig(const CaptureDevice& device) {
    log.observe(*session);
    CaptureError error;
    input = CaptureDeviceInput::create(device, &error);
    if (input && session->canAddInput(input)) session->addInput(input);
    output->setSampleBufferDelegate(&collector, queue);
    if (session->canAddOutput(output)) session->addOutput(output);
  }
  // The collector goes with the rig: nothing may reach it afterwards.
  ~CameraRig() {
    session->stopRunning();
    output->setSampleBufferDelegate(nullptr, nullptr);
    queue->sync([] {});
  }
};

TEST(CaptureSessionTest, CameraFramesReachTheDelegateOnItsQueue) {
  auto camera = std::make_shared<TestPatternCamera>(320, 240, 30);
  ScopedCamera scoped(camera);
  auto device = deviceWithUniqueID(TestPatternCamera::kUniqueID, MediaType::Video);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->localizedName, TestPatternCamera::kName);

  CameraRig rig(*device);
  ASSERT_TRUE(rig.input);
  auto connection = rig.output->connectionWithMediaType(MediaType::Video);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->input(), rig.input.get());
  EXPECT_FALSE(rig.output->connectionWithMediaType(MediaType::Audio));

  rig.session->startRunning();
  EXPECT_TRUE(rig.session->isRunning());
  ASSERT_TRUE(rig.collector.waitForCount(3));
  ASSERT_TRUE(rig.log.waitFor(SessionEvent::DidStartRunning));
  auto got = rig.collector.kept().front();
  EXPECT_TRUE(got.onQueue);
  EXPECT_EQ(got.output, rig.output.get());
  EXPECT_EQ(got.connection, connection.get());
  ASSERT_TRUE(got.buffer->imageBuffer);
  const PixelBuffer& p = *got.buffer->imageBuffer;
  EXPECT_EQ(p.width(), 320);
  EXPECT_EQ(p.height(), 240);
  EXPECT_EQ(p.pixelFormatType(), PixelBuffer::kBGRA);
  EXPECT_EQ(pixelAt(p, 20, 20), 0xffffffffu);
  EXPECT_EQ(pixelAt(p, 100, 100), 0xffff0000u);
  EXPECT_EQ(pixelAt(p, 300, 100), 0xff0000ffu);

  rig.session->stopRunning();
  EXPECT_FALSE(rig.session->isRunning());
  ASSERT_TRUE(rig.log.waitFor(SessionEvent::DidStopRunning));
  auto notes = rig.log.list();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].name, SessionEvent::DidStartRunning);
  EXPECT_EQ(notes[0].session.lock(), rig.session);
  EXPECT_FALSE(notes[0].error);
  EXPECT_EQ(notes[1].name, SessionEvent::DidStopRunning);

  // No frame after the stop has returned and the queue has drained.
  rig.queue->sync([] {});
  size_t n = rig.collector.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.collector.count(), n);
}

TEST(CaptureSessionTest, CameraThatCannotBeOpenedIsReported) {
  auto camera = std::make_shared<TestPatternCamera>();
  camera->failOpen = true;
  ScopedCamera scoped(camera);
  std::vector<std::string> lines;
  foundation::setLogObserver([&](const std::string& l) { lines.push_back(l); });
  CaptureError error;
  auto input = CaptureDeviceInput::create(TestPatternCamera::device(), &error);
  foundation::setLogObserver(nullptr);
  EXPECT_FALSE(input);
  EXPECT_EQ(error.code, CaptureErrorCode::DeviceOpenFailed);
  EXPECT_NE(error.toString().find("busy"), std::string::npos);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Test Pattern Camera"), std::string::npos);

  // A camera that is not listed (any more) is reported as not found.
  CaptureError gone;
  EXPECT_FALSE(CaptureDeviceInput::create({"no-such-camera", "Nothing", MediaType::Video}, &gone));
  EXPECT_EQ(gone.code, CaptureErrorCode::DeviceNotFound);
}

TEST(CaptureSessionTest, NoCameraIsAnEmptyList) {
  // The machine's own cameras (none on the test machines) decide the list; the default follows it.
  auto cameras = devicesWithMediaType(MediaType::Video);
  EXPECT_EQ(cameras.empty(), !defaultDeviceWithMediaType(MediaType::Video).has_value());
  for (auto& c : cameras) EXPECT_NE(c.uniqueID, TestPatternCamera::kUniqueID);
}

TEST(CaptureSessionTest, CameraLostWhileRunningPostsErrorThenStop) {
  auto camera = std::make_shared<TestPatternCamera>(64, 64, 100);
  camera->failAfterFrames = 3;
  ScopedCamera scoped(camera);
  CameraRig rig(TestPatternCamera::device());
  ASSERT_TRUE(rig.input);
  rig.session->startRunning();
  ASSERT_TRUE(rig.log.waitFor(SessionEvent::DidStopRunning));
  auto notes = rig.log.list();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].name, SessionEvent::DidStartRunning);
  EXPECT_EQ(notes[1].name, SessionEvent::RuntimeError);
  ASSERT_TRUE(notes[1].error);
  EXPECT_EQ(notes[1].error->code, CaptureErrorCode::DeviceLost);
  EXPECT_EQ(notes[2].name, SessionEvent::DidStopRunning);
  EXPECT_FALSE(rig.session->isRunning());
}

// An input that cannot start: the session reports it and does not run.
class RefusingInput : public CaptureInput {
 public:
  MediaType mediaType() const override { return MediaType::Video; }

 protected:
  bool startCapture(const CaptureContext&, CaptureError* error) override {
    *error = {CaptureErrorCode::DisplayUnavailable, "refused"};
    return false;
  }
  void stopCapture() override {}
};

TEST(CaptureSessionTest, InputThatCannotStartPostsRuntimeError) {
  Collector collector;
  auto queue = dispatch::SerialQueue::create("ScreenOutputQueue");
  auto output = std::make_shared<VideoDataOutput>();
  output->setSampleBufferDelegate(&collector, queue);
  auto session = CaptureSession::create();
  NotificationLog log;
  log.observe(*session);
  session->addInput(std::make_shared<RefusingInput>());
  session->addOutput(output);
  session->startRunning();
  EXPECT_FALSE(session->isRunning());
  ASSERT_TRUE(log.waitFor(SessionEvent::RuntimeError));
  auto notes = log.list();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].error->code, CaptureErrorCode::DisplayUnavailable);
  session->stopRunning();  // not running: nothing posted
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.list().size(), 1u);
}

TEST(CaptureSessionTest, InputsAndOutputsJoinOneSessionOncePerMediaType) {
  auto camera = std::make_shared<TestPatternCamera>(64, 64, 30);
  ScopedCamera scoped(camera);
  auto a = CaptureSession::create();
  auto b = CaptureSession::create();
  auto input = CaptureDeviceInput::create(TestPatternCamera::device(), nullptr);
  ASSERT_TRUE(input);
  ASSERT_TRUE(a->canAddInput(input));
  a->addInput(input);
  EXPECT_FALSE(a->canAddInput(input));
  EXPECT_FALSE(b->canAddInput(input));
  EXPECT_FALSE(a->canAddInput(std::make_shared<RefusingInput>()));  // a second video input
  auto out = std::make_shared<VideoDataOutput>();
  a->addOutput(out);
  EXPECT_FALSE(a->canAddOutput(std::make_shared<VideoDataOutput>()));
  EXPECT_TRUE(a->canAddOutput(std::make_shared<AudioDataOutput>()));
  EXPECT_FALSE(b->canAddOutput(out));
  EXPECT_TRUE(out->connectionWithMediaType(MediaType::Video));

  a->removeInput(input);
  EXPECT_FALSE(out->connectionWithMediaType(MediaType::Video));
  EXPECT_TRUE(b->canAddInput(input));
  EXPECT_TRUE(a->inputs().empty());
  a->removeOutput(out);
  EXPECT_TRUE(b->canAddOutput(out));
}

TEST(CaptureSessionTest, RemovingTheInputOfARunningSessionStopsItsFrames) {
  auto camera = std::make_shared<TestPatternCamera>(64, 64, 100);
  ScopedCamera scoped(camera);
  CameraRig rig(TestPatternCamera::device());
  rig.session->startRunning();
  ASSERT_TRUE(rig.collector.waitForCount(2));
  rig.session->removeInput(rig.input);
  rig.session->removeOutput(rig.output);
  rig.queue->sync([] {});
  size_t n = rig.collector.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.collector.count(), n);
}

class SlowDelegate : public SampleBufferDelegate {
 public:
  void captureOutput(CaptureOutput*, const SampleBufferRef&, CaptureConnection*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ++count;
  }
  std::atomic<int> count{0};
};

TEST(CaptureSessionTest, BusyVideoDelegateMakesTheOutputDiscardLateFrames) {
  auto camera = std::make_shared<TestPatternCamera>(64, 64, 200);
  ScopedCamera scoped(camera);
  SlowDelegate slow;
  auto queue = dispatch::SerialQueue::create("VideoOutputQueue");
  auto output = std::make_shared<VideoDataOutput>();
  output->setSampleBufferDelegate(&slow, queue);
  auto session = CaptureSession::create();
  session->addInput(CaptureDeviceInput::create(TestPatternCamera::device(), nullptr));
  session->addOutput(output);
  session->startRunning();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LE(queue->pendingCount(), 1u);  // never a backlog
  session->stopRunning();
  queue->sync([] {});
  EXPECT_GT(output->droppedSampleCount(), 0u);
  EXPECT_GT(slow.count.load(), 0);
}

TEST(PixelBufferPoolTest, ReusesBuffersAndRefusesBeyondItsSize) {
  auto pool = std::make_unique<PixelBufferPool>(16, 8, 2);
  auto a = pool->createPixelBuffer();
  auto b = pool->createPixelBuffer();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->bytesPerRow(), 64u);
  EXPECT_EQ(a->dataSize(), 512u);
  EXPECT_FALSE(pool->createPixelBuffer());
  EXPECT_EQ(pool->buffersInUse(), 2u);
  uint8_t* first = a->baseAddress();
  a.reset();
  auto c = pool->createPixelBuffer();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->baseAddress(), first);
  pool.reset();  // buffers still out outlive their pool
  std::memset(b->baseAddress(), 0xab, b->dataSize());
  b.reset();
  c.reset();
}

TEST(SoundBufferTest, DeinterleaveFillsOneRunPerChannel) {
  struct Case {
    int channels;
    int bytes;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  };
  const std::vector<Case> cases = {
      {2, 1, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 2, 4, 6}},
      {2, 2, {1, 1, 2, 2, 3, 3, 4, 4}, {1, 1, 3, 3, 2, 2, 4, 4}},
      {1, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {3, 1, {1, 2, 3, 4, 5, 6}, {1, 4, 2, 5, 3, 6}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.in.size());
    size_t frames = c.in.size() / (static_cast<size_t>(c.channels) * c.bytes);
    pulse::deinterleave(c.in.data(), frames, c.channels, c.bytes, out.data());
    EXPECT_EQ(out, c.out) << c.channels << " channels, " << c.bytes << " bytes";
  }
  EXPECT_EQ(pulse::framesPerBuffer(44100), 1024);  // 23 ms
  EXPECT_EQ(pulse::framesPerBuffer(48000), 1115);
}

}  // namespace
