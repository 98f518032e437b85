// The other widgets: the colour palette, the popover, the graphic button's states and layout, the table row,
// the bordered field, the alert window and the status-bar view.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTest.h"
#include "kit/CustomPopover.h"
#include "kit/KitSupport.h"
#include "kit/PWGraphicButton.h"
#include "kit/QuorvelColor.h"
#include "kit/SmallWidgets.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Fixture : ::testing::Test {
  Window window{Rect(60, 60, 400, 300), WindowStyleMask::Titled};
  void SetUp() override { window.orderFront(); }
  template <class T>
  T* add(std::unique_ptr<T> v) {
    return window.contentView()->addSubview(std::move(v));
  }
};

bool near(const QColor& c, int r, int g, int b, int tol = 3) {
  return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

}  // namespace

TEST(QuorvelColorTest, HexComponentsInSinglePrecision) {
  const Color c = Quorvel::quorvelColorWithHex(0xC853, 1);
  EXPECT_EQ(c.redComponent(), 0.0);
  EXPECT_EQ(c.greenComponent(), static_cast<double>(200.0f / 255.0f));
  EXPECT_EQ(c.blueComponent(), static_cast<double>(83.0f / 255.0f));
  EXPECT_EQ(Quorvel::quorvelBrandingColor(), Quorvel::quorvelBlueColor());
  EXPECT_EQ(Quorvel::quorvelBrandingColor().greenComponent(), static_cast<double>(0.51f));
  EXPECT_FALSE(Quorvel::quorvelColorWithHexString(""));
  EXPECT_EQ(*Quorvel::quorvelColorWithHexString("#00C853"), c);
  EXPECT_TRUE(Quorvel::quorvelPageTextureColor().patternImage() && *Quorvel::quorvelPageTextureColor().patternImage());
}

using PopoverTest = Fixture;

TEST_F(PopoverTest, FrameIsDarkFromTheMomentItIsShown) {
  auto* anchor = add(std::make_unique<View>(Rect(100, 100, 40, 20)));
  auto controller = std::make_unique<PopViewController>();
  controller->preferredContentSize = Size{160, 90};
  PopViewController* vc = controller.get();
  CustomPopover popover(std::move(controller));
  EXPECT_EQ(popover.behavior, PopoverBehavior::Transient);
  popover.showRelativeToRect(anchor->bounds(), anchor, RectEdge::MinY);
  ASSERT_TRUE(popover.isShown());
  View* frame = vc->view()->superview();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->layer()->backgroundColor(), Color::rgb255(46, 53, 59));
  // Below the anchor (MinY of an unflipped view), centred on it.
  const Rect anchorOnScreen = window.convertRectToScreen(anchor->convertRectToView(anchor->bounds(), nullptr));
  const Rect f = popover.window()->frame();
  EXPECT_LE(f.maxY(), anchorOnScreen.minY());
  EXPECT_DOUBLE_EQ(f.midX(), anchorOnScreen.midX());
  const QImage img = uitest::render(*popover.window());
  EXPECT_TRUE(near(img.pixelColor(80, 45), 46, 53, 59));
  popover.close();
  uitest::drain();
  EXPECT_FALSE(popover.isShown());
}

using GraphicButtonTest = Fixture;

TEST_F(GraphicButtonTest, StatesFollowTheMouseAndTheSelectedStateStays) {
  window.makeKeyAndOrderFront();
  uitest::drain(20);
  ASSERT_TRUE(window.isKeyWindow());
  auto* b = add(std::make_unique<PWGraphicButton>(Rect(20, 20, 120, 40)));
  b->setTitleString("Pen");
  b->setHoverBackgroundColor(Color::rgb255(0, 0, 255));
  b->setSelectedBackgroundColor(Color::rgb255(255, 0, 0));
  int actions = 0;
  b->setAction([&](Control&) { ++actions; });
  uitest::hover(window, Point{300, 250});
  uitest::hover(*b, Point{60, 20});
  EXPECT_EQ(b->buttonState(), 1u);
  EXPECT_EQ(b->layer()->backgroundColor(), Color::rgb255(0, 0, 255));
  uitest::press(*b, Point{60, 20});
  uitest::drain();
  EXPECT_EQ(b->buttonState(), 2u);
  EXPECT_TRUE(b->mouseDownFlag());
  EXPECT_EQ(b->layer()->backgroundColor(), std::nullopt) << "no highlight colour: the normal one, none";
  uitest::release(*b, Point{60, 20});
  uitest::drain();
  EXPECT_EQ(b->buttonState(), 1u);
  EXPECT_EQ(actions, 1);
  // Pressed inside, released outside: no action.
  uitest::press(*b, Point{60, 20});
  uitest::drag(*b, Point{300, 20});
  uitest::release(*b, Point{300, 20});
  uitest::drain();
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(b->buttonState(), 0u);
  // State 3 survives entering, leaving, pressing and releasing.
  b->setButtonState(3);
  uitest::hover(*b, Point{60, 20});
  uitest::hover(window, Point{300, 250});
  uitest::click(*b, Point{60, 20});
  EXPECT_EQ(b->buttonState(), 3u);
  EXPECT_EQ(b->layer()->backgroundColor(), Color::rgb255(255, 0, 0));
  EXPECT_EQ(actions, 2);
  b->setViewEnable(false);
  EXPECT_EQ(b->titleLabel()->textColor(), Color::whiteColor().colorWithAlphaComponent(0.35));
}

TEST_F(GraphicButtonTest, LayoutOfImageAndTitle) {
  struct Case {
    std::string title;
    Size image;
    Rect frame;
    int64_t alignment;
    uint64_t imageAlignment;
    Rect imageRect;  // empty: the image view keeps its frame
  } cases[] = {
      {"", Size{40, 20}, Rect(0, 0, 100, 30), 0, 0, Rect(0, 5, 40, 20)},
      {"", Size{40, 20}, Rect(0, 0, 100, 30), 1, 0, Rect(60, 5, 40, 20)},
      {"", Size{40, 20}, Rect(0, 0, 100, 30), 2, 0, Rect(30, 5, 40, 20)},
      {"", Size{40, 20}, Rect(0, 0, 30, 10), 2, 0, Rect(0, 0, 30, 10)},  // clipped to the content
  };
  for (const Case& c : cases) {
    auto* b = add(std::make_unique<PWGraphicButton>(c.frame));
    b->setGraphicAlignment(c.alignment);
    b->setImageAlignment(c.imageAlignment);
    QImage img(static_cast<int>(c.image.width), static_cast<int>(c.image.height), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    b->setNormalImage(Image::fromQImage(img));
    EXPECT_EQ(b->imageView()->frame(), c.imageRect);
    b->removeFromSuperview();
  }
  // With a title the image is scaled to the content height: 40 x 20 in a content 10 high is 20 x 10.
  auto* b = add(std::make_unique<PWGraphicButton>(Rect(0, 0, 200, 10)));
  QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  b->setNormalImage(Image::fromQImage(img));
  b->setTitleString("Pen");
  EXPECT_EQ(b->imageView()->frame().size, (Size{20, 10}));
  const Rect title = b->titleLabel()->frame();
  EXPECT_DOUBLE_EQ(title.size.width, Font::systemFontOfSize(14).sizeOfString("Pen").width + 8);
  EXPECT_DOUBLE_EQ(title.minX(), b->imageView()->frame().maxX() + 4);
  EXPECT_DOUBLE_EQ((b->imageView()->frame().minX() + title.maxX()) / 2, 100) << "the group is centred";
}

TEST_F(GraphicButtonTest, ALanguageChangeLaysOutAgainAndMovingResetsTheState) {
  auto* b = add(std::make_unique<PWGraphicButton>(Rect(0, 0, 100, 30)));
  b->setButtonState(2);
  b->removeFromSuperview();
  uitest::drain();
  auto* c = add(std::make_unique<PWGraphicButton>(Rect(0, 0, 100, 30)));
  c->setButtonState(1);
  View* other = add(std::make_unique<View>(Rect(0, 0, 200, 200)));
  other->addSubview(c);
  EXPECT_EQ(c->buttonState(), 0u);
  c->setButtonState(3);
  window.contentView()->addSubview(c);
  EXPECT_EQ(c->buttonState(), 3u);
  std::vector<std::string> lines;
  foundation::setLogObserver([&](const std::string& l) { lines.push_back(l); });
  foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
  foundation::setLogObserver(nullptr);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-[PWGraphicButton ChangeLoanguage:]"), 1);
  EXPECT_TRUE(c->needsLayout());
}

using SmallWidgetsTest = Fixture;

TEST_F(SmallWidgetsTest, TableRowsAlternateAndSelectionIsBlue) {
  struct Case {
    int row;
    bool selected;
    std::array<int, 3> rgb;
  } cases[] = {{0, false, {47, 55, 65}}, {1, false, {27, 25, 34}}, {2, false, {47, 55, 65}}, {1, true, {23, 52, 216}}};
  for (const Case& c : cases) {
    auto* r = add(std::make_unique<MyTableRowView>(Rect(0, 0, 200, 30)));
    r->row = c.row;
    r->setSelected(c.selected);
    const QColor px = uitest::render(*r).pixelColor(100, 15);
    EXPECT_TRUE(near(px, c.rgb[0], c.rgb[1], c.rgb[2])) << "row " << c.row << " " << px.name().toStdString();
    r->removeFromSuperview();
  }
}

TEST_F(SmallWidgetsTest, BorderedFieldWithoutABorderColour) {
  window.setBackgroundColor(Color::blackColor());
  auto* f = add(std::make_unique<RDTextField>(Rect(10, 10, 120, 30)));
  const QImage img = uitest::render(window);
  // Over black: the 2-point border is white at 0.394 (about 100), the inside black at 0.394 over black.
  const QPoint borderPx(10 + 60, 300 - 10 - 30);
  const QColor border = img.pixelColor(borderPx);
  const QColor inside = img.pixelColor(10 + 60, 300 - 10 - 15);
  EXPECT_TRUE(near(border, 100, 100, 100, 6)) << border.name().toStdString();
  EXPECT_TRUE(near(inside, 0, 0, 0, 2)) << inside.name().toStdString();
  f->borderColor = Color::redColor();
  const QColor red = uitest::render(window).pixelColor(borderPx);
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.green(), 40);
}

TEST_F(SmallWidgetsTest, StatusBarViewFindsItsControlsByTag) {
  auto* v = add(std::make_unique<CustomStatusBarView>(Rect(0, 0, 200, 22)));
  auto* pause = v->addSubview(std::make_unique<Button>(Rect(0, 0, 20, 20)));
  pause->setTag(10);
  auto* time = v->addSubview(std::make_unique<TextField>(Rect(20, 0, 60, 20)));
  time->setTag(30);
  Button decoy;
  v->setStopBtn(&decoy);
  EXPECT_EQ(v->pauseOrReuseBtn(), pause);
  EXPECT_EQ(v->timeField(), time);
  EXPECT_EQ(v->stopBtn(), nullptr) << "the getter looks by tag, not at what the setter was given";
  EXPECT_EQ(v->menuBtn(), nullptr);
}

TEST(AlertWindowControllerTest, TitleLabelBehindTheFramesViews) {
  AlertWindowController c;
  c.message = "kept";
  Window* w = c.window();
  ASSERT_NE(w, nullptr);
  View* frame = w->contentView()->superview();
  ASSERT_NE(c.titleLabel(), nullptr);
  EXPECT_EQ(frame->subviews().front(), c.titleLabel());
  EXPECT_EQ(c.titleLabel()->frame(), Rect(0, w->frame().size.height - 30, w->frame().size.width, 25));
  EXPECT_EQ(c.titleLabel()->stringValue(), kit::localizedString("友情提示"));
  EXPECT_TRUE(w->isMovableByWindowBackground());
}
