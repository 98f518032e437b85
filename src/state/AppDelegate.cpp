#include "state/AppDelegate.h"

#include "kit/QVButton.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/View.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FrameCompositor.h"
#include "engine/QVRecordManager.h"
#include "engine/SonyxDevice.h"
#include "platform/foundation/Log.h"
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

// The values written on the first run, in the order they are written ("Watermark_textString" takes the
// application's name).
const std::vector<std::pair<const char*, PlistValue>>& firstRunValues() {
  static const auto* values = new std::vector<std::pair<const char*, PlistValue>>{
      {"IsFirstRun", 1}, {"EventStartOrStop", 18}, {"EventResumeOrPause", 19}, {"EventOnOrOffCaptrue", 20},
      {"EventScreenshot", 21}, {"EventShowDrawTool", 23}, {"EventStartOrStopChar", "⌘ 1"},
      {"EventResumeOrPauseChar", "⌘ 2"}, {"EventOnOrOffCaptrueChar", "⌘ 3"}, {"EventScreenshotChar", "⌘ 4"},
      {"EventShowDrawToolChar", "⌘ 5"},
      {"Watermark_color", PlistValue(PlistArray{PlistValue(1), PlistValue(0), PlistValue(0)})},
      {"Watermark_alpha", 1}, {"Watermark_shadow", 0}, {"Watermark_scale", 1}, {"Watermark_isShow", 0},
      {"Watermark_textString", ""}, {"TimeFramStyleIndex", 0}, {"IsShowMouse", true},
      {"IsMouseClickEffect", true}, {"IsMouseHighlight", false}, {"IsShowReverseTime", true},
      {"FramItemIndex", 1}, {"FpsItemIndex", 3}, {"VideoTypeIndex", 1}, {"AudioTypeIndex", 0},
      {"RecordAudioType", 0}, {"Watermark_Type", 2}, {"IsCaptrueMirrored", true}, {"Linewidth", 2}};
  return *values;
}

void writeFirstRunValues(UserDefaults& d, const std::string& appName) {
  for (const auto& [key, value] : firstRunValues())
    d.setObject(std::string_view(key) == "Watermark_textString" ? PlistValue(appName) : value, key);
}

// Keys read without a first-run value: missing, each reads as its reader's fallback.
const std::vector<std::pair<const char*, PlistValue::Type>>& otherTypedKeys() {
  using T = PlistValue::Type;
  static const auto* keys = new std::vector<std::pair<const char*, T>>{
      {"AutoStop_Time", T::Real}, {"AutoStop_FileSize", T::Real}, {"AutoStop_Type", T::Bool},
      {"AutoStop_EveryTime", T::Bool}, {"AutoStop_FinshIndex", T::Integer}, {"IsAutoStop", T::Bool},
      {"SplitTime", T::Integer}, {"SplitSize", T::Integer}, {"SplitType", T::Integer}, {"AppLanguage", T::Integer},
      {"isLanguageChanged", T::Bool}, {"Watermark_fontName", T::String}, {"Watermark_pointSize", T::Real},
      {"Watermark_imagePath", T::String}, {"Watermark_center_x", T::Real}, {"Watermark_center_y", T::Real}};
  return *keys;
}

const char* typeName(PlistValue::Type t) {
  switch (t) {
    case PlistValue::Type::Bool: return "a boolean";
    case PlistValue::Type::Integer: return "an integer";
    case PlistValue::Type::Real: return "a real";
    case PlistValue::Type::String: return "a string";
    case PlistValue::Type::Data: return "data";
    case PlistValue::Type::Date: return "a date";
    case PlistValue::Type::Array: return "an array";
    case PlistValue::Type::Dict: return "a dictionary";
    default: return "none";
  }
}

bool isNumberType(PlistValue::Type t) {
  return t == PlistValue::Type::Bool || t == PlistValue::Type::Integer || t == PlistValue::Type::Real;
}

// Whether a stored value reads as the type the key's readers expect: numbers and booleans read as each
// other, and a string that is a whole number (or YES/NO, true/false for a switch) reads as one.
bool readsAs(const PlistValue& stored, PlistValue::Type expected) {
  const PlistValue::Type t = stored.type();
  if (!isNumberType(expected)) return t == expected;
  if (isNumberType(t)) return true;
  if (t != PlistValue::Type::String) return false;
  const std::string s = stored.toString();
  if (expected == PlistValue::Type::Bool) {
    std::string lower;
    for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "yes" || lower == "no" || lower == "true" || lower == "false") return true;
  }
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && !std::isspace(static_cast<unsigned char>(s[0]));
}

// A value of the wrong type is logged once and its key's default put in its place: the first-run value, or
// no value where the key has none; a hot key whose code or text is wrong gets its default key back whole.
void replaceWrongTypedValues(UserDefaults& d, const std::string& appName) {
  std::map<std::string, PlistValue> defaults;
  std::vector<std::pair<std::string, PlistValue::Type>> expected;
  for (const auto& [key, value] : firstRunValues()) {
    defaults[key] = std::string_view(key) == "Watermark_textString" ? PlistValue(appName) : value;
    expected.emplace_back(key, value.type());
  }
  for (const auto& [key, type] : otherTypedKeys()) expected.emplace_back(key, type);
  for (const auto& [key, type] : expected) {
    const PlistValue stored = d.objectForKey(key);
    if (stored.isNone() || readsAs(stored, type)) continue;
    const std::string k = key;
    const bool hotKey = k.rfind("Event", 0) == 0;
    const std::string code = hotKey && k.size() > 4 && k.compare(k.size() - 4, 4, "Char") == 0
                                 ? k.substr(0, k.size() - 4)
                                 : k;
    auto it = defaults.find(k);
    if (hotKey) {
      foundation::consoleLog("settings value \"%s\" is %s, not %s; the hot key is set back to its default %s",
                             k.c_str(), typeName(stored.type()), typeName(type),
                             defaults[code + "Char"].toString().c_str());
      d.setObject(defaults[code], code);
      d.setObject(defaults[code + "Char"], code + "Char");
    } else if (it != defaults.end()) {
      foundation::consoleLog("settings value \"%s\" is %s, not %s; its default is used", k.c_str(),
                             typeName(stored.type()), typeName(type));
      d.setObject(it->second, k);
    } else {
      foundation::consoleLog("settings value \"%s\" is %s, not %s; its default is used", k.c_str(),
                             typeName(stored.type()), typeName(type));
      d.removeObjectForKey(k);
    }
  }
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
  replaceWrongTypedValues(d, appName);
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
