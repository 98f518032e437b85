// Capture permissions: screen recording, camera and microphone, asked of the platform at every check.
#include "platform/capture/CaptureDevice.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PopUpButton.h"
#include "state/AppDelegate.h"
#include "state/CapturePermissions.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"
#include "state/TZLog.h"

using foundation::consoleLog;

namespace {

void refusedAlert() {
  QVAlertBlocks::showModleMessage(LanguageManager::localizedStringForKey("Alert_DisAble_Message"),
                                  LanguageManager::localizedStringForKey("Alert_Title"));
}

}  // namespace

bool AppDelegate::canRecordScreen() { return CapturePermissions::shared().screenRecordingAllowed(); }

void AppDelegate::showScreenRecordingPrompt() {
  if (!canRecordScreen()) sharedInstance()->recordManager()->captrueScreenInputEnable(true);
}

bool AppDelegate::checkCapture(bool showAlert) {
  CapturePermissions& p = CapturePermissions::shared();
  switch (p.authorizationStatus(capture::MediaType::Video)) {
    case CapturePermissions::Authorized:
      consoleLog("已授权");
      return true;
    case CapturePermissions::Restricted:
    case CapturePermissions::Denied:
      consoleLog("拒绝使用");
      if (showAlert) refusedAlert();
      return false;
    case CapturePermissions::NotDetermined: {
      std::weak_ptr<int> alive = alive_;
      p.requestAccess(capture::MediaType::Video, [this, alive](bool) {
        consoleLog("获取授权成功");
        dispatch::main().async([this, alive] {
          if (!alive.lock()) return;
          std::optional<capture::CaptureDevice> device = capture::defaultDeviceWithMediaType(capture::MediaType::Video);
          for (const auto& d : capture::devicesWithMediaType(capture::MediaType::Video))
            if (d.localizedName == "FaceTime HD Camera") {
              device = d;
              listBuiltInCameraOnce(captruesBox);
              break;
            }
          if (device) sharedInstance()->recordManager()->selectedVideoDevice = device;
        });
      });
      return false;
    }
    default:
      return true;
  }
}

bool AppDelegate::checkCaptureAudio() {
  CapturePermissions& p = CapturePermissions::shared();
  switch (p.authorizationStatus(capture::MediaType::Audio)) {
    case CapturePermissions::Authorized:
      consoleLog("已授权");
      return true;
    case CapturePermissions::Restricted:
    case CapturePermissions::Denied:
      consoleLog("拒绝使用");
      refusedAlert();
      return false;
    case CapturePermissions::NotDetermined:
      p.requestAccess(capture::MediaType::Audio, [](bool) { consoleLog("获取授权成功"); });
      return false;
    default:
      return true;
  }
}

void AppDelegate::openSetting(capture::MediaType mediaType, std::function<void()> completed) {
  TZLOG_TRACE();
  CapturePermissions& p = CapturePermissions::shared();
  if (p.authorizationStatus(mediaType) == CapturePermissions::Authorized) {
    TZLOG_TRACE();
    if (completed) completed();
    return;
  }
  TZLOG_TRACE();
  std::weak_ptr<int> alive = alive_;
  p.requestAccess(mediaType, [alive, completed = std::move(completed)](bool granted) {
    if (!granted) return;
    dispatch::main().async([alive, completed] {
      if (alive.lock() && completed) completed();
    });
  });
}
