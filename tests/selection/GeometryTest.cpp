// The overlays' geometry: window-list rectangles in screen space, the point rule, and the controller's rules
// for candidates, confirmed regions, the ring, the bit rate and the labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selection/QVRecordScreenWindowController.h"
#include "selection/SnipUtil.h"

using foundation::PlistDict;
using foundation::PlistValue;
using Controller = selection::QVRecordScreenWindowController;
using ui::Point;

TEST(SnipUtil, WindowListRectanglesMirrorAgainstTheBaseScreen) {
  struct Case { const char* name; std::vector<ui::Rect> screens; ui::Rect main; ui::Rect in; ui::Rect out; };
  const Case cases[] = {
      {"base screen 900 high", {{0, 0, 1440, 900}}, {0, 0, 1440, 900}, {100, 50, 400, 300}, {100, 550, 400, 300}},
      {"base screen found by truncated origin", {{1440, 0, 1920, 1080}, {0.4, -0.7, 1440, 900}}, {1440, 0, 1920, 1080},
       {0, 0, 10, 10}, {0, 890, 10, 10}},
      {"no screen at the origin: the main screen's height", {{100, 0, 800, 600}}, {100, 0, 800, 600},
       {100, 50, 400, 300}, {100, 250, 400, 300}},
      {"several at the origin: the last one", {{0, 0, 800, 600}, {0, 0, 1024, 768}}, {0, 0, 800, 600}, {0, 0, 100, 100},
       {0, 668, 100, 100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SnipUtil::cgWindowRectToScreenRect(c.in, SnipUtil::baseScreenHeight(c.screens, c.main)), c.out) << c.name;
}

TEST(SnipUtil, PointRuleDistanceAndRectangles) {
  struct PointCase { Point p; ui::Rect r; bool in; };
  const PointCase points[] = {{{10, 10}, {0, 0, 10, 10}, false}, {{0, 0}, {0, 0, 10, 10}, true},
                              {{9.99, 0}, {0, 0, 10, 10}, true}, {{5, 10}, {0, 0, 10, 10}, false},
                              {{-0.01, 5}, {0, 0, 10, 10}, false}};
  for (const auto& c : points) EXPECT_EQ(SnipUtil::isPoint(c.p, c.r), c.in) << c.p.x << "," << c.p.y;
  EXPECT_EQ(SnipUtil::pointDistance({0, 0}, {3, 4}), 25);
  EXPECT_EQ(SnipUtil::uniformRect({10, 10, -4, 6}), ui::Rect(6, 10, 4, 6));
  EXPECT_EQ(SnipUtil::uniformRect({10, 10, 4, -6}), ui::Rect(10, 4, 4, 6));
  EXPECT_EQ(SnipUtil::rectToZero({5, 7, 20, 30}), ui::Rect(0, 0, 20, 30));
}

TEST(RegionRules, WholeScreenCandidatesAndConfirmedRegions) {
  using C = Controller;
  EXPECT_EQ(C::wholeScreenRect({1440, 900}), ui::Rect(0, 0, 1440, 900));
  EXPECT_EQ(C::wholeScreenRect({1366, 768}), ui::Rect(0, 0, 1364, 768));
  EXPECT_EQ(C::wholeScreenRect({683, 384}, 2), ui::Rect(0, 0, 682, 384)) << "1366 pixels at scale 2: 1364 pixels";

  // Frames in the overlay's points, regions in device pixels.
  struct Region { const char* name; ui::Rect frame; double scale; ui::Rect region; };
  const Region regions[] = {
      {"1440 x 900 screen", {0, 0, 1440, 900}, 1, {0, 0, 1438, 898}},
      {"1366 x 768 first rectangle", {0, 0, 1364, 768}, 1, {0, 0, 1362, 766}},
      {"odd origin and size", {3.5, 7, 801, 601}, 1, {4, 8, 798, 598}},
      {"a frame reaching off the screen is cut to it", {1700, 900, 400, 300}, 1, {1700, 900, 218, 178}},
      {"a frame below 2 x 2 gives no region", {10, 10, 1, 40}, 1, {10, 10, 0, 0}},
      {"a 380 x 290 pixel drag at scale 2", {90, 330, 190, 145}, 2, {180, 660, 378, 288}},
      {"scale 1.5: whole pixels stay whole", {120, 200, 380 / 1.5, 290 / 1.5}, 1.5, {180, 300, 378, 288}},
      {"at scale 2 the screen is cut in points", {850, 450, 200, 150}, 2, {1700, 900, 218, 178}},
  };
  for (const auto& c : regions) {
    const ui::Size screen{1920 / c.scale, 1080 / c.scale};
    EXPECT_EQ(C::selectedRegionForContentFrame(c.frame, screen, c.scale), c.region) << c.name;
  }

  struct Candidate { const char* name; ui::Rect in; double scale; ui::Rect out; };
  const Candidate candidates[] = {
      {"inside", {120, 80, 800, 600}, 1, {120, 80, 800, 600}},
      {"100 points past the left edge, 500 wide", {-100, 80, 500, 300}, 1, {0, 80, 400, 300}},
      {"past the bottom edge", {50, -30, 200, 130}, 1, {50, 0, 200, 100}},
      {"past the right edge", {1700, 80, 400, 300}, 1, {1700, 80, 220, 300}},
      {"past the top edge", {50, 1000, 200, 200}, 1, {50, 1000, 200, 80}},
      {"entirely off the left", {-600, 80, 500, 300}, 1, {0, 80, 0, 300}},
      {"scale 2: multiples of 4 pixels", {-50, 40, 253, 150}, 2, {0, 40, 202, 150}},
  };
  for (const auto& c : candidates)
    EXPECT_EQ(C::clampedCandidate(c.in, {1920 / c.scale, 1080 / c.scale}, c.scale), c.out) << c.name;
}

TEST(RegionRules, RingBitRateLabelsAndCountdownLength) {
  using C = Controller;
  EXPECT_EQ(C::ringSide({300, 150}), 75);
  EXPECT_EQ(C::ringSide({500, 400}), 200);
  EXPECT_EQ(C::ringSide({399, 399}), 199);
  EXPECT_EQ(C::ringSide({0, 0}), 0);

  EXPECT_EQ(C::videoBitrateForQuality(0), 8000);
  EXPECT_EQ(C::videoBitrateForQuality(1), 5000);
  EXPECT_EQ(C::videoBitrateForQuality(2), 3000);
  EXPECT_EQ(C::videoBitrateForQuality(7), 3000);

  EXPECT_EQ(C::timeLabelText(3725), "01:02:05");
  EXPECT_EQ(C::timeLabelText(60 * 3600), "60:00:00");
  EXPECT_EQ(C::timeLabelText(0), "00:00:00");
  EXPECT_EQ(C::sizeLabelText(1234567, "12.30 G"), "1.23 MB / 12.30 G");

  struct Length { const char* name; PlistValue stored; float seconds; };
  const Length lengths[] = {
      {"absent", PlistValue(), 3},      {"3", PlistValue(3), 3},          {"5", PlistValue(5), 5},
      {"10", PlistValue(10), 10},       {"zero", PlistValue(0), 3},       {"negative", PlistValue(-5), 3},
      {"not a number", PlistValue(std::numeric_limits<double>::quiet_NaN()), 3},
      {"rounded to whole seconds", PlistValue(4.6), 5}, {"rounded down", PlistValue(2.4), 2},
      {"rounds to zero", PlistValue(0.3), 3},
  };
  for (const auto& c : lengths) EXPECT_EQ(C::countdownSeconds(c.stored), c.seconds) << c.name;
}

namespace {
PlistDict entry(int64_t number, const char* name, int layer, double x, double y, double w, double h) {
  PlistDict d{{"kCGWindowNumber", PlistValue(number)},
              {"kCGWindowLayer", PlistValue(int64_t{layer})},
              {"kCGWindowBounds", PlistValue(PlistDict{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}})}};
  if (name) d["kCGWindowName"] = PlistValue(name);
  return d;
}
}  // namespace

TEST(RegionRules, SnappingTakesTheWindowShownWithItsNumberAndName) {
  // Front to back, window-server bounds on a 1080-point base screen.
  const std::vector<PlistDict> list = {
      entry(11, "Menu bar", 24, 0, 0, 1920, 24),
      entry(12, "Document", 0, 100, 10, 800, 600),
      entry(13, nullptr, 3, 1200, 100, 300, 200),
      entry(14, "Palette", 3, 1250, 150, 100, 100),
      entry(15, "Desktop", -2147483624, 1600, 700, 320, 380),
  };
  struct Case { const char* name; Point p; bool found; ui::Rect rect; int64_t number; std::string title; };
  const Case cases[] = {
      {"over the menu bar above a document: the document", {300, 1065}, true, {100, 470, 800, 600}, 12, "Document"},
      {"over the document", {500, 700}, true, {100, 470, 800, 600}, 12, "Document"},
      {"no layer-0 window: the last window under the pointer, not the list's last entry", {1300, 850}, true,
       {1250, 830, 100, 100}, 14, "Palette"},
      {"a nameless floating window", {1210, 790}, true, {1200, 780, 300, 200}, 13, ""},
      {"bare desktop", {1000, 100}, false, {}, 0, ""},
  };
  for (const auto& c : cases) {
    const auto snap = Controller::snapWindow(list, c.p, 1080);
    EXPECT_EQ(snap.found, c.found) << c.name;
    EXPECT_EQ(snap.rect, c.rect) << c.name;
    EXPECT_EQ(snap.windowNumber, c.number) << c.name;
    EXPECT_EQ(snap.windowName, c.title) << c.name;
  }
}
