// The settings window as the main window's opener makes it: each control's stored key and shared state, the
// split controls reloaded at each opening, the section buttons and the highlight that follows the scroll, the
// watermark kinds and attributes, the placement dialog, and pictures of every section in two languages.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "UiTest.h"
#include "dialogs/PreWatermarkWindowController.h"
#include "dialogs/QVSetsWindowController.h"
#include "engine/EncodeManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "selection/QVClipView.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

using foundation::UserDefaults;
using SetsWindow = dialogs::QVSetsWindowController;

namespace {

void setLanguage(int index) {
  UserDefaults::standard().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "screentake-test";
    static char* argv[] = {name, nullptr};
    static ui::Application* app = new ui::Application(argc, argv, "Screentake");
    (void)app;
    SetsWindow::install();
  }
  void SetUp() override {
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "m"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "o")};
    std::filesystem::remove_all(testenv::home() + "/.config/io.screentake.Screentake");
    UserDefaults::resetStandard();
    setLanguage(0);
    AppDelegate::resetSharedInstanceForTesting();
    ui::Alert::setTestResponder([this](const ui::Alert& a) {
      alerts_.push_back(a.messageText);
      return 1000L;
    });
  }
  void TearDown() override {
    ui::Alert::setTestResponder(nullptr);
    delegate_.reset();
    window_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    setLanguage(0);
  }
  void build() {
    delegate_ = std::make_unique<AppDelegate>();
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
  }
  // Opens the settings window as the main window's button does.
  SetsWindow& open() {
    if (!delegate_) build();
    delegate_->settingAction(nullptr);
    auto* c = dynamic_cast<SetsWindow*>(delegate_->setsWindowController);
    EXPECT_NE(c, nullptr);
    uitest::drain();
    return *c;
  }
  void close(SetsWindow& c) {
    c.window()->performClose();
    uitest::drain();
  }
  AppDelegate& shared() { return *AppDelegate::sharedInstance(); }
  double scrollY(SetsWindow& c) { return c.scrollView->contentView()->bounds().origin.y; }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  std::vector<std::string> alerts_;
};

}  // namespace

TEST_F(SettingsWindowTest, OpeningAndEveryWayOutGateTheHotKeys) {
  build();
  shared().isCanKeyEvent = true;
  SetsWindow& c = open();
  EXPECT_FALSE(shared().isCanKeyEvent);
  EXPECT_TRUE(c.window()->isVisible());
  EXPECT_NE(c.eventMonitorDown, 0u);
  close(c);
  EXPECT_TRUE(shared().isCanKeyEvent);
  EXPECT_EQ(c.eventMonitorDown, 0u) << "the monitors go with the window";
  // The main menu's item opens the same window again.
  ui::MenuItem* item = nullptr;
  for (int i = 0; i < delegate_->mainMenu->numberOfItems() && !item; ++i)
    if (ui::Menu* sub = delegate_->mainMenu->itemAtIndex(i)->submenu())
      for (int j = 0; j < sub->numberOfItems(); ++j)
        if (sub->itemAtIndex(j)->identifier() == "Menu_Settings") item = sub->itemAtIndex(j);
  ASSERT_NE(item, nullptr);
  item->menu()->performActionForItemAtIndex(item->menu()->indexOfItem(item));
  uitest::drain();
  EXPECT_TRUE(c.window()->isVisible());
  EXPECT_FALSE(shared().isCanKeyEvent);
  EXPECT_EQ(delegate_->setsWindowController, &c) << "one window for the process";
}

TEST_F(SettingsWindowTest, PopUpsStoreTheirIndexAndSetTheMainWindowsPopUp) {
  SetsWindow& c = open();
  struct Case {
    ui::PopUpButton* box;
    int item;
    const char* key;
    std::atomic<long>* shared;
    ui::PopUpButton* mainBox;
  } cases[] = {{c.videoTypeBox, 3, "VideoTypeIndex", &shared().videoTypeBoxIndex, nullptr},
               {c.frameBox, 2, "FramItemIndex", &shared().framItemIndex, shared().frameItemBox},
               {c.fpsBox, 2, "FpsItemIndex", &shared().fpsItemIndex, shared().fpstemBox},
               {c.audioExpBox, 3, "AudioTypeIndex", &shared().audioExtensionIndex, shared().audioExtensionBox}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    k.box->chooseItemAtIndex(k.item);
    uitest::drain();
    EXPECT_EQ(k.shared->load(), k.item - 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey(k.key), k.item - 1);
    EXPECT_EQ(k.box->shownTitle(), k.box->itemTitleAtIndex(k.item));
    if (k.mainBox) { EXPECT_EQ(k.mainBox->indexOfSelectedItem(), k.item); }
    // Item 0 is no choice.
    k.box->chooseItemAtIndex(0);
    uitest::drain();
    EXPECT_EQ(k.shared->load(), k.item - 1);
    EXPECT_EQ(k.box->indexOfSelectedItem(), k.item);
  }
  EXPECT_FLOAT_EQ(shared().fps, 23.976f);
}

TEST_F(SettingsWindowTest, StoredIndexesOutOfRangeAreClampedOnLoad) {
  UserDefaults& d = UserDefaults::standard();
  build();
  shared().videoTypeBoxIndex = 42;
  shared().timeFramStyleIndex = 9;
  d.setInteger(-1, "FramItemIndex");
  SetsWindow& c = open();
  EXPECT_EQ(c.videoTypeBox->indexOfSelectedItem(), 1);
  EXPECT_EQ(c.timeFramTypeBtn->indexOfSelectedItem(), 1);
  EXPECT_EQ(shared().timeFramStyleIndex, 0) << "the preview and the compositor use the first style";
}

TEST_F(SettingsWindowTest, MouseCountdownAndCameraBoxesStoreTheirFlags) {
  SetsWindow& c = open();
  struct Case {
    ui::Button* box;
    std::atomic<bool>* flag;
    const char* key;
    QVButton* section;
  } cases[] = {{c.mouseShowBtn, &shared().isShowMouse, "IsShowMouse", c.mouseSetingsBtn},
               {c.mouseHight, &shared().isMouseHight, "IsMouseHighlight", c.mouseSetingsBtn},
               {c.mouseclickEffect, &shared().isMouseClickEffect, "IsMouseClickEffect", c.mouseSetingsBtn},
               {c.showtimeBtn, &shared().isShowReverseTime, "IsShowReverseTime", c.mouseSetingsBtn},
               {c.captrueBtn, &shared().isCaptrueMirror, "IsCaptrueMirrored", c.captrueSettingsBtn}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    uitest::click(*k.section);
    const bool before = *k.flag;
    uitest::click(*k.box);
    EXPECT_EQ(k.flag->load(), !before);
    EXPECT_EQ(UserDefaults::standard().boolForKey(k.key), !before);
    uitest::click(*k.box);
    EXPECT_EQ(k.flag->load(), before);
    EXPECT_EQ(UserDefaults::standard().boolForKey(k.key), before);
  }
}

TEST_F(SettingsWindowTest, SplitControlsReloadAtEachOpeningAndRefuseZero) {
  UserDefaults& d = UserDefaults::standard();
  build();
  d.setInteger(2, "SplitType");
  EncodeManager* encoder = shared().encodeManager();
  encoder->splitTime = 60;
  encoder->splitSize = 200;
  SetsWindow& c = open();
  auto* seconds = dynamic_cast<ui::TextField*>(c.scrollContentView->viewWithTag(1000));
  auto* megabytes = dynamic_cast<ui::TextField*>(c.scrollContentView->viewWithTag(2000));
  ASSERT_TRUE(seconds && megabytes);
  EXPECT_EQ(c.splitSizeBtn->state(), 1);
  EXPECT_TRUE(megabytes->isEnabled());
  EXPECT_FALSE(seconds->isEnabled());
  EXPECT_EQ(d.integerForKey("SplitType"), 2);
  EXPECT_EQ(megabytes->intValue(), 200);

  uitest::click(*c.recordScreenSettingsBtn);
  // The time button: the size button goes off, 1 is stored and the split holds for every recording.
  shared().isAutoSplitOnce = true;
  uitest::click(*c.splitTimeBtn);
  EXPECT_EQ(c.splitSizeBtn->state(), 0);
  EXPECT_TRUE(seconds->isEnabled());
  EXPECT_FALSE(megabytes->isEnabled());
  EXPECT_EQ(d.integerForKey("SplitType"), 1);
  EXPECT_FALSE(shared().isAutoSplitOnce);
  EXPECT_EQ(encoder->splitTime, 60) << "the wrapper changes only at close";
  seconds->setStringValue("1500");
  c.controlTextDidChange(*seconds);
  EXPECT_EQ(seconds->intValue(), 999);
  megabytes->setStringValue("10000");
  c.controlTextDidChange(*megabytes);
  EXPECT_EQ(megabytes->intValue(), 9999);
  close(c);
  EXPECT_EQ(encoder->splitTime, 999);
  EXPECT_EQ(encoder->splitSize, 9999);
  EXPECT_EQ(d.integerForKey("SplitTime"), 999);
  EXPECT_EQ(d.integerForKey("SplitType"), 1);

  // The auto-split dialog or a once-only reset changes the store meanwhile: the next opening shows it, and
  // closing does not undo it.
  d.setInteger(0, "SplitType");
  encoder->splitTime = 30;
  delegate_->settingAction(nullptr);
  uitest::drain();
  EXPECT_EQ(c.splitTimeBtn->state(), 0);
  EXPECT_EQ(seconds->intValue(), 30);
  close(c);
  EXPECT_EQ(d.integerForKey("SplitType"), 0);

  // A once-only split from the auto-split dialog stays once-only when the window is only opened and closed.
  d.setInteger(1, "SplitType");
  shared().isAutoSplitOnce = true;
  delegate_->settingAction(nullptr);
  uitest::drain();
  EXPECT_EQ(c.splitTimeBtn->state(), 1);
  close(c);
  EXPECT_TRUE(shared().isAutoSplitOnce);
  EXPECT_EQ(d.integerForKey("SplitType"), 1);
  d.setInteger(0, "SplitType");
  shared().isAutoSplitOnce = false;

  // An empty or 0 field never reaches the wrapper; with nothing above 0 the recording is not split.
  delegate_->settingAction(nullptr);
  uitest::drain();
  uitest::click(*c.recordScreenSettingsBtn);
  uitest::click(*c.splitTimeBtn);
  seconds->setStringValue("");
  close(c);
  EXPECT_EQ(encoder->splitTime, 30);
  EXPECT_EQ(d.integerForKey("SplitType"), 1);
  encoder->splitTime = 0;
  delegate_->settingAction(nullptr);
  uitest::drain();
  seconds->setStringValue("0");
  close(c);
  EXPECT_EQ(encoder->splitTime, 0);
  EXPECT_EQ(d.integerForKey("SplitType"), 0);
}

TEST_F(SettingsWindowTest, SectionButtonsScrollAndTheHighlightFollowsTheScroll) {
  build();
  shared().watermarkType = 0;
  SetsWindow& c = open();
  const double D = c.pageHeight(), V = c.visibleHeight();
  ASSERT_EQ(D, 800);
  EXPECT_EQ(scrollY(c), D - V);
  uitest::click(*c.mouseSetingsBtn);
  EXPECT_EQ(scrollY(c), D - 170 - V);
  EXPECT_EQ(c.selectedSetingsBtn, c.mouseSetingsBtn);
  EXPECT_EQ(c.mouseSetingsBtn->state(), 1);
  EXPECT_EQ(c.normalSetingsBtn->state(), 0);
  // Scrolling by hand: the section at the top of the view is highlighted; at 20 or less nothing changes.
  const struct {
    double y;
    QVButton* expected;
  } cases[] = {{D - 100 - V, c.normalSetingsBtn}, {D - 200 - V, c.mouseSetingsBtn},
               {D - 300 - V, c.shortcutSettingsBtn}, {30, c.watermarkSettingsBtn}, {10, c.watermarkSettingsBtn}};
  for (const auto& k : cases) {
    c.scrollPageTo(k.y);
    EXPECT_EQ(c.selectedSetingsBtn, k.expected) << k.y;
    EXPECT_EQ(k.expected->state(), 1);
  }
  shared().isResetEventMonitor = true;
  c.scrollPageTo(300);
  EXPECT_FALSE(shared().isResetEventMonitor) << "a scroll ends a pending hot-key capture";
  uitest::click(*c.recordScreenSettingsBtn);
  EXPECT_EQ(scrollY(c), 0);
  uitest::click(*c.watermarkSettingsBtn);
  uitest::click(*c.noneWatermarkBtn);
  uitest::click(*c.watermarkSettingsBtn);
  EXPECT_EQ(scrollY(c), 0) << "no watermark: the bottom of the page";
}

TEST_F(SettingsWindowTest, WatermarkKindsResizeThePageAndShowOnePanel) {
  build();
  shared().watermarkType = 2;
  SetsWindow& c = open();
  UserDefaults& d = UserDefaults::standard();
  EXPECT_FALSE(d.hasKey("Watermark_Type") && d.integerForKey("Watermark_Type") != 2) << "loading writes nothing";
  const struct {
    ui::Button* button;
    double height;
    int64_t kind;
    bool text, image;
  } steps[] = {{c.imageWatermarkBtn, 698, 1, false, true}, {c.textWatermarkBtn, 800, 0, true, false},
               {c.textWatermarkBtn, 800, 0, true, false}, {c.noneWatermarkBtn, 568, 2, false, false}};
  for (const auto& s : steps) {
    uitest::click(*c.watermarkSettingsBtn);
    uitest::click(*s.button);
    EXPECT_EQ(c.pageHeight(), s.height);
    EXPECT_EQ(d.integerForKey("Watermark_Type"), s.kind);
    EXPECT_EQ(shared().watermarkType, static_cast<unsigned long>(s.kind));
    EXPECT_EQ(c.textwaterContentView ? false : true, true);
    EXPECT_EQ(c.watermarkText->superview() && c.watermarkText->window() != nullptr, s.text);
    EXPECT_EQ(c.waterImagePathTextField->window() != nullptr, s.image);
    EXPECT_EQ(s.button->state(), 1);
  }
}

TEST_F(SettingsWindowTest, TextWatermarkAttributesReachTheSharedStateAtOnce) {
  build();
  shared().watermarkType = 0;
  SetsWindow& c = open();
  UserDefaults& d = UserDefaults::standard();
  // The custom text is rendered as it is typed: a running recording stamps it from the next frame.
  uitest::click(*c.watermarkSettingsBtn);
  uitest::click(*c.customTextwatermarkBtn);
  c.watermarkText->setStringValue("Hello");
  c.controlTextDidChange(*c.watermarkText);
  EXPECT_EQ(*shared().watermarkTextString.ref(), "Hello");
  const QImage hello = *shared().watermarkImage.ref();
  EXPECT_FALSE(hello.isNull());
  c.watermarkText->setStringValue("Hello, world");
  c.controlTextDidChange(*c.watermarkText);
  EXPECT_GT(shared().watermarkImage.ref()->width(), hello.width());

  c.imageWaterAlphaSlider->setDoubleValue(0.25);
  c.imageWaterAlphaSlider->sendAction();
  EXPECT_DOUBLE_EQ(c.textWaterAlphaSlider->doubleValue(), 0.25);
  EXPECT_EQ(c.alphaValueTextField->stringValue(), "25%");
  EXPECT_EQ(c.watermarkAlphaLabel->stringValue(), "25%");
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_alpha"), 0.25f);

  uitest::click(*c.fontColorBtn);
  ui::ColorPanel::sharedColorPanel().userPickedColor(ui::Color::colorWithRed(1, 0, 0, 0.5));
  EXPECT_NEAR(shared().textWatermarkColor.ref()->alphaF(), 0.5, 0.01) << "the opacity stays in memory";
  const foundation::PlistArray rgb = d.arrayForKey("Watermark_color");
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_DOUBLE_EQ(rgb[0].toDouble(), 1);
  EXPECT_DOUBLE_EQ(rgb[1].toDouble(), 0);

  uitest::click(*c.timeWwatermarkBtn);
  EXPECT_TRUE(shared().isTimeTextWatermark);
  EXPECT_EQ(c.customTextwatermarkBtn->state(), 0);
  c.timeFramTypeBtn->chooseItemAtIndex(2);
  EXPECT_EQ(shared().timeFramStyleIndex, 1);
}

TEST_F(SettingsWindowTest, AnUnreadableImageKeepsThePreviousOne) {
  build();
  shared().watermarkType = 1;
  SetsWindow& c = open();
  const std::string good = testenv::home() + "/mark.png";
  QImage red(40, 20, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(good)));
  ASSERT_TRUE(c.useWatermarkImageFile(good));
  EXPECT_EQ(shared().watermarkImage.ref()->size(), QSize(40, 20));
  EXPECT_EQ(UserDefaults::standard().stringForKey("Watermark_imagePath"), good);

  const std::string bad = testenv::home() + "/broken.png";
  { std::FILE* f = std::fopen(bad.c_str(), "w"); std::fputs("not a picture", f); std::fclose(f); }
  EXPECT_FALSE(c.useWatermarkImageFile(bad));
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(shared().watermarkImage.ref()->size(), QSize(40, 20));
  EXPECT_EQ(UserDefaults::standard().stringForKey("Watermark_imagePath"), good);
  EXPECT_EQ(c.waterImagePathTextField->stringValue(), good);
}

TEST_F(SettingsWindowTest, PlacementStoresCentreAndScaleAndStartsFromThem) {
  build();
  UserDefaults& d = UserDefaults::standard();
  for (const char* k : {"Watermark_center_x", "Watermark_center_y", "Watermark_scale"}) d.removeObjectForKey(k);
  QImage wide(1120, 200, QImage::Format_ARGB32);
  wide.fill(Qt::white);
  shared().watermarkImage = wide;
  {
    dialogs::PreWatermarkWindowController dialog;
    dialog.window();
    EXPECT_EQ(dialog.clipView->contentView()->frame(), ui::Rect(0, 0, 560, 100));
    dialog.okBtnAction();
  }
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_center_x"), static_cast<float>(280.0 / 594));
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_center_y"), static_cast<float>(50.0 / 334));
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_scale"), 1);

  // Moved to the middle at half size, then opened again: OK without a change keeps the placement.
  d.setFloat(0.5f, "Watermark_center_x");
  d.setFloat(0.5f, "Watermark_center_y");
  d.setFloat(0.5f, "Watermark_scale");
  {
    dialogs::PreWatermarkWindowController dialog;
    dialog.window();
    EXPECT_EQ(dialog.clipView->contentView()->frame(), ui::Rect(297 - 140, 167 - 25, 280, 50));
    uitest::savePng(uitest::render(*dialog.window()), "screens/watermarkplacement-middle-en.png");
    uitest::click(*dialog.okBtn);
  }
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_center_x"), 0.5f);
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_center_y"), 0.5f);
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_scale"), 0.5f);

  // Cancel stores nothing; without a picture OK is off (a scale would divide by 0).
  {
    dialogs::PreWatermarkWindowController dialog;
    dialog.window();
    dialog.clipView->setFrameForContentView(ui::Rect(0, 0, 100, 18));
    uitest::click(*dialog.cancelBtn);
  }
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_scale"), 0.5f);
  shared().watermarkImage = QImage();
  dialogs::PreWatermarkWindowController empty;
  empty.window();
  EXPECT_FALSE(empty.okBtn->isEnabled());
  empty.okBtnAction();
  EXPECT_FLOAT_EQ(d.floatForKey("Watermark_scale"), 0.5f);
}

TEST_F(SettingsWindowTest, PicturesOfEverySectionInEnglishAndChinese) {
  build();
  shared().watermarkType = 0;
  SetsWindow& c = open();
  c.watermarkText->setStringValue("Screentake");
  for (int language : {0, 1}) {
    setLanguage(language);
    foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
    uitest::drain();
    const std::string lang = language == 0 ? "en" : "zh-Hans";
    EXPECT_EQ(c.normalSetingsBtn->title(), LanguageManager::localizedStringForKey("Set_normalSetingsBtn"));
    const std::pair<QVButton*, const char*> sections[] = {
        {c.normalSetingsBtn, "general"}, {c.mouseSetingsBtn, "mouse"}, {c.shortcutSettingsBtn, "hotkeys"},
        {c.watermarkSettingsBtn, "watermark"}, {c.recordScreenSettingsBtn, "recording"},
        {c.captrueSettingsBtn, "camera"}};
    for (const auto& [button, name] : sections) {
      uitest::click(*button);
      uitest::drain();
      uitest::savePng(uitest::render(*c.window()), std::string("screens/settings-") + name + "-" + lang + ".png");
    }
    uitest::click(*c.watermarkSettingsBtn);
    uitest::click(*c.imageWatermarkBtn);
    uitest::drain();
    uitest::savePng(uitest::render(*c.window()), "screens/settings-watermarkimage-" + lang + ".png");
    uitest::click(*c.watermarkSettingsBtn);
    uitest::click(*c.textWatermarkBtn);
  }
}

TEST(SystemAppearance, TheGtkThemeDecidesWithoutThePortal) {
  // No portal answers on the test machine's private bus; without any preference the window is dark.
  const struct {
    const char* theme;
    bool dark;
  } cases[] = {{"Adwaita", false}, {"Adwaita:dark", true}, {"Yaru-dark", true}, {"", true}};
  for (const auto& k : cases) {
    if (*k.theme) setenv("GTK_THEME", k.theme, 1);
    else unsetenv("GTK_THEME");
    EXPECT_EQ(dialogs::systemAppearanceIsDark(), k.dark) << k.theme;
  }
  unsetenv("GTK_THEME");
}

TEST_F(SettingsWindowTest, ThePreviewRendersTheTextAndRunsThePlacementModally) {
  build();
  shared().watermarkType = 0;
  SetsWindow& c = open();
  uitest::click(*c.watermarkSettingsBtn);
  uitest::click(*c.customTextwatermarkBtn);
  c.watermarkText->setStringValue("Preview text");
  shared().isCanKeyEvent = false;
  // The dialog's OK, pressed once the modal loop runs, ends it.
  bool sawDialog = false;
  dispatch::after(0.3, [&] {
    ui::Window* modal = ui::Application::shared()->modalWindow();
    sawDialog = modal && modal != c.window();
    for (ui::View* v : modal ? modal->contentView()->subviews() : std::vector<ui::View*>{})
      if (auto* b = dynamic_cast<QVButton*>(v); b && b->title() == "OK") b->performClick();
  });
  c.preViewWatermarkAction(*c.preViewTextWaterBtn);
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(*shared().watermarkTextString.ref(), "Preview text");
  EXPECT_TRUE(UserDefaults::standard().hasKey("Watermark_center_x"));
  EXPECT_FALSE(shared().isCanKeyEvent) << "the placement dialog leaves the hot keys as they were";
  EXPECT_EQ(ui::Application::shared()->modalWindow(), nullptr);
}

TEST_F(SettingsWindowTest, APlainButtonsTextColourOutlivesLaterTitles) {
  ui::Button button(ui::Rect(0, 0, 120, 24));
  button.setTitle("First");
  ButtonTextColor::setTextColor(button, ui::Color::rgb255(215, 214, 217));
  button.setTitle("Second, longer");
  const ui::AttributedString title = button.attributedTitle();
  EXPECT_EQ(title.string, "Second, longer");
  ASSERT_TRUE(title.attributes.foregroundColor.has_value());
  EXPECT_EQ(*title.attributes.foregroundColor, ui::Color::rgb255(215, 214, 217));
}

TEST_F(SettingsWindowTest, FontShadowAndImageFileControls) {
  build();
  shared().watermarkType = 0;
  SetsWindow& c = open();
  UserDefaults& d = UserDefaults::standard();
  uitest::click(*c.watermarkSettingsBtn);
  uitest::click(*c.fontTypeBtn);
  ui::FontManager::sharedFontManager().userChoseSize(36);
  EXPECT_EQ(c.fontTypeBtn->title(), "36");
  EXPECT_DOUBLE_EQ(d.doubleForKey("Watermark_pointSize"), 36);
  EXPECT_EQ(shared().textWatermarkFont.ref()->pixelSize(), 36);
  EXPECT_EQ(QString::fromStdString(d.stringForKey("Watermark_fontName")), shared().textWatermarkFont.ref()->family());

  uitest::click(*c.waterShadowBtn);
  EXPECT_TRUE(shared().isWatermarkShadow);
  EXPECT_FALSE(d.hasKey("Watermark_isShow") && d.boolForKey("Watermark_isShow")) << "the shadow is not stored";

  // The image kind's file button: the open panel's choice becomes the watermark; Cancel changes nothing.
  uitest::click(*c.imageWatermarkBtn);
  uitest::click(*c.watermarkSettingsBtn);
  const std::string file = testenv::home() + "/blue.png";
  QImage blue(30, 10, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString(file)));
  std::vector<std::string> offered;
  ui::OpenPanel::setTestResponder([&](const ui::OpenPanel& p) -> std::optional<std::vector<std::string>> {
    offered = p.allowedFileTypes;
    return std::vector<std::string>{file};
  });
  uitest::click(*c.addwaterImageBtn);
  EXPECT_EQ(offered, (std::vector<std::string>{"png", "jpeg", "JPEG", "PNG", "jpg"}));
  EXPECT_EQ(shared().watermarkImage.ref()->size(), QSize(30, 10));
  EXPECT_EQ(d.stringForKey("Watermark_imagePath"), file);
  ui::OpenPanel::setTestResponder([](const ui::OpenPanel&) { return std::nullopt; });
  uitest::click(*c.addwaterImageBtn);
  EXPECT_EQ(d.stringForKey("Watermark_imagePath"), file);
  ui::OpenPanel::setTestResponder(nullptr);
}
