// The window-list and screen-image helpers: the dictionaries' rules as tables (an application without an
// icon, a window without an owner name, a display without a product name, EDID names), and on the test
// display the windows of this process, the applications of two xmessage processes (one with an icon), the
// displays, and pictures of a rectangle with a test window left out.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QImage>

#include "UiTest.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVGlobalMonitor.h"
#include "selection/Screenshot.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

using testenv::TestWindow;
using windowserver::WindowInfo;

namespace {

WindowInfo info(uint32_t number, int64_t pid, const std::string& owner, double alpha = 1,
                windowserver::Rect bounds = {10, 20, 300, 200}) {
  WindowInfo w;
  w.windowNumber = number;
  w.ownerPID = pid;
  w.ownerName = owner;
  w.alpha = alpha;
  w.bounds = bounds;
  w.isOnscreen = true;
  return w;
}

// A 128-byte EDID block with the descriptors given (18 bytes each, at 54, 72, 90, 108).
std::vector<uint8_t> edid(const std::string& name, bool withName = true) {
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::copy(header, header + 8, e.begin());
  // A serial-number descriptor first, then the name.
  uint8_t* serial = e.data() + 54;
  serial[3] = 0xff;
  std::memcpy(serial + 5, "SN123\n       ", 13);
  if (withName) {
    uint8_t* d = e.data() + 72;
    d[3] = 0xfc;
    std::string text = name.substr(0, 13);
    if (text.size() < 13) text += "\n";
    text.resize(13, ' ');
    std::memcpy(d + 5, text.data(), 13);
  }
  return e;
}

bool has(const MonitorDict& d, const char* key) { return d.count(key) != 0; }

uint32_t rgb(const ui::Image& img, int x, int y) { return img.toQImage().pixel(x, y) & 0xffffff; }
// A pixel of the image's own grid (a picture of the screen has one per device pixel).
uint32_t pixelRgb(const ui::Image& img, int x, int y) {
  return img.toQImage(img.pixelsWide() / img.size().width).pixel(x, y) & 0xffffff;
}

// Window-server bounds on a 1080-pixel main screen at a scale of 1.
ui::Rect flip1080(const windowserver::Rect& b) { return ui::Rect(b.x, 1080 - (b.y + b.height), b.width, b.height); }

// A window of another program: xmessage, started with an argument vector and ended by its pid.
class ChildWindow {
 public:
  ChildWindow(int x, int y, const std::string& name) {
    const std::string geometry = "200x80+" + std::to_string(x) + "+" + std::to_string(y);
    std::vector<std::string> args = {"xmessage", "-geometry", geometry, "-name", name, name};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "xmessage", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~ChildWindow() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Its top-level window as the window list has it; 0 until it shows.
  uint32_t window() const {
    for (const WindowInfo& w : windowserver::onScreenWindows())
      if (w.ownerPID == pid_) return w.windowNumber;
    return 0;
  }
  // Gives it a 16 x 16 red icon and a 32 x 32 blue one.
  void setIcon() const {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_ICON"), nullptr);
    std::vector<uint32_t> v{16, 16};
    v.insert(v.end(), 256, 0xffff0000u);
    v.push_back(32);
    v.push_back(32);
    v.insert(v.end(), 1024, 0xff0000ffu);
    if (r) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window(), r->atom, XCB_ATOM_CARDINAL, 32,
                               static_cast<uint32_t>(v.size()), v.data());
    free(r);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
  }

 private:
  pid_t pid_ = -1;
};

bool listedWithPid(pid_t pid) {
  for (const WindowInfo& w : windowserver::onScreenWindows())
    if (w.ownerPID == pid) return true;
  return false;
}

}  // namespace

TEST(WindowListHelpers, DictionariesEndAtTheFirstMissingValue) {
  const int64_t self = 500;
  const std::vector<WindowInfo> windows = {
      info(1, 100, "Editor"),          info(2, 200, "Ghost", 0),  info(3, self, "Screentake"),
      info(4, 300, ""),                info(5, 400, "Dock"),      info(6, 100, "Editor"),
      info(7, 200, "Ghost", 0),        info(8, 600, "Terminal"),  info(9, 700, "Main Menu"),
      info(10, 800, "SystemUIServer"), info(11, 900, "Window Server")};
  const std::vector<MonitorDict> apps = QVGlobalMonitor::applicationList(windows, self);
  ASSERT_EQ(apps.size(), 2u) << "once each, no invisible, own, nameless or service ones";
  EXPECT_EQ(std::get<uint64_t>(apps[0].at(kAppId)), 100u);
  EXPECT_EQ(std::get<std::string>(apps[0].at(kAppName)), "Editor");
  EXPECT_EQ(std::get<std::string>(apps[1].at(kAppName)), "Terminal");
  for (const auto& a : apps) EXPECT_FALSE(has(a, kAppIcon)) << "no icon: no icon_18";

  const std::vector<MonitorDict> wins = QVGlobalMonitor::windowsForPid(
      {info(1, 100, "Editor", 1, {10, 20, 300, 200}), info(2, 100, "", 1, {0, 0, 50, 50}), info(3, 7, "Other")}, 100, flip1080);
  ASSERT_EQ(wins.size(), 2u);
  EXPECT_EQ(std::get<std::string>(wins[0].at(kWinName)), "Editor");
  EXPECT_EQ(std::get<int64_t>(wins[0].at(kWinNumber)), 100) << "the process asked for";
  EXPECT_EQ(std::get<ui::Rect>(wins[0].at(kWinFrame)), ui::Rect(10, 1080 - 220, 300, 200));
  EXPECT_TRUE(wins[1].empty()) << "no owner name: the entry ends before it starts";
  EXPECT_TRUE(QVGlobalMonitor::windowsForPid(windows, 4242, flip1080).empty());
}

TEST(WindowListHelpers, EdidProductNames) {
  struct Case { const char* name; std::vector<uint8_t> data; std::string expected; };
  std::vector<uint8_t> badHeader = edid("DELL U2415");
  badHeader[1] = 0;
  const Case cases[] = {
      {"a name", edid("DELL U2415"), "DELL U2415"},
      {"13 characters, no line feed", edid("ABCDEFGHIJKLM"), "ABCDEFGHIJKLM"},
      {"no name descriptor", edid("", false), ""},
      {"not an EDID", badHeader, ""},
      {"too short", std::vector<uint8_t>(60, 0), ""},
  };
  for (const Case& k : cases) EXPECT_EQ(windowserver::edidProductName(k.data), k.expected) << k.name;
}

class WindowListOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    uitest::ensureApplication();
  }
};

TEST_F(WindowListOnDisplay, WindowsOfThisProcessAndApplicationsOfOthers) {
  TestWindow mine(100, 150, 200, 120, 0x3060a0, "st-helpers-mine");
  mine.show();
  ASSERT_TRUE(testenv::waitFor([] { return listedWithPid(getpid()); }));
  const std::vector<MonitorDict> wins = QVGlobalMonitor::windowsForPid(static_cast<uint32_t>(getpid()));
  ASSERT_FALSE(wins.empty());
  // In points of the main screen, flipped (at a scale of 2, half the window's pixels).
  const double H = ui::Screen::mainScreen()->frame().size.height, k = testenv::screenScale();
  bool found = false;
  for (const MonitorDict& d : wins) {
    EXPECT_EQ(std::get<int64_t>(d.at(kWinNumber)), getpid());
    if (std::get<ui::Rect>(d.at(kWinFrame)) == ui::Rect(100 / k, H - 270 / k, 200 / k, 120 / k)) {
      found = true;
      EXPECT_EQ(std::get<std::string>(d.at(kWinName)), "StTest") << "the owner's name, not the title";
    }
  }
  EXPECT_TRUE(found);

  ChildWindow painter(500, 300, "StPainter");
  ChildWindow plain(800, 300, "StPlain");
  ASSERT_GT(painter.pid(), 0) << "xmessage did not start";
  ASSERT_TRUE(testenv::waitFor([&] { return listedWithPid(painter.pid()) && listedWithPid(plain.pid()); }, 10));
  painter.setIcon();
  const std::vector<MonitorDict> apps = QVGlobalMonitor::applicationList();
  const MonitorDict* withIcon = nullptr;
  const MonitorDict* without = nullptr;
  for (const MonitorDict& a : apps) {
    const uint64_t pid = std::get<uint64_t>(a.at(kAppId));
    EXPECT_NE(pid, static_cast<uint64_t>(getpid())) << "never this process";
    if (pid == static_cast<uint64_t>(painter.pid())) withIcon = &a;
    if (pid == static_cast<uint64_t>(plain.pid())) without = &a;
  }
  ASSERT_TRUE(withIcon && without);
  EXPECT_EQ(std::get<std::string>(withIcon->at(kAppName)), "Xmessage") << "the owner's class";
  ASSERT_TRUE(has(*withIcon, kAppIcon));
  const ui::Image icon = std::get<ui::Image>(withIcon->at(kAppIcon));
  EXPECT_EQ(icon.size(), (ui::Size{18, 18}));
  EXPECT_EQ(icon.pixelsWide(), 16) << "the icon nearest 18 pixels";
  EXPECT_EQ(rgb(icon, 8, 8), 0xff0000u);
  EXPECT_EQ(std::get<std::string>(without->at(kAppName)), "Xmessage");
  EXPECT_FALSE(has(*without, kAppIcon));
  EXPECT_TRUE(QVGlobalMonitor::windowsForPid(static_cast<uint32_t>(plain.pid())).size() == 1);
}

TEST_F(WindowListOnDisplay, DisplaysAndTheirEdidNames) {
  const std::vector<MonitorDict> monitors = QVGlobalMonitor::monitorList();
  const std::vector<windowserver::Screen> screens = windowserver::screens();
  ASSERT_EQ(monitors.size(), screens.size());
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(std::get<uint64_t>(monitors[0].at(kMonitorId)), screens[0].displayID);
  const windowserver::Rect f = QVGlobalMonitor::monitorFrame(screens[0].displayID);
  EXPECT_EQ(f, (windowserver::Rect{0, 0, 1920, 1080}));
  EXPECT_TRUE(QVGlobalMonitor::monitorFrame(0xdead).isZero());

  // The test display's output has no EDID: the entry has only the identifier. Give it one.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const char* name = "EDID";
  xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, name), nullptr);
  ASSERT_TRUE(a);
  const xcb_atom_t edidAtom = a->atom;
  free(a);
  const uint32_t output = screens[0].displayID;
  const bool hadName = monitors[0].count(kMonitorName) != 0;
  const std::vector<uint8_t> block = edid("ST Monitor 24");
  xcb_generic_error_t* err = xcb_request_check(
      c, xcb_randr_change_output_property_checked(c, output, edidAtom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                                  static_cast<uint32_t>(block.size()), block.data()));
  if (err) {
    free(err);
    xcb_disconnect(c);
    EXPECT_FALSE(hadName);
    GTEST_SKIP() << "the test display refuses an EDID on its output";
  }
  // The display is shared with the tests that follow: the EDID goes again however this test ends.
  struct Removed {
    xcb_connection_t* c;
    uint32_t output;
    xcb_atom_t atom;
    ~Removed() {
      free(xcb_request_check(c, xcb_randr_delete_output_property_checked(c, output, atom)));
      xcb_disconnect(c);
    }
  } removed{c, output, edidAtom};
  EXPECT_FALSE(hadName) << "no EDID: no MonitorName";
  const std::vector<MonitorDict> named = QVGlobalMonitor::monitorList();
  ASSERT_TRUE(has(named[0], kMonitorName));
  EXPECT_EQ(std::get<std::string>(named[0].at(kMonitorName)), "ST Monitor 24");
}

// Runs after the test above in this program: the display's output has no EDID left for the next program.
TEST_F(WindowListOnDisplay, TheEdidIsGoneAfterwards) {
  const std::vector<MonitorDict> monitors = QVGlobalMonitor::monitorList();
  ASSERT_FALSE(monitors.empty());
  EXPECT_FALSE(has(monitors[0], kMonitorName));
}

TEST_F(WindowListOnDisplay, PicturesWithChosenWindowsLeftOut) {
  TestWindow bottom(300, 200, 400, 300, 0x2060c0, "st-helpers-bottom");
  bottom.show();
  TestWindow top(400, 250, 200, 150, 0xe0a020, "st-helpers-top");
  top.show();
  TestWindow aside(1200, 200, 200, 150, 0x20c080, "st-helpers-aside");
  aside.show();
  ASSERT_TRUE(testenv::waitFor([] {
    const windowserver::Image img = windowserver::imageOfScreenRect({450, 300, 1, 1});
    return !img.isNull() && (img.pixel(0, 0) & 0xffffff) == 0xe0a020;
  }));
  // The desktop's bare background beside them.
  const uint32_t bare = windowserver::imageOfScreenRect({1000, 900, 1, 1}).pixel(0, 0) & 0xffffff;

  using foundation::PlistValue;
  const windowserver::Rect r{250, 150, 1200, 400};
  // Rectangles in window-server space are device pixels: each one a pixel of the picture, whose size is in points.
  const double k = testenv::screenScale();
  const ui::Image all = Screenshot::imageRectangleScreen(r, {});
  ASSERT_TRUE(all);
  EXPECT_EQ(all.pixelsWide(), 1200);
  EXPECT_EQ(all.pixelsHigh(), 400);
  EXPECT_EQ(all.size(), (ui::Size{1200 / k, 400 / k}));
  EXPECT_EQ(pixelRgb(all, 450 - 250, 300 - 150), 0xe0a020u);

  const ui::Image noTop = Screenshot::imageRectangleScreen(
      r, {PlistValue(int64_t{top.id()}), PlistValue("not a number"), PlistValue(int64_t{top.id()})});
  EXPECT_EQ(pixelRgb(noTop, 450 - 250, 300 - 150), 0x2060c0u) << "the window behind shows where the left-out one was";
  EXPECT_EQ(pixelRgb(noTop, 1300 - 250, 250 - 150), 0x20c080u);

  const ui::Image noAside = Screenshot::imageRectangleScreen(r, {PlistValue(static_cast<double>(aside.id()))});
  EXPECT_EQ(pixelRgb(noAside, 1300 - 250, 250 - 150), bare) << "the background where the left-out window was";
  EXPECT_EQ(pixelRgb(noAside, 450 - 250, 300 - 150), 0xe0a020u);

  EXPECT_FALSE(Screenshot::imageRectangleScreen({0, 0, 0, 0}, {})) << "the null rectangle";
  EXPECT_FALSE(Screenshot::imageRectangleScreen({5, 5, 0, 30}, {})) << "an empty rectangle";

  const ui::Image main = Screenshot::imageMainFullScreen();
  EXPECT_EQ(main.size(), (ui::Size{1920 / k, 1080 / k}));
  EXPECT_EQ(main.pixelsWide(), 1920);
  EXPECT_EQ(Screenshot::imageFullScreen().size(), (ui::Size{1920 / k, 1080 / k}));
  // Screen space in points: y up from the bottom; the top window at root y 250..400 is at y 680..830 pixels.
  const ui::Image part = Screenshot::imageMainScreenForRect(ui::Rect(400 / k, (1080 - 400) / k, 200 / k, 150 / k));
  EXPECT_EQ(part.size(), (ui::Size{200 / k, 150 / k}));
  EXPECT_EQ(part.pixelsWide(), 200);
  EXPECT_EQ(pixelRgb(part, 100, 75), 0xe0a020u);
  EXPECT_EQ(pixelRgb(part, 2, 2), 0xe0a020u) << "the window's own corner";
}
