// The screen input on the test display: crop rectangles, frame rate, held frames, cursor drawing, a missing
// display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <set>
#include <thread>

#include "Collector.h"
#include "platform/capture/ScreenInput.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

using namespace capture;
using capturetest::Collector;
using capturetest::NotificationLog;
using capturetest::pixelAt;
using testenv::TestWindow;

namespace {

constexpr uint32_t kBlue = 0x2040a0;
constexpr uint32_t kOrange = 0xff8000;
constexpr uint32_t opaque(uint32_t rgb) { return 0xff000000u | rgb; }

struct ScreenRig {
  Collector collector;
  dispatch::SerialQueueRef queue = dispatch::SerialQueue::create("ScreenOutputQueue");
  std::shared_ptr<VideoDataOutput> output = std::make_shared<VideoDataOutput>();
  ScreenInputRef input;
  CaptureSessionRef session = CaptureSession::create();
  NotificationLog log;

  explicit ScreenRig(uint32_t display = ScreenInput::kMainDisplayID, double fps = 25, size_t keep = 2)
      : collector(keep) {
    input = std::make_shared<ScreenInput>(display);
    input->minFrameDuration = 1.0 / fps;
    log.observe(*session);
    session->addInput(input);
    output->setSampleBufferDelegate(&collector, queue);
    session->addOutput(output);
  }
  // The collector goes with the rig: nothing may reach it afterwards.
  ~ScreenRig() {
    session->stopRunning();
    output->setSampleBufferDelegate(nullptr, nullptr);
    queue->sync([] {});
  }

  // Waits for a frame of the size for which check holds (the compositing manager repaints asynchronously).
  bool waitForFrame(int w, int h, const std::function<bool(const PixelBuffer&)>& check, PixelBufferRef* got) {
    return testenv::waitFor([&] {
      auto r = collector.last();
      if (!r.buffer || !r.buffer->imageBuffer) return false;
      const PixelBuffer& p = *r.buffer->imageBuffer;
      if (p.width() != w || p.height() != h || !check(p)) return false;
      *got = r.buffer->imageBuffer;
      return true;
    });
  }
};

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::requireX11(); }
};

TEST_F(ScreenCaptureTest, CropRectFramesShowThePatternInPlace) {
  // The window's top-left quarter is orange; in X coordinates it sits at (300, 200), 200 x 100.
  TestWindow window(300, 200, 200, 100, kBlue);
  window.addRect(0, 0, 50, 50, kOrange);
  window.show();

  struct Case {
    const char* what;
    Rect crop;            // screen points, y up from the bottom of the 1080-high screen
    int width, height;    // frame size
    int orangeX, orangeY; // a frame pixel inside the orange quarter
    int blueX, blueY;     // one inside the blue rest
  };
  const Case cases[] = {
      {"the window exactly", {300, 780, 200, 100}, 200, 100, 10, 10, 150, 80},
      {"around the window", {250, 730, 400, 200}, 400, 200, 60, 60, 200, 130},
      {"whole display", {0, 0, 0, 0}, 1920, 1080, 310, 210, 450, 280},
      {"clipped at the display's edge", {-100, 780, 500, 100}, 400, 100, 310, 10, 350, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRig rig;
    rig.input->setCropRect(c.crop);
    rig.session->startRunning();
    PixelBufferRef frame;
    bool found = rig.waitForFrame(c.width, c.height, [&](const PixelBuffer& p) {
      return c.blueX < p.width() && pixelAt(p, c.orangeX, c.orangeY) == opaque(kOrange) &&
             pixelAt(p, c.blueX, c.blueY) == opaque(kBlue);
    }, &frame);
    ASSERT_TRUE(found);
    EXPECT_EQ(pixelAt(*frame, 0, 0) >> 24, 0xffu);
    EXPECT_EQ(pixelAt(*frame, c.width - 1, c.height - 1) >> 24, 0xffu);
    EXPECT_TRUE(rig.collector.kept().front().onQueue);
  }
}

// With opaqueFrames off the frames keep the server's alpha byte; their colour is the same.
TEST_F(ScreenCaptureTest, FramesLeftWithTheServersAlphaShowTheSameColours) {
  TestWindow window(300, 200, 200, 100, kBlue);
  window.addRect(0, 0, 50, 50, kOrange);
  window.show();
  ScreenRig rig;
  rig.input->opaqueFrames = false;
  rig.input->setCropRect({300, 780, 200, 100});
  rig.session->startRunning();
  PixelBufferRef frame;
  EXPECT_TRUE(rig.waitForFrame(200, 100, [](const PixelBuffer& p) {
    return (pixelAt(p, 10, 10) & 0xffffffu) == kOrange && (pixelAt(p, 150, 80) & 0xffffffu) == kBlue;
  }, &frame));
}

TEST_F(ScreenCaptureTest, FrameRateFollowsTheMinimumFrameDuration) {
  ScreenRig rig(ScreenInput::kMainDisplayID, 25);
  rig.input->setCropRect(Rect{0, 0, 640, 480});
  rig.session->startRunning();
  ASSERT_TRUE(rig.collector.waitForCount(1));
  rig.collector.reset();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  auto times = rig.collector.times();
  rig.session->stopRunning();
  if (!testenv::kSanitizerBuild) { EXPECT_GE(times.size(), 35u); }  // 50 expected
  EXPECT_LE(times.size(), 65u);
  ASSERT_GE(times.size(), 2u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
  double mean = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
  if (testenv::kSanitizerBuild) {
    EXPECT_GE(mean, 0.04 - 0.012);
  } else {
    EXPECT_NEAR(mean, 0.04, 0.012);
  }
  EXPECT_NEAR(times.back(), hostTime(), 1.0);  // on the capture clock
}

TEST_F(ScreenCaptureTest, HeldFramesKeepTheirPixelsWhileTheRestAreReusedAndOutliveTheInput) {
  TestWindow window(300, 200, 200, 100, kBlue);
  window.show();
  std::vector<capturetest::Received> held;
  PixelBufferRef last;
  {
    ScreenRig rig(ScreenInput::kMainDisplayID, 50, 4);
    rig.input->setCropRect(Rect{300, 780, 200, 100});  // the window
    rig.session->startRunning();
    PixelBufferRef frame;
    ASSERT_TRUE(rig.waitForFrame(200, 100, [](const PixelBuffer& p) { return pixelAt(p, 100, 50) == opaque(kBlue); },
                                 &frame));
    frame.reset();
    rig.collector.reset();
    // Four frames held, many more delivered through the rest of the frames.
    ASSERT_TRUE(rig.collector.waitForCount(20));
    rig.session->stopRunning();
    held = rig.collector.kept();
    last = rig.collector.last().buffer->imageBuffer;
  }
  ASSERT_EQ(held.size(), 4u);
  std::set<const uint8_t*> addresses{last->baseAddress()};
  for (const auto& r : held) {
    const PixelBuffer& p = *r.buffer->imageBuffer;
    addresses.insert(p.baseAddress());
    EXPECT_EQ(pixelAt(p, 100, 50), opaque(kBlue));
    EXPECT_EQ(pixelAt(p, 199, 99), opaque(kBlue));
  }
  EXPECT_EQ(addresses.size(), 5u) << "a held frame was handed out again";
  EXPECT_EQ(pixelAt(*last, 100, 50), opaque(kBlue));
}

TEST_F(ScreenCaptureTest, CropRectAndFrameDurationChangeWhileRunning) {
  ScreenRig rig(ScreenInput::kMainDisplayID, 50);
  rig.input->setCropRect(Rect{0, 0, 320, 240});
  rig.session->startRunning();
  PixelBufferRef frame;
  ASSERT_TRUE(rig.waitForFrame(320, 240, [](const PixelBuffer&) { return true; }, &frame));
  rig.input->setCropRect(Rect{10, 10, 100, 50});
  ASSERT_TRUE(rig.waitForFrame(100, 50, [](const PixelBuffer&) { return true; }, &frame));
}

TEST_F(ScreenCaptureTest, CapturesCursorDrawsTheCursorIntoTheFrame) {
  TestWindow window(600, 300, 200, 200, kBlue);
  window.show();
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 700, 400);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);

  auto cursorPixels = [](const PixelBuffer& p) {
    int differing = 0;
    for (int y = 70; y < 130; ++y)
      for (int x = 70; x < 130; ++x) differing += pixelAt(p, x, y) != opaque(kBlue);
    return differing;
  };
  ScreenRig rig;
  rig.input->setCropRect(Rect{600, 580, 200, 200});  // the window, in screen points
  rig.session->startRunning();
  PixelBufferRef frame;
  ASSERT_TRUE(rig.waitForFrame(200, 200, [&](const PixelBuffer& p) { return cursorPixels(p) == 0; }, &frame))
      << "the grab holds no cursor";
  rig.input->capturesCursor = true;
  ASSERT_TRUE(rig.waitForFrame(200, 200, [&](const PixelBuffer& p) { return cursorPixels(p) > 0; }, &frame));
  EXPECT_EQ(pixelAt(*frame, 10, 10), opaque(kBlue));  // away from the cursor
}

TEST_F(ScreenCaptureTest, UnknownDisplayIsARuntimeError) {
  ScreenRig rig(0x7ffffff0u);
  rig.session->startRunning();
  EXPECT_FALSE(rig.session->isRunning());
  ASSERT_TRUE(rig.log.waitFor(SessionEvent::RuntimeError));
  EXPECT_EQ(rig.log.list().front().error->code, CaptureErrorCode::DeviceNotFound);
}

}  // namespace
