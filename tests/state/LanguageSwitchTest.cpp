// The main menu and its dispatcher, the language switch and the relabelling, pictures of the tray menu.
#include <QMenu>
#include <QPainter>

#include "ControllerFixture.h"
#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Workspace.h"
#include "state/CapturePermissions.h"
#include "support/TestPatternCamera.h"

namespace {

// A second camera beside the test-pattern one.
class OtherCamera : public testenv::TestPatternCamera {
 public:
  static capture::CaptureDevice device() { return {"other-camera", "Other Camera", capture::MediaType::Video}; }
  std::vector<capture::CaptureDevice> cameraDevices() override { return {device()}; }
};

class LanguageSwitchTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The controls the relabelling touches, as the main window holds them.
    panel_ = std::make_unique<ui::View>(ui::Rect(0, 0, 300, 100));
    delegate_.infoView = shared()->infoView = panel_.get();
    for (ui::PopUpButton** box : {&delegate_.frameItemBox, &delegate_.chooseViewItemBox, &delegate_.captrueItemBox,
                                  &delegate_.audioItemBox, &delegate_.captruesBox, &delegate_.systemAudioBox})
      *box = panel_->addSubview(std::make_unique<ui::PopUpButton>(ui::Rect(0, 0, 100, 20)));
    delegate_.selectFramTitleBoxLabel = panel_->addSubview(ui::TextField::labelWithString(""));
    delegate_.captrueInputView = panel_->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 300, 50)));
    ui::Workspace::setTestHandler([this](const std::string& verb, const std::vector<std::string>& args) {
      opened_.push_back(verb + " " + args.at(0));
      return true;
    });
  }
  void TearDown() override {
    ui::Workspace::setTestHandler(nullptr);
    ControllerTest::TearDown();
  }
  std::vector<std::string> menuTitles(ui::Menu* menu) {
    std::vector<std::string> out;
    for (ui::MenuItem* item : menu->items()) {
      if (item->isSeparatorItem()) continue;
      out.push_back(item->title());
      if (item->submenu())
        for (const std::string& t : menuTitles(item->submenu())) out.push_back(t);
    }
    return out;
  }
  ui::MenuItem* itemWithTag(ui::Menu* menu, long tag) {
    for (ui::MenuItem* item : menu->items()) {
      if (item->tag() == tag) return item;
      if (item->submenu())
        if (ui::MenuItem* found = itemWithTag(item->submenu(), tag)) return found;
    }
    return nullptr;
  }

  std::unique_ptr<ui::View> panel_;
  std::vector<std::string> opened_;
};

}  // namespace

TEST_F(LanguageSwitchTest, MainMenuItemsByTag) {
  ui::Menu* menu = ui::Application::shared()->mainMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(delegate_.mainMenu, menu);
  for (long tag : {100L, 201L, 202L, 401L, 402L, 403L, 404L}) EXPECT_NE(itemWithTag(menu, tag), nullptr) << tag;

  itemWithTag(menu, 100)->menu()->performActionForItemAtIndex(0);
  EXPECT_EQ(opened_, std::vector<std::string>{"openURL https://screentake.io/help"});

  ui::MenuItem* simplified = itemWithTag(menu, 202);
  simplified->menu()->performActionForItemAtIndex(simplified->menu()->indexOfItem(simplified));
  EXPECT_EQ(store().integerForKey("AppLanguage"), 1);
  EXPECT_EQ(menu->itemAtIndex(2)->title(), "语言");
  EXPECT_EQ(menu->itemAtIndex(2)->submenu()->title(), "语言");
  delegate_.showHelp(999);  // any other tag does nothing
  delegate_.showHelp(100);
  EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(LanguageSwitchTest, SwitchStoresTellsEveryWindowAndRelabelsBothWays) {
  int notices = 0;
  foundation::ObserverToken token = foundation::NotificationCenter::defaultCenter().addObserver(
      "ChangeLanguageNotification", [&](const foundation::Notification&) { ++notices; });
  shared()->framItemIndex = 2;
  shared()->recordManager()->recordVideoType = QVRecordVideoTypeArea;
  shared()->recordManager()->recordAudioType = QVRecordAudioTypeBoth;
  shared()->timeFramStyleIndex = 4;
  delegate_.changeLanguage();
  const std::vector<std::string> english = menuTitles(delegate_.mainMenu);

  delegate_.setLange(1);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(store().integerForKey("AppLanguage"), 1);
  EXPECT_EQ(store().arrayForKey("AppleLanguages"), foundation::PlistArray{foundation::PlistValue("zh_CN")});
  EXPECT_TRUE(store().boolForKey("isLanguageChanged"));
  EXPECT_EQ(window_->title(), "Screentake");
  EXPECT_EQ(delegate_.frameItemBox->titleOfSelectedItem(), "标清");
  EXPECT_EQ(delegate_.selectFramTitleBoxLabel->stringValue(), "标清");
  EXPECT_EQ(delegate_.chooseViewItemBox->indexOfSelectedItem(), 2);
  EXPECT_EQ(delegate_.chooseViewItemBox->titleOfSelectedItem(), "自定义区域");
  EXPECT_EQ(delegate_.audioItemBox->indexOfSelectedItem(), 3);
  EXPECT_EQ(delegate_.captrueItemBox->titleOfSelectedItem(), "关闭");
  EXPECT_EQ(delegate_.systemAudioBox->indexOfSelectedItem(), 1);
  EXPECT_EQ(shared()->timeFramStyles.get().size(), 5u);
  const std::vector<std::string> chinese = menuTitles(delegate_.mainMenu);
  EXPECT_NE(chinese, english);

  delegate_.setLange(0);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(store().arrayForKey("AppleLanguages"), foundation::PlistArray{foundation::PlistValue("en")});
  EXPECT_EQ(menuTitles(delegate_.mainMenu), english);
  EXPECT_EQ(delegate_.frameItemBox->titleOfSelectedItem(), "Standard Quality");
  EXPECT_EQ(delegate_.chooseViewItemBox->titleOfSelectedItem(), "Custom Area");
  EXPECT_EQ(shared()->timeFramStyles.get().size(), 3u);
  EXPECT_EQ(shared()->timeFramStyleIndex, 4) << "the index stays; the compositor handles one beyond the list";
}

TEST_F(LanguageSwitchTest, CameraListSelectsTheCameraInUse) {
  testenv::ScopedCamera first(std::make_shared<testenv::TestPatternCamera>());
  testenv::ScopedCamera second(std::make_shared<OtherCamera>());
  QVRecordManager* recorder = shared()->recordManager();
  struct Case {
    std::optional<capture::CaptureDevice> inUse;
    int selected;
    std::string shown;
  } cases[] = {
      {std::nullopt, 1, testenv::TestPatternCamera::kName},  // none chosen yet: the system's default
      {OtherCamera::device(), 2, "Other Camera"},
      {capture::CaptureDevice{"gone", "Unplugged", capture::MediaType::Video}, 1, testenv::TestPatternCamera::kName},
  };
  for (const Case& c : cases) {
    recorder->selectedVideoDevice = c.inUse;
    delegate_.changeLanguage();
    ui::PopUpButton* list = delegate_.captruesBox;
    EXPECT_EQ(list->itemTitles(),
              (std::vector<std::string>{"Select Camera", testenv::TestPatternCamera::kName, "Other Camera"}));
    EXPECT_EQ(list->indexOfSelectedItem(), c.selected);
    EXPECT_EQ(list->shownTitle(), c.shown);
    ASSERT_TRUE(recorder->selectedVideoDevice);
    EXPECT_EQ(recorder->selectedVideoDevice->localizedName, c.shown);
  }
  // With the recording panel hidden only the prompt entry is listed.
  panel_->setHidden(true);
  delegate_.changeLanguage();
  EXPECT_EQ(delegate_.captruesBox->itemTitles(), std::vector<std::string>{"Select Camera"});
}

TEST_F(LanguageSwitchTest, CameraAccessIsAskedForOnlyWithTheCameraPanelShown) {
  testenv::ScopedCamera camera(std::make_shared<testenv::TestPatternCamera>());
  int asked = 0;
  CapturePermissions::shared().authorizationStatus = [](capture::MediaType) { return CapturePermissions::NotDetermined; };
  CapturePermissions::shared().requestAccess = [&](capture::MediaType t, std::function<void(bool)>) {
    asked += t == capture::MediaType::Video;
  };
  const struct {
    bool recordingPanel, cameraPanel;
    int asks;
  } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    panel_->setHidden(!c.recordingPanel);
    delegate_.captrueInputView->setHidden(!c.cameraPanel);
    asked = 0;
    delegate_.changeLanguage();
    EXPECT_EQ(asked, c.asks) << "recording panel " << c.recordingPanel << ", camera panel " << c.cameraPanel;
    EXPECT_EQ(delegate_.captruesBox->itemTitles(), std::vector<std::string>{"Select Camera"});
  }
  CapturePermissions::shared() = CapturePermissions{};
}

TEST_F(LanguageSwitchTest, TrayMenuPicturesInEveryLanguage) {
  const char* names[] = {"en", "zh-Hans", "zh-Hant"};
  for (long language : {0L, 1L, 2L}) {
    store().setInteger(language, "AppLanguage");
    store().setBool(true, "isLanguageChanged");
    delegate_.addStatusItem();
    delegate_.refreshStateMenuItem();
    std::unique_ptr<QMenu> qmenu(shared()->statusItem->menu()->makeQMenu(nullptr));
    qmenu->adjustSize();
    const QImage picture = qmenu->grab().toImage();
    EXPECT_GT(picture.width(), 150);
    EXPECT_GT(picture.height(), 5 * 16);
    uitest::savePng(picture, std::string("screens/traymenu-idle-") + names[language] + ".png");
  }
}

// The start menu beside its countdown submenu; both are drawn dark, the submenu made apart from its parent too.
TEST_F(LanguageSwitchTest, StartMenuPicturesAreDarkWithTheirSubmenu) {
  ui::PopUpButton box(ui::Rect(0, 0, 100, 20));
  delegate_.startSetsItemBox = &box;
  const char* names[] = {"en", "zh-Hans"};
  for (long language : {0L, 1L}) {
    store().setInteger(language, "AppLanguage");
    store().setBool(true, "isLanguageChanged");
    delegate_.addStartSetsMenu();
    box.itemAtIndex(3)->submenu()->itemAtIndex(1)->setState(ui::ControlStateValueOn);
    std::unique_ptr<QMenu> qmenu(box.menu()->makeQMenu(nullptr));
    QMenu* sub = qmenu->actions().at(2)->menu();
    ASSERT_NE(sub, nullptr);
    sub->setActiveAction(sub->actions().at(1));
    qmenu->setActiveAction(qmenu->actions().at(2));
    QImage pictures[2];
    int i = 0;
    for (QMenu* m : {qmenu.get(), sub}) {
      m->adjustSize();
      pictures[i] = m->grab().toImage();
      EXPECT_LT(pictures[i].pixelColor(pictures[i].width() / 2, 2).lightness(), 80) << names[language] << " menu " << i;
      ++i;
    }
    const int subTop = qmenu->actionGeometry(qmenu->actions().at(2)).top();
    QImage both(pictures[0].width() + pictures[1].width(), std::max(pictures[0].height(), subTop + pictures[1].height()),
                QImage::Format_ARGB32);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawImage(0, 0, pictures[0]);
    p.drawImage(pictures[0].width(), subTop, pictures[1]);
    p.end();
    uitest::savePng(both, std::string("screens/startmenu-countdown-") + names[language] + ".png");
  }
  delegate_.startSetsItemBox = nullptr;
}

namespace {
class MainWindowRelabelTest : public ControllerTest {};
}  // namespace

TEST_F(MainWindowRelabelTest, TheMainWindowFollowsEverySwitchWithItsChoicesKept) {
  window_->orderFront();
  delegate_.fullScreenClicked(delegate_.customAreaBtn);  // the area source: the recording panel shows
  uitest::drain();
  struct Case {
    long language;
    const char* name;
    const char* source;
    const char* homeButton;
  } cases[] = {{1, "zh-Hans", "自定义区域", "自定义区域"},
               {2, "zh-Hant", "自訂區域", "自訂區域"},
               {0, "en", "Custom Area", "Custom Area"}};
  for (const Case& c : cases) {
    delegate_.setLange(c.language);
    uitest::drain();
    EXPECT_EQ(delegate_.chooseViewItemBox->titleOfSelectedItem(), c.source) << c.name;
    EXPECT_EQ(delegate_.customAreaBtn->title(), c.homeButton) << c.name;
    EXPECT_EQ(delegate_.selectFramTitleBoxLabel->stringValue(), delegate_.frameItemBox->shownTitle()) << c.name;
    uitest::savePng(uitest::render(*window_), std::string("screens/main-area-relabelled-") + c.name + ".png");
  }
  delegate_.backHomeAction(nullptr);
  uitest::drain();
  delegate_.setLange(1);
  uitest::drain();
  uitest::savePng(uitest::render(*window_), "screens/main-home-relabelled-zh-Hans.png");
  delegate_.setLange(0);
  uitest::drain();
  uitest::savePng(uitest::render(*window_), "screens/main-home-relabelled-en.png");
}
