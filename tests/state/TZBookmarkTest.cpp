#include "state/TZBookmark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/UserDefaults.h"
#include "support/TestEnv.h"

using foundation::UserDefaults;

TEST(TZBookmark, KeysAreStableDecimalHashes) {
  const std::string key = TZBookmark::keyForPath("/home/u/logo.png");
  ASSERT_EQ(key.rfind("Access:", 0), 0u);
  EXPECT_EQ(key.find_first_not_of("0123456789", 7), std::string::npos);
  EXPECT_EQ(key, TZBookmark::keyForPath("/home/u/logo.png"));
  EXPECT_NE(key, TZBookmark::keyForPath("/home/u/logo.png/"));
  // The hash is fixed: a store written by an earlier run must still be found.
  EXPECT_EQ(TZBookmark::stableHash(""), 14695981039346656037ull);
  EXPECT_EQ(TZBookmark::stableHash("a"), 12638187200555641996ull);
}

TEST(TZBookmark, SaveStartRemove) {
  UserDefaults::resetStandard();
  auto& b = TZBookmark::defaultShareBookmark();
  const std::string a = testenv::home() + "/a.png", c = testenv::home() + "/c.png";
  std::ofstream(a) << "png";
  std::ofstream(c) << "png";

  EXPECT_FALSE(b.BookmarkStartAccessingSecurityScopedResourceWithFilePath(a));
  EXPECT_FALSE(UserDefaults::standard().hasKey(TZBookmark::keyForPath(a)));
  EXPECT_FALSE(b.saveOpenFileToBookmarkWithFilePath(testenv::home() + "/missing.png"));

  EXPECT_TRUE(b.saveOpenFileToBookmarkWithFilePath(a));
  EXPECT_TRUE(b.saveOpenFileToBookmarkWithFilePath(a));
  EXPECT_TRUE(b.saveOpenFileToBookmarkWithFilePath(c));
  // Found again after a restart of the store.
  UserDefaults::resetStandard();
  EXPECT_TRUE(b.BookmarkStartAccessingSecurityScopedResourceWithFilePath(a));
  EXPECT_TRUE(b.BookmarkStartAccessingSecurityScopedResourceWithFilePath(c));

  std::filesystem::remove(c);
  EXPECT_FALSE(b.BookmarkStartAccessingSecurityScopedResourceWithFilePath(c));

  EXPECT_TRUE(b.removeFileBookmarkInfoWithFilePath(a));
  EXPECT_FALSE(b.removeFileBookmarkInfoWithFilePath(a));
  EXPECT_TRUE(UserDefaults::standard().hasKey(TZBookmark::keyForPath(c)));
}
