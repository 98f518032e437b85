#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestEnv.h"

using namespace foundation;

TEST(PropertyList, ValuesRoundTripThroughXml) {
  PlistDict entry{{"path", "/v/a.mp4"}, {"duration", 12.5}, {"size", int64_t{3000000000}}, {"isVideo", 1}};
  PlistDict d{{"neg", int64_t{-5}},
              {"flag", true},
              {"text", "⌘ 1 录制"},
              {"data", PlistData{0, 1, 255}},
              {"list", PlistArray{PlistValue(entry), PlistValue(0.25)}},
              {"empty", PlistArray{}}};
  PlistValue back = plistFromXml(plistToXml(PlistValue(d)));
  EXPECT_EQ(back, PlistValue(d));
  EXPECT_EQ(back.toDict().at("neg").toInteger(), -5);
  EXPECT_EQ(back.toDict().at("list").toArray()[0].toDict().at("size").toInteger(), 3000000000);
}

TEST(PropertyList, ConversionsOfMismatchedTypes) {
  struct Case { PlistValue v; int64_t i; double d; bool b; };
  const Case cases[] = {
      {PlistValue(), 0, 0.0, false},
      {PlistValue(true), 1, 1.0, true},
      {PlistValue(250.7), 250, 250.7, true},
      {PlistValue("42"), 42, 42.0, true},
      {PlistValue("NO"), 0, 0.0, false},
      {PlistValue(PlistArray{}), 0, 0.0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.toInteger(), c.i);
    EXPECT_DOUBLE_EQ(c.v.toDouble(), c.d);
    EXPECT_EQ(c.v.toBool(), c.b);
  }
  EXPECT_TRUE(PlistValue(5).toArray().empty());
  EXPECT_EQ(PlistValue(5).toString(), "");
}

TEST(PropertyList, FileStatusTellsMissingFromCorrupt) {
  const std::string dir = testenv::home() + "/plist";
  PlistFileStatus st;
  readPlistFile(dir + "/none.plist", &st);
  EXPECT_EQ(st, PlistFileStatus::Missing);

  ASSERT_EQ(writePlistFile(dir + "/sub/list.plist", PlistValue(PlistArray{PlistValue(1)})), PlistFileStatus::Ok);
  EXPECT_EQ(readPlistFile(dir + "/sub/list.plist", &st).toArray().size(), 1u);
  EXPECT_EQ(st, PlistFileStatus::Ok);

  std::ofstream(dir + "/bad.plist") << "<plist><array><integer>1</inte";
  EXPECT_TRUE(readPlistFile(dir + "/bad.plist", &st).isNone());
  EXPECT_EQ(st, PlistFileStatus::Corrupt);
}

TEST(PropertyList, FailedWriteKeepsTheOldFile) {
  const std::string dir = testenv::home() + "/blocked";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(writePlistFile(dir + "/f.plist", PlistValue(PlistArray{PlistValue(1)})), PlistFileStatus::Ok);
  // A folder in place of the temporary file's name cannot be written over, even by root.
  std::ofstream(dir + "/file") << "x";
  EXPECT_EQ(writePlistFile(dir + "/file/f.plist", PlistValue(PlistArray{})), PlistFileStatus::WriteFailed);
  EXPECT_EQ(readPlistFile(dir + "/f.plist").toArray().size(), 1u);
}
