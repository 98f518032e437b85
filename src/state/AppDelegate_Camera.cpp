// The camera picture-in-picture switch, the camera-device list and the camera window's picture.
#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/CaptrueVideoInputWindowController.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"

namespace {

constexpr const char* kFaceTimeName = "FaceTime HD Camera";
constexpr const char* kFaceTimeText = "FaceTime HD 高清摄像头";

void closeAndRelease(AppDelegate* shared) {
  CaptrueVideoInputWindowController* controller = shared->captrueVideoInputImageVC;
  shared->captrueVideoInputImageVC = nullptr;
  if (!controller) return;
  controller->close();
  // Released once the event that switched the camera off (perhaps the window's own close) has finished.
  dispatch::main().async([controller] { delete controller; });
}

}  // namespace

void AppDelegate::captrueChangeAction(ui::PopUpButton* sender) {
  AppDelegate* shared = sharedInstance();
  QVRecordManager* recorder = shared->recordManager();
  const int index = sender ? sender->indexOfSelectedItem() : -1;
  if (index == 1 && !capture::defaultDeviceWithMediaType(capture::MediaType::Video)) {
    QVAlertBlocks::showModleMessage(LanguageManager::localizedStringForKey("Alert_Camera_Message"),
                                    LanguageManager::localizedStringForKey("Alert_Title"));
    return;
  }
  if (sender) sender->setTitle(sender->titleOfSelectedItem());
  shared->isCaptrue = index == 1;
  if (index == 1) {
    if (shared->captrueIm) shared->captrueIm->setImage(ui::Image::imageNamed("btnMainRec_Camera_Normal"));
    recorder->captrueVideoInputEnable(true);
    if (!shared->captrueVideoInputImageVC) {
      auto* controller = new CaptrueVideoInputWindowController;
      shared->captrueVideoInputImageVC = controller;
      shared->closeCameraWindow = [shared] { closeAndRelease(shared); };
      ui::Window* w = controller->window();
      const double screenWidth = ui::Screen::mainScreen() ? ui::Screen::mainScreen()->frame().width() : 0;
      w->setFrameOrigin({screenWidth - w->frame().width() - 50, 50});
    }
    std::string name = recorder->selectedVideoDevice ? recorder->selectedVideoDevice->localizedName : "";
    if (name == kFaceTimeName) {
      name = kFaceTimeText;
      listBuiltInCameraOnce(captruesBox);
    }
    CaptrueVideoInputWindowController* controller = shared->captrueVideoInputImageVC;
    controller->titleLabel->setStringValue(name);
    controller->window()->orderFront();
  } else {
    closeAndRelease(shared);
    recorder->captrueVideoInputEnable(false);
    if (shared->captrueIm) shared->captrueIm->setImage(ui::Image::imageNamed("btnMainRec_NoCamera_Normal"));
  }
  if (selectCaptrueTitleBoxLabel && sender) selectCaptrueTitleBoxLabel->setStringValue(sender->shownTitle());
}

void AppDelegate::listBuiltInCameraOnce(ui::PopUpButton* list) {
  if (!list) return;
  for (const std::string& title :
       {std::string(kFaceTimeName), std::string(kFaceTimeText), LanguageManager::localizedStringForKey("FaceTimeHD")})
    if (list->indexOfItemWithTitle(title) >= 0) return;
  list->addItemWithTitle(kFaceTimeText);
}

void AppDelegate::captrueSwitchAction(ui::PopUpButton* sender) {
  QVRecordManager* recorder = sharedInstance()->recordManager();
  std::optional<capture::CaptureDevice> chosen = capture::defaultDeviceWithMediaType(capture::MediaType::Video);
  const std::vector<capture::CaptureDevice> cameras = capture::devicesWithMediaType(capture::MediaType::Video);
  if (cameras.size() >= 2) {
    const int index = sender ? sender->indexOfSelectedItem() - 1 : -1;
    // An entry with no camera at its place (the prompt) leaves the camera as it is.
    if (index < 0 || index >= static_cast<int>(cameras.size())) return;
    chosen = cameras[static_cast<size_t>(index)];
  }
  recorder->selectedVideoDevice = chosen;
  recorder->captrueVideoInputEnable(false);
  recorder->captrueVideoInputEnable(true);
}

void AppDelegate::showCameraPicture(const QImage& picture, bool inMainWindow) {
  AppDelegate* shared = sharedInstance();
  if (inMainWindow) {
    if (shared->captrueContentVideoView) shared->captrueContentVideoView->setImage(ui::Image::fromQImage(picture));
    return;
  }
  if (CaptrueVideoInputWindowController* controller = shared->captrueVideoInputImageVC)
    if (controller->videoContentView) controller->videoContentView->setImage(ui::Image::fromQImage(picture));
}
