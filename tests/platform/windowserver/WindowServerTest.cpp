#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/windowserver/RootGrabber.h"
#include "platform/windowserver/WindowServer.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

using namespace windowserver;
using testenv::TestWindow;

namespace {

std::optional<WindowInfo> findIn(const std::vector<WindowInfo>& list, uint32_t number) {
  for (auto& w : list)
    if (w.windowNumber == number) return w;
  return std::nullopt;
}

ptrdiff_t indexOf(const std::vector<uint32_t>& list, uint32_t number) {
  auto it = std::find(list.begin(), list.end(), number);
  return it == list.end() ? -1 : it - list.begin();
}

// 0xAARRGGBB with alpha 255 for an opaque 0xRRGGBB.
constexpr uint32_t opaque(uint32_t rgb) { return 0xff000000u | rgb; }

class WindowServerTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::requireX11(); }
};

TEST_F(WindowServerTest, MainScreenCoversTheTestDisplay) {
  auto list = screens();
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(list.front().isMain);
  EXPECT_EQ(list.front().frame, (Rect{0, 0, 1920, 1080}));
  EXPECT_NE(list.front().displayID, 0u);
  ASSERT_TRUE(screenWithDisplayID(list.front().displayID));
  EXPECT_FALSE(screenWithDisplayID(0xfffffff0u));
  // Screen space has y up from the main screen's bottom.
  EXPECT_EQ(windowServerRectFromScreenRect(Rect{100, 100, 800, 600}), (Rect{100, 380, 800, 600}));
  EXPECT_EQ(screenRectFromWindowServerRect(Rect{100, 380, 800, 600}), (Rect{100, 100, 800, 600}));
}

TEST_F(WindowServerTest, WindowListHoldsShownWindowsFrontToBack) {
  TestWindow back(100, 150, 320, 240, 0xff0000, "back window");
  TestWindow front(200, 200, 300, 200, 0x00ff00, "front window");
  TestWindow hidden(10, 10, 50, 50, 0x0000ff, "hidden window");
  TestWindow popup(20, 20, 50, 50, 0x0000ff, "popup", /*overrideRedirect=*/true);
  back.show();
  front.show();
  popup.show();

  auto list = onScreenWindows();
  auto b = findIn(list, back.id());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bounds, (Rect{100, 150, 320, 240}));
  EXPECT_EQ(b->windowName, "back window");
  EXPECT_EQ(b->ownerName, "StTest");
  EXPECT_EQ(b->ownerPID, getpid());
  EXPECT_EQ(b->layer, kNormalWindowLayer);
  EXPECT_TRUE(b->isOnscreen);
  EXPECT_FALSE(findIn(list, hidden.id()));
  EXPECT_FALSE(findIn(list, popup.id()));

  auto numbers = onScreenWindowNumbers();
  ASSERT_GE(indexOf(numbers, back.id()), 0);
  EXPECT_LT(indexOf(numbers, front.id()), indexOf(numbers, back.id()));
  back.raise();
  numbers = onScreenWindowNumbers();
  EXPECT_LT(indexOf(numbers, back.id()), indexOf(numbers, front.id()));

  front.moveTo(300, 310);
  auto one = windowInfo(front.id());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->bounds, (Rect{300, 310, 300, 200}));
  auto off = windowInfo(hidden.id());
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->isOnscreen);
  EXPECT_FALSE(windowInfo(0x7ffffff0u));
}

TEST_F(WindowServerTest, DictionaryCarriesTheWindowKeys) {
  WindowInfo named{42, "Owner", 7, "Title", 0, Rect{1, 2, 3, 4}, 1.0, true};
  auto d = toDictionary(named);
  for (const char* key : {kCGWindowNumber, kCGWindowOwnerName, kCGWindowOwnerPID, kCGWindowName, kCGWindowLayer,
                          kCGWindowBounds, kCGWindowAlpha, kCGWindowIsOnscreen})
    EXPECT_TRUE(d.count(key)) << key;
  ASSERT_EQ(d.at(kCGWindowBounds).type(), foundation::PlistValue::Type::Dict);
  EXPECT_EQ(d.at(kCGWindowNumber).type(), foundation::PlistValue::Type::Integer);
  WindowInfo nameless = named;
  nameless.windowName.clear();
  EXPECT_FALSE(toDictionary(nameless).count(kCGWindowName));
}

TEST_F(WindowServerTest, ScreenRectImageShowsTheWindow) {
  TestWindow w(400, 300, 200, 100, 0x204080);
  w.addRect(0, 0, 100, 50, 0xff8000);  // top-left quarter
  w.show();
  Image img;
  ASSERT_TRUE(testenv::waitFor([&] {
    img = imageOfScreenRect(Rect{390, 290, 220, 120});
    return img.pixel(15, 15) == opaque(0xff8000) && img.pixel(150, 80) == opaque(0x204080);
  })) << std::hex << img.pixel(15, 15) << " " << img.pixel(150, 80);
  EXPECT_EQ(img.width, 220);
  EXPECT_EQ(img.height, 120);
  EXPECT_EQ(img.pixel(9, 9) >> 24, 0xffu);  // outside the window: the desktop, still opaque

  // Off the right edge of the screen: those pixels are transparent.
  Image edge = imageOfScreenRect(Rect{1900, 0, 40, 10});
  ASSERT_FALSE(edge.isNull());
  EXPECT_EQ(edge.pixel(10, 5) >> 24, 0xffu);
  EXPECT_EQ(edge.pixel(30, 5), 0u);
  EXPECT_TRUE(imageOfScreenRect(Rect{0, 0, 0, 10}).isNull());
}

TEST_F(WindowServerTest, WindowImageShowsOnlyTheListedWindows) {
  TestWindow chosen(500, 500, 200, 200, 0x11aa33, "chosen");
  TestWindow cover(600, 600, 200, 200, 0xaa1133, "cover");
  chosen.show();
  cover.show();
  Image img = imageOfWindows(Rect{450, 450, 400, 400}, {chosen.id()});
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(100, 100), opaque(0x11aa33));
  EXPECT_EQ(img.pixel(300, 300), 0u);  // the cover alone
  EXPECT_EQ(img.pixel(10, 10), 0u);    // the desktop
  // The test display runs a compositing manager: the part the cover hides comes from the window's own pixmap.
  EXPECT_EQ(img.pixel(200, 200), opaque(0x11aa33));

  Image both = imageOfWindows(Rect{450, 450, 400, 400}, {chosen.id(), cover.id()});
  EXPECT_EQ(both.pixel(200, 200), opaque(0xaa1133));  // the cover is in front
  EXPECT_EQ(both.pixel(100, 100), opaque(0x11aa33));
}

TEST_F(WindowServerTest, CursorImageAndPointerFollowTheWarp) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 640, 360);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);

  auto p = pointerLocation();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Point{640, 360}));
  auto cursor = cursorImage();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->location, (Point{640, 360}));
  EXPECT_GT(cursor->width, 0);
  EXPECT_EQ(cursor->pixels.size(), static_cast<size_t>(cursor->width) * cursor->height);
}

TEST_F(WindowServerTest, RootGrabberReadsOpaqueBGRA) {
  std::string error;
  auto g = RootGrabber::open(&error);
  ASSERT_TRUE(g) << error;
  EXPECT_TRUE(g->usesSharedMemory());
  TestWindow w(50, 60, 40, 30, 0x123456);
  w.show();
  std::vector<uint8_t> buf(40 * 30 * 4);
  ASSERT_TRUE(testenv::waitFor([&] {
    return g->grab(50, 60, 40, 30, buf.data(), 40 * 4) && buf[0] == 0x56 && buf[1] == 0x34 && buf[2] == 0x12;
  }));
  EXPECT_EQ(buf[3], 0xff);
  EXPECT_FALSE(g->grab(1900, 0, 40, 10, buf.data(), 40 * 4));  // outside the root
}

TEST_F(WindowServerTest, GrabBlockWhereUnseenFreedMemoryLayIsTheGrabbersOwn) {
  // Another thread's memory, written and never handed over, then unmapped behind the race detector's back (as
  // the C library unmaps a finished thread's stack): a grab block attached in its place must not inherit
  // those writes, or ThreadSanitizer reports the grab as racing with them.
  std::string error;
  auto g = RootGrabber::open(&error);
  ASSERT_TRUE(g) << error;
  ASSERT_TRUE(g->usesSharedMemory());
  TestWindow window(200, 150, 64, 64, 0x123456);
  window.show();
  const size_t bytes = 64 * 64 * 4;
  std::atomic<uint8_t*> memory{nullptr};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    auto* m = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (m != MAP_FAILED) {
      for (size_t i = 0; i < bytes; i += 8) m[i] = 1;
    }
    memory.store(m, std::memory_order_relaxed);  // relaxed: orders nothing for the detector
    while (!done.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!memory.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint8_t* const freed = memory.load(std::memory_order_relaxed);
  const bool mapped = freed != MAP_FAILED;
  if (mapped) syscall(SYS_munmap, freed, bytes);
  // The kernel hands the freed range out again for the next mapping of its size; the misses stay mapped.
  std::vector<std::shared_ptr<GrabTarget>> targets;
  std::shared_ptr<GrabTarget> block;
  bool made = true;
  for (int i = 0; mapped && made && i < 8 && !block; ++i) {
    targets.push_back(g->createTarget(bytes));
    made = targets.back() != nullptr;
    if (made && targets.back()->data() == freed) block = targets.back();
  }
  bool grabbed = false;
  if (block) {
    grabbed = testenv::waitFor([&] {
      if (!g->grabInto(*block, 200, 150, 64, 64)) return false;
      uint32_t p;
      std::memcpy(&p, block->data() + (32 * 64 + 32) * 4, 4);
      return p == opaque(0x123456);
    });
  }
  done = true;
  writer.join();
  ASSERT_TRUE(mapped);
  ASSERT_TRUE(made) << "no grab block could be made";
  if (!block) GTEST_SKIP() << "no grab block was attached where the freed memory lay";
  EXPECT_TRUE(grabbed);
}

}  // namespace
