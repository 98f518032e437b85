// The camera switch and the camera window: made once, placed at the bottom right, closed by its close button.
#include "ControllerFixture.h"
#include "engine/QVRecordManager.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/Window.h"
#include "state/CaptrueVideoInputWindowController.h"
#include "state/LanguageManager.h"
#include "support/TestPatternCamera.h"

namespace {

class NamedCamera : public testenv::TestPatternCamera {
 public:
  static capture::CaptureDevice device() { return {"built-in", "FaceTime HD Camera", capture::MediaType::Video}; }
  std::vector<capture::CaptureDevice> cameraDevices() override { return {device()}; }
};

class CameraWindowTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    panel_ = std::make_unique<ui::View>(ui::Rect(0, 0, 300, 100));
    box_ = panel_->addSubview(std::make_unique<ui::PopUpButton>(ui::Rect(0, 0, 100, 20)));
    box_->addItemsWithTitles({"", "On", "Off"});
    delegate_.captrueItemBox = shared()->captrueItemBox = box_;
    delegate_.captruesBox = panel_->addSubview(std::make_unique<ui::PopUpButton>(ui::Rect(0, 0, 100, 20)));
    delegate_.selectCaptrueTitleBoxLabel = panel_->addSubview(ui::TextField::labelWithString(""));
    ui::Alert::setTestResponder([this](const ui::Alert& a) {
      alerts_.push_back(a.messageText);
      return 1000L;
    });
  }
  void TearDown() override {
    switchTo(2);
    ui::Alert::setTestResponder(nullptr);
    ControllerTest::TearDown();
  }
  void switchTo(int index) {
    box_->selectItemAtIndex(index);
    delegate_.captrueChangeAction(box_);
  }
  CaptrueVideoInputWindowController* controller() { return shared()->captrueVideoInputImageVC; }
  ui::Point expectedOrigin() {
    const double w = ui::Screen::mainScreen()->frame().width();
    return {w - CaptrueVideoInputWindowController::kWidth - 50, 50};
  }

  std::unique_ptr<ui::View> panel_;
  ui::PopUpButton* box_ = nullptr;
  std::vector<std::string> alerts_;
};

}  // namespace

TEST_F(CameraWindowTest, WithoutACameraOnOnlyAlerts) {
  switchTo(1);
  EXPECT_EQ(alerts_, std::vector<std::string>{"No camera is available. Connect a camera and try again."});
  EXPECT_FALSE(shared()->isCaptrue);
  EXPECT_EQ(controller(), nullptr);
}

TEST_F(CameraWindowTest, OnMakesOneWindowAtTheBottomRightAndCloseButtonSwitchesOff) {
  testenv::ScopedCamera camera(std::make_shared<testenv::TestPatternCamera>());
  switchTo(1);
  ASSERT_NE(controller(), nullptr);
  CaptrueVideoInputWindowController* first = controller();
  EXPECT_TRUE(shared()->isCaptrue);
  EXPECT_TRUE(first->window()->isVisible());
  EXPECT_EQ(first->window()->frame().origin, expectedOrigin());
  EXPECT_EQ(first->titleLabel->stringValue(), testenv::TestPatternCamera::kName);
  EXPECT_EQ(delegate_.selectCaptrueTitleBoxLabel->stringValue(), "On");

  first->window()->setFrameOrigin({100, 300});
  switchTo(1);
  EXPECT_EQ(controller(), first) << "On again keeps the window where it is";
  EXPECT_EQ(first->window()->frame().origin, (ui::Point{100, 300}));

  // The camera's live picture reaches the window through the recorder.
  for (int i = 0; i < 150 && first->videoContentView->image().pixelsWide() != 640; ++i) uitest::drain(20);
  EXPECT_EQ(first->videoContentView->image().pixelsWide(), 640);

  // The name and the close button show while the pointer is over the window; the close button switches off.
  ui::Window* w = first->window();
  uitest::hover(*w, {160, 120});
  EXPECT_FALSE(first->titleStrip->isHidden());
  uitest::leave(*w);
  EXPECT_TRUE(first->titleStrip->isHidden());
  uitest::hover(*w, {160, 120});
  uitest::savePng(uitest::render(*w), "screens/camerawindow-hover-en.png");
  uitest::click(*first->titleStrip->closeButton());
  uitest::drain(10);
  EXPECT_FALSE(shared()->isCaptrue);
  EXPECT_EQ(controller(), nullptr);
  EXPECT_EQ(box_->indexOfSelectedItem(), 2);
  EXPECT_EQ(delegate_.selectCaptrueTitleBoxLabel->stringValue(), "Off");

  switchTo(1);
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(controller()->window()->frame().origin, expectedOrigin()) << "a new window is placed again";
}

TEST_F(CameraWindowTest, EachSwitchToOnKeepsOneEntryPerCamera) {
  testenv::ScopedCamera camera(std::make_shared<NamedCamera>());
  shared()->recordManager()->selectedVideoDevice = NamedCamera::device();
  const std::string shown = "FaceTime HD 高清摄像头";
  // The list as the camera source, the language switch or nothing filled it: the camera keeps the one entry
  // it has, under whichever text, and gets one when it has none.
  const std::vector<std::vector<std::string>> lists = {
      {"Select Camera", "FaceTime HD Camera"},
      {"Select Camera", shown},
      {"Select Camera", LanguageManager::localizedStringForKey("FaceTimeHD")},
      {"Select Camera"},
  };
  for (const auto& before : lists) {
    delegate_.captruesBox->removeAllItems();
    delegate_.captruesBox->addItemsWithTitles(before);
    for (int i = 0; i < 3; ++i) {
      switchTo(1);
      switchTo(2);
    }
    switchTo(1);
    std::vector<std::string> expected = before;
    if (expected.size() == 1) expected.push_back(shown);
    EXPECT_EQ(delegate_.captruesBox->itemTitles(), expected) << before.back();
    EXPECT_EQ(controller()->titleLabel->stringValue(), shown);
  }
}
