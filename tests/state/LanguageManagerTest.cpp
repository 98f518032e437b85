#include "state/LanguageManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnv.h"

using foundation::Bundle;
using foundation::PlistArray;
using foundation::PlistValue;
using foundation::UserDefaults;

namespace {

// Three small language folders whose texts name their language.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testenv::home() + "/strings";
    for (const char* lang : {"en", "zh-Hans", "zh-Hant"}) {
      std::filesystem::create_directories(root_ + "/" + lang + ".lproj");
      std::ofstream(root_ + "/" + lang + ".lproj/Localizable.strings")
          << "\"OK\" = \"ok-" << lang << "\";\n\"Meun_App\" = \"Screentake\";\n";
    }
    Bundle::setStringsRootForTesting(root_);
    Bundle::main().attachLanguageBundle(nullptr);
    UserDefaults::resetStandard();
  }
  void TearDown() override {
    Bundle::setStringsRootForTesting(":/strings");
    Bundle::main().attachLanguageBundle(nullptr);
    std::filesystem::remove_all(testenv::home() + "/.config");
    UserDefaults::resetStandard();
  }
  void systemLanguage(const char* tag) {
    UserDefaults::standard().setObject(PlistValue(PlistArray{PlistValue(tag)}), "AppleLanguages");
  }
  std::string root_;
};

}  // namespace

TEST_F(LanguageTest, LookupFollowsSystemLanguageUntilAChoiceIsStored) {
  struct Case {
    const char* system;
    int64_t stored;  // -1: none
    bool changed;
    const char* text;
    bool english;
  };
  const Case cases[] = {
      {"zh-Hant-HK", -1, false, "ok-zh-Hant", true},
      {"en-GB", -1, false, "ok-en", true},
      {"zh-Hans-CN", -1, false, "ok-zh-Hans", true},
      {"en-US", 1, true, "ok-zh-Hans", false},
      {"zh-Hans", 0, true, "ok-en", true},
      {"zh-Hans", 7, true, "ok-en", false},
      {"zh-Hans", 2, false, "ok-zh-Hans", false},  // stored but never chosen: the system language rules
  };
  for (const auto& c : cases) {
    UserDefaults& d = UserDefaults::standard();
    systemLanguage(c.system);
    if (c.stored < 0) d.removeObjectForKey("AppLanguage"); else d.setInteger(c.stored, "AppLanguage");
    d.setBool(c.changed, "isLanguageChanged");
    EXPECT_EQ(LanguageManager::localizedStringForKey("OK"), c.text) << c.system << " " << c.stored;
    EXPECT_EQ(LanguageManager::isEnglishLanguage(), c.english) << c.system << " " << c.stored;
  }
}

TEST_F(LanguageTest, MissingKeysAndFolders) {
  EXPECT_EQ(LanguageManager::localizedStringForKey("No_Such_Key"), "No_Such_Key");
  EXPECT_EQ(LanguageManager::localizedStringForKey("No_Such_Key", "fallback"), "fallback");
  UserDefaults::standard().setObject(PlistValue(PlistArray{}), "AppleLanguages");
  EXPECT_EQ(LanguageManager::getSystemLanguage(), 0);
  std::filesystem::remove_all(root_ + "/en.lproj");
  // Without the folder the main bundle's own table answers; here that is missing too, so the key shows.
  EXPECT_EQ(LanguageManager::localizedStringForKey("OK"), "OK");
}

TEST_F(LanguageTest, SwitchRedirectsMainBundleLookupsAtOnce) {
  systemLanguage("en-US");
  EXPECT_EQ(Bundle::main().localizedStringForKey("OK", ""), "ok-en");
  UserDefaults::standard().setInteger(1, "AppLanguage");
  LanguageManager::setLanguage();
  EXPECT_TRUE(UserDefaults::standard().boolForKey("isLanguageChanged"));
  EXPECT_EQ(Bundle::main().localizedStringForKey("OK", ""), "ok-zh-Hans");
  EXPECT_EQ(LanguageManager::localizedStringForKey("OK"), "ok-zh-Hans");
  EXPECT_EQ(LanguageManager::getCurrentBundleIdentifier(), "io.screentake.Screentake");
}
