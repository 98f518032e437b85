// A window that draws its own title strip: no frame of the window manager, the strip's buttons, moving the
// window by the strip, and fixed sizes.
#include <gtest/gtest.h>

#include <QWidget>

#include "UiTest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Closing : WindowDelegate {
  bool allow = true;
  int asked = 0;
  bool windowShouldClose(Window&) override {
    ++asked;
    return allow;
  }
};

struct TitleBarTest : ::testing::Test {
  Window window{Rect(100, 100, 400, 200), WindowStyleMask::Titled | WindowStyleMask::Closable};
  TitleBar* bar = nullptr;
  TextField* title = nullptr;
  void SetUp() override {
    uitest::ensureApplication();
    bar = window.contentView()->addSubview(std::make_unique<TitleBar>(Rect(0, 172, 400, 28)));
    auto label = TextField::labelWithString("Screentake");
    label->setFrame(Rect(0, 4, 400, 20));
    title = bar->addSubview(std::move(label), WindowOrderingMode::Below, nullptr);
    window.orderFront();
    uitest::drain();
  }
};

}  // namespace

TEST_F(TitleBarTest, OnlyAHiddenTitleOnATransparentBarDropsTheFrame) {
  auto frameless = [&] { return (window.widget()->windowFlags() & Qt::FramelessWindowHint) != 0; };
  EXPECT_FALSE(frameless());
  window.setTitleVisibility(WindowTitleVisibility::Hidden);
  EXPECT_FALSE(frameless());
  window.setTitlebarAppearsTransparent(true);
  EXPECT_TRUE(frameless());
  EXPECT_TRUE(window.isVisible()) << "a shown window stays shown when its frame goes";
  window.setTitleVisibility(WindowTitleVisibility::Visible);
  EXPECT_FALSE(frameless());
}

TEST_F(TitleBarTest, ButtonsSitAtTheEndsAndTakeTheirPresses) {
  EXPECT_EQ(bar->closeButton()->frame().maxX(), 392);
  EXPECT_LT(bar->miniaturizeButton()->frame().maxX(), bar->closeButton()->frame().minX());
  // The title label lies over the whole strip; a press on it belongs to the strip, one on a button to that.
  const Point onTitle{200, 186};
  EXPECT_EQ(bar->hitTest(onTitle), bar);
  const Rect close = bar->closeButton()->frame();
  EXPECT_EQ(bar->hitTest(Point{close.midX(), 172 + close.midY()}), bar->closeButton());
}

TEST_F(TitleBarTest, CloseAsksTheDelegateAndMinimiseMinimises) {
  Closing delegate;
  window.setDelegate(&delegate);
  delegate.allow = false;
  uitest::click(*bar->closeButton());
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_TRUE(window.isVisible());
  delegate.allow = true;
  uitest::click(*bar->closeButton());
  EXPECT_EQ(delegate.asked, 2);
  EXPECT_FALSE(window.isVisible());
  window.setDelegate(nullptr);

  window.orderFront();
  uitest::click(*bar->miniaturizeButton());
  EXPECT_TRUE(window.widget()->isMinimized());
}

TEST_F(TitleBarTest, MenuButtonOpensItsMenu) {
  EXPECT_TRUE(bar->menuButton()->isHidden()) << "no menu, no button";
  Menu menu("main");
  int chosen = 0;
  menu.addItemWithTitle("Quit", [&](MenuItem&) { ++chosen; });
  bar->setMenu(&menu);
  ASSERT_FALSE(bar->menuButton()->isHidden());
  Menu::setTestPopUpResponder([](Menu& m) { return m.numberOfItems() == 1 ? 0 : -1; });
  uitest::click(*bar->menuButton());
  Menu::setTestPopUpResponder({});
  EXPECT_EQ(chosen, 1);
}

TEST_F(TitleBarTest, DraggingTheStripMovesAMovableWindow) {
  window.setMovableByWindowBackground(true);
  const Point start = window.frame().origin;
  uitest::press(*bar, Point{200, 14});
  uitest::drag(*bar, Point{230, 4});
  uitest::release(*bar, Point{230, 4});
  uitest::drain();
  // Right by 30, down by 10 on the screen (the strip's own coordinates are y-up).
  EXPECT_EQ(window.frame().origin.x, start.x + 30);
  EXPECT_EQ(window.frame().origin.y, start.y - 10);
}

namespace {
struct DecliningDelegate : ApplicationDelegate {
  int asked = 0;
  bool applicationShouldHandleReopen(Application&, bool) override {
    ++asked;
    return false;
  }
};
}  // namespace

TEST_F(TitleBarTest, ASecondLaunchBringsAMinimisedWindowBack) {
  Application* app = Application::shared();
  ASSERT_TRUE(app);
  DecliningDelegate delegate;
  ApplicationDelegate* before = app->delegate();
  app->setDelegate(&delegate);
  window.makeKeyAndOrderFront();
  window.widget()->showMinimized();
  uitest::drain();
  ASSERT_TRUE(window.widget()->isMinimized());
  app->handleReopen();
  uitest::drain();
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_FALSE(window.widget()->isMinimized()) << "the application comes forward whatever the delegate does";
  app->setDelegate(before);
}
