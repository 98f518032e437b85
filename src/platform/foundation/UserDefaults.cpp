#include "platform/foundation/UserDefaults.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace foundation {
namespace {

std::unique_ptr<UserDefaults>& standardStore() {
  static std::unique_ptr<UserDefaults> s;
  return s;
}
std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}

// The global domain's preferred languages, from the locale environment: zh_CN -> zh-Hans-CN, zh_TW -> zh-Hant-TW.
PlistArray systemPreferredLanguages() {
  std::string raw;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      raw = v;
      break;
    }
  }
  PlistArray out;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find(':', start);
    std::string item = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    item = item.substr(0, item.find_first_of(".@"));
    if (!item.empty() && item != "C" && item != "POSIX") {
      std::string lang = item.substr(0, item.find('_'));
      std::string region = item.find('_') == std::string::npos ? "" : item.substr(item.find('_') + 1);
      std::string tag = lang;
      if (lang == "zh") {
        bool traditional = region == "TW" || region == "HK" || region == "MO" || region == "Hant";
        tag = traditional ? "zh-Hant" : "zh-Hans";
        if (!region.empty() && region != "Hans" && region != "Hant") tag += "-" + region;
      } else if (!region.empty()) {
        tag += "-" + region;
      }
      out.emplace_back(tag);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (out.empty()) out.emplace_back("en");
  return out;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(standardMutex());
  auto& s = standardStore();
  if (!s) {
    std::string path = paths::configHome() + "/" + Bundle::main().bundleIdentifier() + "/defaults.plist";
    s = std::make_unique<UserDefaults>(path);
  }
  return *s;
}

void UserDefaults::resetStandard() {
  std::lock_guard<std::mutex> lock(standardMutex());
  standardStore().reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

void UserDefaults::load() {
  PlistFileStatus status;
  PlistValue v = readPlistFile(path_, &status);
  values_.clear();
  if (status == PlistFileStatus::Ok && v.type() == PlistValue::Type::Dict) {
    values_ = v.toDict();
    return;
  }
  if (status == PlistFileStatus::Missing) return;
  // Keep the user's file: move it aside and start on an empty store.
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&now));
  std::string aside = path_ + ".corrupt-" + stamp;
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  consoleLog("settings store %s is %s; moved aside to %s, starting with empty settings", path_.c_str(),
             status == PlistFileStatus::Unreadable ? "unreadable" : "corrupt",
             ec ? "(could not move it)" : aside.c_str());
}

void UserDefaults::reload() {
  std::lock_guard<std::mutex> lock(mutex_);
  load();
}

PlistValue UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  if (key == "AppleLanguages") return PlistValue(systemPreferredLanguages());
  return {};
}

bool UserDefaults::hasKey(const std::string& key) const { return !objectForKey(key).isNone(); }
int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).toInteger(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).toDouble(); }
float UserDefaults::floatForKey(const std::string& key) const {
  return static_cast<float>(objectForKey(key).toDouble());
}
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).toBool(); }
std::string UserDefaults::stringForKey(const std::string& key) const { return objectForKey(key).toString(); }
PlistArray UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).toArray(); }
PlistDict UserDefaults::dictionaryForKey(const std::string& key) const { return objectForKey(key).toDict(); }
PlistData UserDefaults::dataForKey(const std::string& key) const { return objectForKey(key).toData(); }

void UserDefaults::setObject(const PlistValue& value, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (value.isNone())
    values_.erase(key);
  else
    values_[key] = value;
  writeLocked();
}

void UserDefaults::setInteger(int64_t value, const std::string& key) { setObject(PlistValue(value), key); }
void UserDefaults::setDouble(double value, const std::string& key) { setObject(PlistValue(value), key); }
void UserDefaults::setFloat(float value, const std::string& key) {
  setObject(PlistValue(static_cast<double>(value)), key);
}
void UserDefaults::setBool(bool value, const std::string& key) { setObject(PlistValue(value), key); }
void UserDefaults::setString(const std::string& value, const std::string& key) {
  setObject(PlistValue(value), key);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (values_.erase(key)) writeLocked();
}

bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLocked();
}

bool UserDefaults::writeLocked() {
  static bool lastFailed = false;
  bool ok = writePlistFile(path_, PlistValue(values_)) == PlistFileStatus::Ok;
  if (!ok && !lastFailed) consoleLog("settings store %s could not be written", path_.c_str());
  lastFailed = !ok;
  return ok;
}

}  // namespace foundation
