#include "state/AppDelegate.h"

#include "kit/QVButton.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/View.h"

#include <mutex>

#include "engine/FrameCompositor.h"
#include "engine/QVRecordManager.h"
#include "engine/SonyxDevice.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "state/DialogControllers.h"
#include "state/LanguageManager.h"

using foundation::PlistArray;
using foundation::PlistValue;
using foundation::UserDefaults;

namespace {

AppDelegate*& sharedStore() {
  static AppDelegate* shared = nullptr;
  return shared;
}
std::once_flag& sharedOnce() {
  static auto* flag = new std::once_flag;
  return *flag;
}

// The values written on the first run, in the order they are written.
void writeFirstRunValues(UserDefaults& d, const std::string& appName) {
  d.setInteger(1, "IsFirstRun");
  d.setInteger(18, "EventStartOrStop");
  d.setInteger(19, "EventResumeOrPause");
  d.setInteger(20, "EventOnOrOffCaptrue");
  d.setInteger(21, "EventScreenshot");
  d.setInteger(23, "EventShowDrawTool");
  d.setString("⌘ 1", "EventStartOrStopChar");
  d.setString("⌘ 2", "EventResumeOrPauseChar");
  d.setString("⌘ 3", "EventOnOrOffCaptrueChar");
  d.setString("⌘ 4", "EventScreenshotChar");
  d.setString("⌘ 5", "EventShowDrawToolChar");
  d.setObject(PlistValue(PlistArray{PlistValue(1), PlistValue(0), PlistValue(0)}), "Watermark_color");
  d.setInteger(1, "Watermark_alpha");
  d.setInteger(0, "Watermark_shadow");
  d.setInteger(1, "Watermark_scale");
  d.setInteger(0, "Watermark_isShow");
  d.setString(appName, "Watermark_textString");
  d.setInteger(0, "TimeFramStyleIndex");
  d.setBool(true, "IsShowMouse");
  d.setBool(true, "IsMouseClickEffect");
  d.setBool(false, "IsMouseHighlight");
  d.setBool(true, "IsShowReverseTime");
  d.setInteger(1, "FramItemIndex");
  d.setInteger(3, "FpsItemIndex");
  d.setInteger(1, "VideoTypeIndex");
  d.setInteger(0, "AudioTypeIndex");
  d.setInteger(0, "RecordAudioType");
  d.setInteger(2, "Watermark_Type");
  d.setBool(true, "IsCaptrueMirrored");
  d.setInteger(2, "Linewidth");
}

// A stored index outside its table falls back to the first-run value.
long indexInRange(int64_t stored, size_t size, long firstRun) {
  return stored >= 0 && static_cast<uint64_t>(stored) < size ? static_cast<long>(stored) : firstRun;
}

}  // namespace

bool AppDelegate::hasMicrophone(const std::vector<SonyxDevice>& inputDevices) {
  for (const auto& d : inputDevices)
    if (QVRecordManager::isFirstPassMicrophone(d.name)) return true;
  for (const auto& d : inputDevices)
    if (d.UID == "BlackHole2ch_UID" || QVRecordManager::isMicrophoneLike(d)) return true;
  return false;
}

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() {
  // The monitors run this object's handler: they go with it (the application's instance lives to the end).
  if (eventGlobalMonitor) ui::Event::removeMonitor(eventGlobalMonitor);
  if (eventLocalMonitor) ui::Event::removeMonitor(eventLocalMonitor);
}

AppDelegate* AppDelegate::sharedInstance() {
  std::call_once(sharedOnce(), [] { sharedStore() = makeSharedInstance(); });
  return sharedStore();
}

void AppDelegate::resetSharedInstanceForTesting() {
  delete sharedStore();
  sharedStore() = nullptr;
  new (&sharedOnce()) std::once_flag;
}

AppDelegate* AppDelegate::makeSharedInstance() {
  UserDefaults& d = UserDefaults::standard();
  const std::string appName = LanguageManager::localizedStringForKey("Meun_App");
  d.setString(appName, "Watermark_textString");
  if (!d.boolForKey("IsFirstRun")) writeFirstRunValues(d, appName);
  if (!d.hasKey("EventShowDrawToolChar")) {
    d.setString("⌘ 5", "EventShowDrawToolChar");
    d.setInteger(23, "EventShowDrawTool");
  }
  auto* shared = new AppDelegate;
  sharedStore() = shared;
  shared->loadSettings();
  return shared;
}

void AppDelegate::loadSettings() {
  UserDefaults& d = UserDefaults::standard();

  // Auto-stop: the stored duration comes back as whole seconds, 600 when none is stored.
  int64_t stopTime = static_cast<int64_t>(d.doubleForKey("AutoStop_Time"));
  recordEndTimeDuration = static_cast<double>(stopTime == 0 ? 600 : stopTime);
  int64_t stopSize = static_cast<int64_t>(d.doubleForKey("AutoStop_FileSize"));
  recordEndFileSize = static_cast<double>(stopSize == 0 ? 100 : stopSize);
  isRecordEndSizeType = d.boolForKey("AutoStop_Type");
  everyTime = d.boolForKey("AutoStop_EveryTime");
  finshpopIndex = static_cast<long>(d.integerForKey("AutoStop_FinshIndex"));
  autoStop_withTime = everyTime.load();
  if (finshpopIndex == 0) finshpopIndex = 1;

  // Built first: the recorder and the path helpers index them.
  audioExtensions = {".mp3", ".wav", ".m4a"};
  videoTypes = {".mov", ".mp4", ".m4v", ".flv", ".avi"};
  fpsTitles = {"20 fps", "23.976 fps", "24 fps", "25 fps", "29.97 fps", "30 fps"};

  QVRecordManager* recorder = recordManager();
  recorder->recordVideoType = 0;
  recorder->recordAudioType = static_cast<unsigned long>(d.integerForKey("RecordAudioType"));
  if (recorder->recordAudioType > 3) recorder->recordAudioType = 0;
  if (recorder->recordAudioType == 1 && !hasMicrophone(SonyxDevice::inputDevices())) recorder->recordAudioType = 0;

  framItemIndex = indexInRange(d.integerForKey("FramItemIndex"), 3, 1);
  fpsItemIndex = indexInRange(d.integerForKey("FpsItemIndex"), fpsTitles.size(), 3);
  videoTypeBoxIndex = indexInRange(d.integerForKey("VideoTypeIndex"), videoTypes.size(), 1);
  isMouseHight = d.boolForKey("IsMouseHighlight");
  isShowMouse = d.boolForKey("IsShowMouse");
  isMouseClickEffect = d.boolForKey("IsMouseClickEffect");
  isShowReverseTime = d.boolForKey("IsShowReverseTime");

  // The text watermark's font and colour; a font this machine lacks keeps the system font of size 20.
  if (d.hasKey("Watermark_fontName"))
    textWatermarkFont = compositor::watermarkFont(d.stringForKey("Watermark_fontName"),
                                                  static_cast<double>(static_cast<int64_t>(d.doubleForKey("Watermark_pointSize"))));
  else
    textWatermarkFont = compositor::watermarkFont("", 20);
  const PlistArray color = d.arrayForKey("Watermark_color");
  auto component = [&](size_t i) { return i < color.size() ? color[i].toDouble() : 0.0; };
  textWatermarkColor = QColor::fromRgbF(static_cast<float>(component(0)), static_cast<float>(component(1)),
                                        static_cast<float>(component(2)), 1.0f);

  timeFramStyleIndex = static_cast<long>(d.integerForKey("TimeFramStyleIndex"));
  watermarkAlpha = d.floatForKey("Watermark_alpha");
  isWatermarkShadow = d.boolForKey("Watermark_isShow");
  watermarkTextString = d.stringForKey("Watermark_textString");
  watermarkType = static_cast<unsigned long>(d.integerForKey("Watermark_Type"));
  if (watermarkType > 2) watermarkType = 2;

  endTimeType = 0;
  isResetEventMonitor = false;

  audioExtensionIndex = indexInRange(d.integerForKey("AudioTypeIndex"), audioExtensions.size(), 0);
  isCaptrueMirror = d.boolForKey("IsCaptrueMirrored");

  rebuildTimeFramStyles();
}

void AppDelegate::rebuildTimeFramStyles() {
  const bool english = LanguageManager::isEnglishLanguage();
  std::vector<std::string> styles{"yyyy/MM/dd HH/mm/ss"};
  if (!english) styles.emplace_back("yyyy年MM月dd日 HH时mm分ss秒");
  styles.emplace_back("yyyy-MM-dd HH:mm:ss");
  styles.emplace_back("yyyy-MM-dd HH:mm");
  if (!english) styles.emplace_back("yyyy年MM月dd日 HH时mm分");
  timeFramStyles = std::move(styles);
}

std::vector<std::string> AppDelegate::frameTitles() const {
  return {LanguageManager::localizedStringForKey("Main_Fram_Original_Quality"),
          LanguageManager::localizedStringForKey("Main_Fram_HD_Quality"),
          LanguageManager::localizedStringForKey("Main_Fram_SD_Quality")};
}

QVRecordManager* AppDelegate::recordManager() {
  if (!recordManager_) {
    recordManager_ = std::make_unique<QVRecordManager>();
    recordManager_->delegate = this;
    installRecorderEnvironment(recordManager_.get());
    // The device watch compares the device counts with these snapshots; left empty, its first tick would take
    // every device for a new one, rebuild the aggregates and reopen the sound input. The main window's
    // construction takes them again.
    inputDevices = SonyxDevice::inputDevices();
    outputDevices = SonyxDevice::outputDevices();
  }
  return recordManager_.get();
}
