// The recorder's view of the platform and of the shared state: screens, windows, access checks, and the
// settings each screen frame is composited with.
#include "engine/FrameCompositor.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"

namespace ws = windowserver;

namespace {

std::vector<ScreenDescription> recorderScreens() {
  std::vector<ScreenDescription> out;
  for (const auto& s : ws::screens()) {
    ScreenDescription d;
    d.displayID = s.displayID;
    d.frame = ws::screenRectFromWindowServerRect(ws::windowServerRectFromRootRect(s.frame));
    out.push_back(d);
  }
  return out;
}

}  // namespace

void AppDelegate::installRecorderEnvironment(QVRecordManager* recorder) {
  QVRecordManager::Environment& env = recorder->env;
  env.now = [] { return getElapsedClock(); };
  env.screens = recorderScreens;
  env.onScreenWindowNumbers = [] {
    std::vector<int64_t> out;
    for (uint32_t n : ws::onScreenWindowNumbers()) out.push_back(n);
    return out;
  };
  env.windowDescription = [](int64_t number) {
    auto info = ws::windowInfo(static_cast<uint32_t>(number));
    return info ? ws::toDictionary(*info) : foundation::PlistDict{};
  };
  env.onScreenWindowList = [] {
    std::vector<foundation::PlistDict> out;
    for (const auto& w : ws::onScreenWindows()) out.push_back(ws::toDictionary(w));
    return out;
  };
  // Access checks, the record control's stop and alerts, the sound-source pop-ups.
  installRecordControlHooks(recorder);
  env.refreshStateMenuItem = [this] { refreshStateMenuItem(); };
  env.showCameraPicture = [this](const QImage& picture, bool inMainWindow) { showCameraPicture(picture, inMainWindow); };
  env.levelContext = [this] { return levelContext(); };
  env.applyLevelUpdate = [this](const metering::LevelUpdate& u) { applyLevelUpdate(u); };
  env.frameSettings = [this](compositor::FrameInputs& in) {
    in.isMouseHight = isMouseHight;
    in.isMouseClickEffect = isMouseClickEffect;
    in.isShowMouse = isShowMouse;
    in.watermarkType = static_cast<unsigned>(watermarkType.load());
    in.isTimeTextWatermark = isTimeTextWatermark;
    in.timeFramStyles = *timeFramStyles.ref();
    in.timeFramStyleIndex = timeFramStyleIndex;
    in.watermarkAlpha = watermarkAlpha;
    in.watermarkImage = *watermarkImage.ref();
    in.textWatermarkFont = *textWatermarkFont.ref();
    in.textWatermarkColor = *textWatermarkColor.ref();
    if (in.watermarkType != compositor::kWatermarkNone)
      in.placement = compositor::readWatermarkPlacement(foundation::UserDefaults::standard());
  };
}
