// The colour and font panels: they take levels among the other windows, report picks, and draw.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QListWidget>
#include <QWidget>

#include "UiTest.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

std::vector<Window*> front() { return Application::shared()->orderedWindows(); }

}  // namespace

TEST(Panels, ColourAndFontPanelsStandAboveAFullScreenCanvas) {
  // The drawing palette's stack: canvas at shielding, palette + 2, colour panel + 3, font panel + 4.
  Panel canvas(Rect(0, 0, 800, 600), WindowStyleMask::Borderless);
  canvas.setLevel(WindowLevel::Shielding);
  canvas.orderFront();
  ColorPanel& colours = ColorPanel::sharedColorPanel();
  colours.setMode(ColorPanelMode::Crayon);
  colours.setLevel(WindowLevel::Shielding + 3);
  colours.orderFront();
  FontPanel::sharedFontPanel().setLevel(WindowLevel::Shielding + 4);
  FontManager::sharedFontManager().orderFrontFontPanel();
  canvas.orderFront();  // the canvas shown again stays below both
  const auto order = front();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], &FontPanel::sharedFontPanel().window());
  EXPECT_EQ(order[1], &colours.window());
  EXPECT_EQ(order[2], &canvas);
  EXPECT_EQ(colours.mode(), ColorPanelMode::Crayon);

  int picks = 0;
  colours.setAction([&](ColorPanel& p) {
    ++picks;
    EXPECT_EQ(p.color(), Color::redColor());
  });
  colours.userPickedColor(Color::redColor());
  EXPECT_EQ(picks, 1);
  colours.setAction(nullptr);
  uitest::savePng(uitest::render(colours.window()), "screens/colorpanel-default-en.png");
  colours.close();
  EXPECT_FALSE(colours.isVisible());
}

TEST(Panels, FontPanelChangesOnlyWhatTheUserChanged) {
  FontManager& fm = FontManager::sharedFontManager();
  Font font = Font::systemFontOfSize(20);
  fm.setSelectedFont(font);
  int changes = 0;
  fm.setAction([&](FontManager& sender) {
    ++changes;
    font = sender.convertFont(font);
  });
  fm.orderFrontFontPanel();
  Panel& panel = FontPanel::sharedFontPanel().window();
  ASSERT_TRUE(panel.isVisible());
  const auto lists = panel.widget()->findChildren<QListWidget*>();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[2]->currentItem()->text(), "20") << "the panel shows the selected font";
  EXPECT_EQ(changes, 0) << "showing a font is no change";

  lists[2]->setCurrentRow(static_cast<int>(std::find(FontPanel::sizes().begin(), FontPanel::sizes().end(), 36.0) -
                                           FontPanel::sizes().begin()));
  EXPECT_EQ(changes, 1);
  EXPECT_DOUBLE_EQ(font.pointSize(), 36);
  EXPECT_TRUE(font.isSystemFont()) << "a new size keeps the family";

  fm.userChoseWeight(FontWeight::Bold);
  EXPECT_EQ(font.weight(), FontWeight::Bold);
  EXPECT_DOUBLE_EQ(font.pointSize(), 36);
  const QString other = QFontDatabase::families().back();
  fm.userChoseFamily(other.toStdString());
  EXPECT_EQ(font.familyName(), other.toStdString());
  EXPECT_EQ(font.weight(), FontWeight::Bold);
  EXPECT_EQ(changes, 3);
  fm.setAction(nullptr);
  uitest::savePng(uitest::render(panel), "screens/fontpanel-default-en.png");
  FontPanel::sharedFontPanel().close();
}
