#include "state/LanguageManager.h"

#include <algorithm>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace LanguageManager {
namespace {

using foundation::Bundle;
using foundation::UserDefaults;

long storedLanguageClamped() {
  return std::clamp<long>(static_cast<long>(UserDefaults::standard().integerForKey("AppLanguage")), 0, 8);
}

std::shared_ptr<Bundle> languageBundle(long index) {
  std::string path = Bundle::main().pathForResource(folderForLanguage(index), "lproj");
  if (path.empty()) return nullptr;
  auto b = std::make_shared<Bundle>(path);
  return b->valid() ? b : nullptr;
}

}  // namespace

const char* folderForLanguage(long index) {
  if (index == 1) return "zh-Hans";
  if (index == 2) return "zh-Hant";
  return "en";
}

int getSystemLanguage() {
  const foundation::PlistArray langs = UserDefaults::standard().arrayForKey("AppleLanguages");
  if (langs.empty()) return 0;
  const std::string first = langs.front().toString();
  if (first.find("zh-Hans") != std::string::npos) return 1;
  if (first.find("zh-Hant") != std::string::npos) return 2;
  return 0;
}

std::string localizedStringForKey(const std::string& key, const std::string& value) {
  long index = storedLanguageClamped();
  if (!UserDefaults::standard().boolForKey("isLanguageChanged")) index = getSystemLanguage();
  if (auto bundle = languageBundle(index)) return bundle->localizedStringForKey(key, value, "Localizable");
  return Bundle::main().localizedStringForKey(key, "", "Localizable");
}

std::string localizedStringForKey(const std::string& key) { return localizedStringForKey(key, ""); }

bool isEnglishLanguage() {
  return std::min<long>(static_cast<long>(UserDefaults::standard().integerForKey("AppLanguage")), 8) < 1;
}

void setLanguage() {
  UserDefaults::standard().setBool(true, "isLanguageChanged");
  Bundle::main().attachLanguageBundle(languageBundle(storedLanguageClamped()));
}

std::string getCurrentBundleIdentifier() { return Bundle::main().bundleIdentifier(); }

}  // namespace LanguageManager
