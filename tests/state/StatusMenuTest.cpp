// The tray item's menu (titles, keys, states, its actions) and the free disk space.
#include <QAction>
#include <QMenu>

#include "ControllerFixture.h"
#include "engine/QVRecordManager.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/View.h"
#include "state/LanguageManager.h"

namespace {

class StatusMenuTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    panel_ = std::make_unique<ui::View>(ui::Rect(0, 0, 100, 100));
    shared()->infoView = panel_.get();
  }
  ui::Menu* menu() { return shared()->statusItem->menu(); }
  std::vector<bool> enabled() {
    std::vector<bool> out;
    for (ui::MenuItem* item : menu()->items()) out.push_back(item->isEffectivelyEnabled());
    return out;
  }
  std::unique_ptr<ui::View> panel_;
};

}  // namespace

TEST_F(StatusMenuTest, FiveItemsWithTheirTitlesAndTheStoredKeysShownAsCtrlKeys) {
  store().setString("⌥ 7", "EventScreenshotChar");
  delegate_.addStatusItem();
  ASSERT_NE(shared()->statusItem, nullptr);
  EXPECT_EQ(shared()->statusItem, delegate_.statusItem);
  EXPECT_EQ(menu()->title(), "Menu_State");
  const std::vector<std::string> titles = {"Start/Stop Recording", "Pause/Resume", "Camera On/Off", "Take Screenshot",
                                           "Drawing Tools"};
  const std::vector<std::string> keys = {"1", "2", "3", "7", "5"};
  const std::vector<std::string> shown = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Alt+7", "Ctrl+5"};
  ASSERT_EQ(menu()->numberOfItems(), 5);
  std::unique_ptr<QMenu> qmenu(menu()->makeQMenu(nullptr));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(menu()->itemAtIndex(i)->title(), titles[i]);
    EXPECT_EQ(menu()->itemAtIndex(i)->keyEquivalent(), keys[i]);
    EXPECT_EQ(qmenu->actions()[i]->shortcut().toString(QKeySequence::NativeText).toStdString(), shown[i]);
  }
  EXPECT_EQ(enabled(), std::vector<bool>(5, false)) << "every item starts disabled";
}

TEST_F(StatusMenuTest, RefreshFollowsThePanelAndTheRecorderAndKeepsItsLanguage) {
  delegate_.addStatusItem();
  QVRecordManager* recorder = shared()->recordManager();
  struct Case {
    bool panelHidden;
    unsigned long status;
    std::vector<bool> enabled;
  } cases[] = {
      {true, QVRecordStatusStopped, {false, false, false, false, false}},
      {false, QVRecordStatusStopped, {true, false, true, true, true}},
      {false, QVRecordStatusRecording, {true, true, true, true, true}},
      {false, QVRecordStatusPaused, {true, true, true, true, true}},
      {true, QVRecordStatusResumed, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    panel_->setHidden(c.panelHidden);
    recorder->status = c.status;
    shared()->refreshStateMenuItem();  // as the recorder sends it, to the shared state
    EXPECT_EQ(enabled(), c.enabled) << "hidden " << c.panelHidden << " status " << c.status;
  }
  recorder->status = QVRecordStatusStopped;
  delegate_.setLange(1);
  EXPECT_EQ(menu()->itemAtIndex(0)->title(), "Start/Stop Recording") << "the tray keeps the texts it was built with";
}

TEST_F(StatusMenuTest, ItemsReachTheApplicationsDelegate) {
  delegate_.addStatusItem();
  delegate_.refreshStateMenuItem();
  menu()->performActionForItemAtIndex(4);
  EXPECT_EQ(paletteToggles_, 1);
  panel_->setHidden(true);
  delegate_.refreshStateMenuItem();
  menu()->performActionForItemAtIndex(4);
  EXPECT_EQ(paletteToggles_, 1) << "a disabled item does nothing";
}

TEST(FreeSpace, OneDecimalSystemThroughout) {
  struct Case {
    double gigabytes;
    const char* text;
  } cases[] = {{1.0, "1000.00 MB"}, {0.5, "500.00 MB"}, {250.0, "250.00 G"}, {1.5, "1.50 G"}, {0, "0.00 MB"},
               {0.0000005, "0.00 MB"}};
  for (const Case& c : cases) EXPECT_EQ(AppDelegate::freeSpaceText(c.gigabytes), c.text) << c.gigabytes;
}

TEST_F(StatusMenuTest, FreeSpaceOfTheVolumeOfTheCachesFolder) {
  // Before the caches folder is made: the volume it will be on.
  std::filesystem::remove_all(testenv::home() + "/.cache");
  delegate_.generateMemoryInfo();
  EXPECT_GT(shared()->freeSpace, 0);
  EXPECT_GE(shared()->totalSpace, shared()->freeSpace * 1e9);
  EXPECT_EQ(delegate_.systemFreeSpace(), AppDelegate::freeSpaceText(shared()->freeSpace));
}
