// The button kit: QVButton's cell insets and title colour, its hover fills and callbacks, HBButton's image swap
// and explanation label, PWLabel's centring and its end of editing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/HBButton.h"
#include "kit/PWLabel.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Fixture : ::testing::Test {
  Window window{Rect(40, 40, 420, 300), WindowStyleMask::Titled};
  std::vector<std::string> log;
  void SetUp() override {
    window.orderFront();
    foundation::setLogObserver([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override { foundation::setLogObserver(nullptr); }
  template <class T>
  T* add(std::unique_ptr<T> v) {
    return window.contentView()->addSubview(std::move(v));
  }
  int count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }
};

// The most opaque pixel of a region of a rendered view.
QColor strongestPixel(const QImage& img, QRect r) {
  QColor best(0, 0, 0, 0);
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.alpha() > best.alpha()) best = c;
    }
  return best;
}

bool near(const QColor& c, int r, int g, int b, int tol = 3) {
  return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

}  // namespace

TEST(QVButtonCellTest, InsetsMoveByTheDifferenceOfOppositeInsets) {
  struct Case {
    Rect in;
    EdgeInsets insets;
    Rect out;
  } cases[] = {
      {Rect(0, 0, 80, 20), {-3, 0, 0, 0}, Rect(0, -3, 80, 17)},   // the palette's colour buttons
      {Rect(0, 0, 40, 40), {10, 0, 10, 0}, Rect(0, 10, 40, 40)},  // the mode buttons: moved, same height
      {Rect(0, 0, 40, 40), {7, 5, 20, 20}, Rect(5, 7, 25, 27)},   // camera and sound buttons
      {Rect(2, 3, 10, 10), {0, 0, 0, 0}, Rect(2, 3, 10, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(QVButtonCell::insetRect(c.in, c.insets), c.out);
}

using QVButtonTest = Fixture;

TEST_F(QVButtonTest, TitleIsGreyWithoutATextColourWhateverTheAttributedColour) {
  auto* b = add(std::make_unique<QVButton>(Rect(10, 10, 120, 30)));
  b->setBordered(false);
  TextAttributes red;
  red.font = Font::boldSystemFontOfSize(20);
  red.foregroundColor = Color::redColor();
  b->setAttributedTitle(AttributedString("MMMM", red));
  QColor c = strongestPixel(uitest::render(*b), QRect(0, 0, 120, 30));
  EXPECT_TRUE(near(c, 136, 136, 136, 20)) << c.name().toStdString();
  b->setTextColor(Color::rgb255(0, 0, 255));
  c = strongestPixel(uitest::render(*b), QRect(0, 0, 120, 30));
  EXPECT_GT(c.blue(), 200);
  EXPECT_LT(c.red(), 60);
}

TEST_F(QVButtonTest, HoverActsOnButtonsFromCodeAndFromALayout) {
  auto* coded = add(std::make_unique<QVButton>(Rect(10, 10, 60, 30)));
  Coder layout(Rect(100, 10, 60, 30));
  layout.enabled = false;
  auto* decoded = add(std::make_unique<QVButton>(layout));
  int codedEntered = 0, entered = 0, exited = 0;
  coded->mouseEnteredBlock = [&](QVButton&, const Event&) { ++codedEntered; };
  coded->canMouseCustomColor = true;
  decoded->mouseEnteredBlock = [&](QVButton& b, const Event& e) {
    EXPECT_EQ(&b, decoded);
    EXPECT_EQ(e.type, EventType::MouseEntered);
    ++entered;
  };
  decoded->mouseExitedBlock = [&](QVButton&, const Event&) { ++exited; };
  ASSERT_FALSE(window.isKeyWindow());
  for (int i = 0; i < 2; ++i) {
    uitest::hover(*coded, Point{30, 15});
    uitest::hover(*decoded, Point{30, 15});
    uitest::hover(window, Point{300, 200});
  }
  EXPECT_EQ(codedEntered, 2) << "a button made in code tracks its hover as one from a layout";
  EXPECT_FALSE(coded->isEntered());
  uitest::hover(*coded, Point{30, 15});
  EXPECT_TRUE(coded->isEntered());
  uitest::hover(window, Point{300, 200});
  EXPECT_EQ(entered, 2) << "disabled and in a window that is not key";
  EXPECT_EQ(exited, 2);
  EXPECT_FALSE(decoded->isEntered()) << "no fill mode: isEntered does not change";
  decoded->isMouseColor = true;
  uitest::hover(*decoded, Point{30, 15});
  EXPECT_TRUE(decoded->isEntered());
  EXPECT_EQ(count("-[QVButton mouseEntered:]"), 4);  // the coded button's three with its fill mode, and this one
}

TEST_F(QVButtonTest, ADecodedButtonGetsAQVButtonCellWithTheLayoutsSettings) {
  Coder layout(Rect(10, 10, 80, 30));
  layout.title = "Full Screen";
  layout.image = Image::imageNamed("btnMainRec_Screen_Normal");
  layout.font = Font::systemFontOfSize(13);
  layout.bordered = false;
  QVButton decoded(layout);
  ASSERT_NE(decoded.qvCell(), nullptr);
  EXPECT_EQ(decoded.title(), "Full Screen");
  EXPECT_TRUE(decoded.image().isSameImage(layout.image));
  EXPECT_EQ(decoded.font(), *layout.font);
  EXPECT_FALSE(decoded.isBordered());
  decoded.setImageEdgeInsets(EdgeInsets{10, 0, 10, 0});
  EXPECT_EQ(decoded.qvCell()->imageEdgeInsets(), (EdgeInsets{10, 0, 10, 0}));
  // A decoded HBButton keeps the layout's own cell: the title colour and insets then do nothing.
  HBButton tool(layout);
  EXPECT_EQ(tool.qvCell(), nullptr);
  EXPECT_EQ(tool.title(), "Full Screen");
}

TEST_F(QVButtonTest, PressCallbackRunsOnceAfterTheReleaseAndTheAction) {
  auto* b = add(std::make_unique<QVButton>(Rect(10, 10, 60, 30)));
  std::vector<std::string> order;
  b->setAction([&](Control&) { order.push_back("action"); });
  b->mouseDownBlock = [&](QVButton&, const Event& e) {
    EXPECT_EQ(e.type, EventType::LeftMouseDown);
    order.push_back("down");
  };
  int ups = 0;
  b->mouseUpBlock = [&](QVButton&, const Event&) { ++ups; };
  uitest::click(*b);
  EXPECT_EQ(order, (std::vector<std::string>{"action", "down"}));
  order.clear();
  uitest::press(*b, Point{30, 15});
  uitest::drag(*b, Point{300, 15});
  uitest::release(*b, Point{300, 15});
  uitest::drain();
  EXPECT_EQ(order, (std::vector<std::string>{"down"})) << "released outside: no action, one press callback";
  EXPECT_EQ(ups, 0) << "the release belongs to the press tracking";
  EXPECT_EQ(count("-[QVButton mouseDown:]"), 2);
}

TEST_F(QVButtonTest, FillsByMode) {
  struct Case {
    bool custom, mouseColor, entered, on;
    std::optional<std::array<int, 3>> top, bottom;  // none: no fill
  } cases[] = {
      {true, true, true, false, std::array{64, 226, 255}, std::array{23, 52, 216}},  // gradient wins
      {true, false, false, false, std::array{47, 55, 65}, std::array{47, 55, 65}},
      {false, true, false, true, std::array{56, 116, 175}, std::array{56, 116, 175}},  // on, mouse outside
      {false, true, true, false, std::array{56, 116, 175}, std::array{56, 116, 175}},
      {false, true, false, false, std::nullopt, std::nullopt},
      {false, false, true, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Coder layout(Rect(10, 10, 60, 40));
    auto* b = add(std::make_unique<QVButton>(layout));
    b->setBordered(false);
    b->setButtonType(ButtonType::PushOnPushOff);
    b->canMouseCustomColor = c.custom;
    b->isMouseColor = c.mouseColor;
    b->setState(c.on ? ControlStateValueOn : ControlStateValueOff);
    if (c.entered) uitest::hover(*b, Point{30, 20});
    const QImage img = uitest::render(*b);
    const QColor top = img.pixelColor(30, 0), bottom = img.pixelColor(30, 39);
    if (!c.top) {
      EXPECT_EQ(top.alpha(), 0);
    } else {
      EXPECT_TRUE(near(top, (*c.top)[0], (*c.top)[1], (*c.top)[2], 8)) << top.name().toStdString();
      EXPECT_TRUE(near(bottom, (*c.bottom)[0], (*c.bottom)[1], (*c.bottom)[2], 8)) << bottom.name().toStdString();
    }
    uitest::hover(window, Point{400, 290});
    b->removeFromSuperview();
  }
}

using HBButtonTest = Fixture;

TEST_F(HBButtonTest, ExplanationLabelAboveTheButtonWhileInside) {
  window.makeKeyAndOrderFront();
  uitest::drain(20);
  ASSERT_TRUE(window.isKeyWindow());
  auto* b = add(std::make_unique<HBButton>(Rect(50, 50, 30, 30)));
  b->explainString = "Text";
  b->defaultImage = Image::imageNamed("btnDrawPad_Normal");
  b->selectedImage = Image::imageNamed("btnDrawPad_On");
  ASSERT_TRUE(b->defaultImage && b->selectedImage);
  int qvBlocks = 0;
  b->mouseEnteredBlock = [&](QVButton&, const Event&) { ++qvBlocks; };
  struct Delegate : HBButtonDelegate {
    int entered = 0, exited = 0;
    void buttonMouseEnter(HBButton&) override { ++entered; }
    void buttonMouseExited(HBButton&) override { ++exited; }
  } d;
  b->canMouseCustomColor = true;
  uitest::hover(window, Point{300, 250});  // an area that assumes the pointer inside starts with an exit
  b->mDelegate = &d;
  // Many layout passes while the mouse rests inside still make one entry.
  uitest::hover(*b, Point{15, 15});
  for (int i = 0; i < 5; ++i) {
    b->setFrameOrigin(Point{50, 50.0 + i % 2});
    b->updateTrackingAreas();
  }
  b->setFrameOrigin(Point{50, 50});
  uitest::hover(*b, Point{16, 16});
  PWLabel* label = b->warningLabel();
  ASSERT_EQ(label->superview(), window.contentView());
  const double textWidth = HBButton::measureSinglelineStringSize("Text", 12).width;
  EXPECT_EQ(label->frame(), Rect(50, 80, textWidth + 15, 20));
  EXPECT_EQ(label->stringValue(), "Text");
  EXPECT_TRUE(b->image().isSameImage(b->selectedImage));
  EXPECT_TRUE(b->mouseIn);
  EXPECT_EQ(qvBlocks, 0) << "QVButton's hover callbacks never act on an HBButton";
  EXPECT_FALSE(b->isEntered());
  uitest::hover(window, Point{300, 250});
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_TRUE(b->image().isSameImage(b->defaultImage));
  EXPECT_EQ(d.entered, 1) << "one entry, however many layout passes";
  EXPECT_EQ(d.exited, 1);

  auto* silent = add(std::make_unique<HBButton>(Rect(150, 50, 30, 30)));
  const Image own = Image::imageNamed("icon_image");
  silent->setImage(own);
  uitest::hover(*silent, Point{15, 15});
  EXPECT_EQ(silent->warningLabel()->superview(), nullptr) << "an empty explanation shows no label";
  EXPECT_TRUE(silent->image().isSameImage(own)) << "without images of its own the owner's image stays";
}

using PWLabelTest = Fixture;

TEST_F(PWLabelTest, TextIsCentredVerticallyWhenTheFrameIsTaller) {
  PWLabel label(Rect(0, 0, 100, 40));
  label.setStringValue("Label");
  const double lineH = label.cell()->cellSizeForBounds(label.bounds()).height;
  const Rect tall = label.fieldCell()->drawingRectForBounds(Rect(0, 0, 100, 40));
  EXPECT_DOUBLE_EQ(tall.size.height, lineH);
  EXPECT_DOUBLE_EQ(tall.origin.y, (40 - lineH) / 2);
  const Rect low = label.fieldCell()->drawingRectForBounds(Rect(0, 0, 100, 8));
  EXPECT_EQ(low, label.cell()->TextFieldCell::drawingRectForBounds(Rect(0, 0, 100, 8)));
}

TEST_F(PWLabelTest, AClickOutsideEndsTheEditAndTheMonitor) {
  auto* label = add(std::make_unique<PWLabel>(Rect(20, 20, 100, 24)));
  label->setEditable(true);
  auto* stepper = add(std::make_unique<Stepper>(Rect(122, 20, 19, 24)));
  auto* elsewhere = add(std::make_unique<View>(Rect(250, 150, 60, 60)));
  struct Delegate : PWLabelDelegate {
    int in = 0, out = 0;
    void labelMouseDownInView(PWLabel&, const Event&) override { ++in; }
    void labelMouseDownOutView(PWLabel&, const Event&) override { ++out; }
  } d;
  label->mDelegate = &d;
  window.makeKeyAndOrderFront();
  uitest::drain(20);
  ASSERT_TRUE(window.isKeyWindow());
  uitest::click(*label);
  ASSERT_NE(label->currentEditor(), nullptr);
  EXPECT_NE(label->eventMonitor, 0u);
  EXPECT_EQ(d.in, 1);
  uitest::click(*label, Point{80, 12});
  EXPECT_NE(label->currentEditor(), nullptr) << "a click inside keeps the edit";
  EXPECT_NE(label->eventMonitor, 0u);
  uitest::click(*stepper, Point{9, 5});
  EXPECT_NE(label->currentEditor(), nullptr) << "the stepper beside the label keeps the edit";
  uitest::click(*elsewhere);
  EXPECT_EQ(label->currentEditor(), nullptr);
  EXPECT_EQ(label->eventMonitor, 0u);
  EXPECT_EQ(d.out, 1);
  uitest::click(*elsewhere);
  EXPECT_EQ(d.out, 1) << "a second outside click does nothing further";
}
