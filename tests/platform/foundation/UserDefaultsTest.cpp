#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Log.h"
#include "support/TestEnv.h"

using namespace foundation;
namespace fs = std::filesystem;

namespace {
std::string freshPath(const std::string& name) {
  std::string dir = testenv::home() + "/defaults-" + name;
  fs::remove_all(dir);
  return dir + "/defaults.plist";
}
}  // namespace

TEST(UserDefaults, MissingKeysReadZeroAndWritesPersist) {
  const std::string path = freshPath("rw");
  {
    UserDefaults d(path);
    EXPECT_EQ(d.integerForKey("FpsItemIndex"), 0);
    EXPECT_FALSE(d.boolForKey("IsShowMouse"));
    EXPECT_EQ(d.stringForKey("Watermark_fontName"), "");
    EXPECT_TRUE(d.arrayForKey("Watermark_color").empty());
    EXPECT_FALSE(d.hasKey("IsFirstRun"));
    d.setInteger(3, "FpsItemIndex");
    d.setBool(true, "IsShowMouse");
    d.setObject(PlistValue(PlistArray{PlistValue(1.0), PlistValue(0.0), PlistValue(0.0)}), "Watermark_color");
    d.setString("⌘ 1", "EventStartOrStopChar");
    d.setInteger(7, "Gone");
    d.removeObjectForKey("Gone");
  }
  UserDefaults again(path);
  EXPECT_EQ(again.integerForKey("FpsItemIndex"), 3);
  EXPECT_TRUE(again.boolForKey("IsShowMouse"));
  EXPECT_EQ(again.arrayForKey("Watermark_color").size(), 3u);
  EXPECT_EQ(again.stringForKey("EventStartOrStopChar"), "⌘ 1");
  EXPECT_FALSE(again.hasKey("Gone"));
  // No temporary files are left beside the store.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(UserDefaults, CorruptStoreIsMovedAsideAndLogged) {
  const std::string path = freshPath("corrupt");
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "<?xml version=\"1.0\"?><plist><dict><key>IsFirstRun</key><integ";
  std::vector<std::string> lines;
  setLogObserver([&](const std::string& l) { lines.push_back(l); });
  UserDefaults d(path);
  setLogObserver(nullptr);
  EXPECT_FALSE(d.hasKey("IsFirstRun"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("moved aside"), std::string::npos);
  bool aside = false;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    aside |= e.path().filename().string().rfind("defaults.plist.corrupt-", 0) == 0;
  EXPECT_TRUE(aside);
  d.setInteger(1, "IsFirstRun");
  EXPECT_EQ(UserDefaults(path).integerForKey("IsFirstRun"), 1);
}

TEST(UserDefaults, NonDictionaryStoreCountsAsCorrupt) {
  const std::string path = freshPath("array");
  ASSERT_EQ(writePlistFile(path, PlistValue(PlistArray{PlistValue(1)})), PlistFileStatus::Ok);
  UserDefaults d(path);
  EXPECT_FALSE(fs::exists(path));
}

TEST(UserDefaults, PreferredLanguagesComeFromTheLocaleUntilStored) {
  const std::string path = freshPath("lang");
  struct Case { const char* lang; const char* first; };
  const Case cases[] = {{"zh_CN.UTF-8", "zh-Hans-CN"}, {"zh_TW.UTF-8", "zh-Hant-TW"}, {"zh_HK", "zh-Hant-HK"},
                        {"en_GB.UTF-8", "en-GB"}, {"C", "en"}};
  UserDefaults d(path);
  for (const auto& c : cases) {
    ::setenv("LANGUAGE", c.lang, 1);
    EXPECT_EQ(d.arrayForKey("AppleLanguages").at(0).toString(), c.first) << c.lang;
  }
  ::unsetenv("LANGUAGE");
  d.setObject(PlistValue(PlistArray{PlistValue("zh-Hans")}), "AppleLanguages");
  EXPECT_EQ(d.arrayForKey("AppleLanguages").at(0).toString(), "zh-Hans");
}

TEST(UserDefaults, StandardStoreLivesInTheConfigFolder) {
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().path(),
            testenv::home() + "/.config/io.screentake.Screentake/defaults.plist");
}
