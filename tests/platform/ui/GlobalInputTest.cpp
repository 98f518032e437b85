// Global key and button presses on the X display reach the global monitors with the design's key codes.
#include <gtest/gtest.h>


#include "UiTest.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"
#include "support/TestEnv.h"

using namespace ui;

namespace {

using testenv::xdotool;

}  // namespace

TEST(KeyCodeTable, DesignCodesOfXAndQtKeys) {
  struct Case {
    uint32_t x11;
    int qt;
    uint16_t code;
  } cases[] = {
      {10, Qt::Key_1, 18}, {11, Qt::Key_2, 19}, {12, Qt::Key_3, 20}, {13, Qt::Key_4, 21}, {14, Qt::Key_5, 23},
      {9, Qt::Key_Escape, 53}, {36, Qt::Key_Return, 36}, {38, Qt::Key_A, 0}, {54, Qt::Key_C, 8},
      {65, Qt::Key_Space, 49}, {23, Qt::Key_Tab, 48}, {22, Qt::Key_Backspace, 51}, {67, Qt::Key_F1, 122},
      {96, Qt::Key_F12, 111}, {113, Qt::Key_Left, 123}, {111, Qt::Key_Up, 126}, {19, Qt::Key_0, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCodeFromX11(c.x11), c.code) << "X " << c.x11;
    EXPECT_EQ(keyCodeFromQtKey(c.qt), c.code) << "Qt " << c.qt;
    EXPECT_EQ(x11KeycodeFromKeyCode(c.code), c.x11);
  }
  EXPECT_EQ(keyCodeFromX11(255), KeyCode::Unknown);
}

TEST(GlobalMonitor, KeysAndClicksOnTheDisplay) {
  testenv::requireX11();
  std::vector<Event> seen;
  const uint64_t token = EventMonitor::addGlobalMonitorForEventsMatchingMask(
      EventMaskBit::KeyDown | EventMaskBit::LeftMouseDown, [&](const Event& e) { seen.push_back(e); });
  ASSERT_TRUE(EventMonitor::isListeningToDisplay());
  uitest::drain(100);
  xdotool({"mousemove", "200", "300"});
  xdotool({"key", "1"});
  xdotool({"key", "Escape"});
  xdotool({"key", "5"});
  xdotool({"click", "1"});
  for (int i = 0; i < 40 && seen.size() < 4; ++i) uitest::drain(50);
  EventMonitor::removeMonitor(token);
  std::vector<uint16_t> keys;
  std::vector<Point> clicks;
  for (const Event& e : seen) {
    if (e.type == EventType::KeyDown) keys.push_back(e.keyCode);
    if (e.type == EventType::LeftMouseDown) clicks.push_back(e.locationInWindow);
  }
  EXPECT_EQ(keys, (std::vector<uint16_t>{18, 53, 23}));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].x, 200);
  EXPECT_EQ(clicks[0].y, 1080 - 300) << "global coordinates: y up from the bottom of the main screen";
  EXPECT_FALSE(EventMonitor::isListeningToDisplay()) << "the last global monitor gone, the layer stops listening";
}
