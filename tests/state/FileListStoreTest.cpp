// The recordings list kept in memory between writes: used while the file is the one written, read again once
// anyone else changed or replaced it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"
#include "state/FileListStore.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistValue;

namespace {

FileListEntry entry(const std::string& name) {
  FileListEntry e;
  e.name = name;
  e.path = "/v/" + name;
  e.duration = 2.5;
  e.size = 1000;
  return e;
}

std::vector<std::string> names(const std::string& path) {
  std::vector<std::string> out;
  const PlistValue list = foundation::readPlistFile(path);
  for (const PlistValue& v : list.toArray()) out.push_back(v.toDict().at("name").toString());
  return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(FileListStore, AnOutsideChangeOfTheFileIsReadBeforeTheNextEntry) {
  const std::string path = testenv::home() + "/lists/filelist.plist";
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(FileListStore::addEntry(entry("a.mp4"), path));
  ASSERT_TRUE(FileListStore::addEntry(entry("b.mp4"), path));
  EXPECT_EQ(names(path), (Names{"b.mp4", "a.mp4"}));
  EXPECT_EQ(FileListStore::readList(path).size(), 2u);

  // Replaced by another file (a new inode), as an editor or a second writer does.
  const PlistValue other(PlistArray{PlistValue(entry("x.png").toDictionary())});
  ASSERT_EQ(foundation::writePlistFile(path, other), foundation::PlistFileStatus::Ok);
  ASSERT_TRUE(FileListStore::addEntry(entry("c.mp4"), path));
  EXPECT_EQ(names(path), (Names{"c.mp4", "x.png"}));

  // Rewritten in place, longer.
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << foundation::plistToXml(PlistValue(PlistArray{PlistValue(entry("y-longer-name.png").toDictionary()),
                                                       PlistValue(entry("z.png").toDictionary())}));
  }
  ASSERT_TRUE(FileListStore::addEntry(entry("d.mp4"), path));
  EXPECT_EQ(names(path), (Names{"d.mp4", "y-longer-name.png", "z.png"}));

  // Removed: a new list begins.
  fs::remove(path);
  EXPECT_TRUE(FileListStore::readList(path).empty());
  ASSERT_TRUE(FileListStore::addEntry(entry("e.mp4"), path));
  EXPECT_EQ(names(path), (Names{"e.mp4"}));

  // writeList replaces the whole list; the next entry goes on top of it.
  ASSERT_TRUE(FileListStore::writeList(path, PlistArray{PlistValue(entry("w.mp4").toDictionary())}));
  ASSERT_TRUE(FileListStore::addEntry(entry("f.mp4"), path));
  EXPECT_EQ(names(path), (Names{"f.mp4", "w.mp4"}));
}

TEST(FileListStore, ALongListIsWrittenInTheBackgroundAndReadFromMemoryMeanwhile) {
  const std::string path = testenv::home() + "/long/filelist.plist";
  fs::create_directories(fs::path(path).parent_path());
  PlistArray list;
  for (int i = 0; i < 12000; ++i) list.push_back(PlistValue(entry("old" + std::to_string(i) + ".mp4").toDictionary()));
  ASSERT_TRUE(FileListStore::writeList(path, list));

  ASSERT_TRUE(FileListStore::addEntry(entry("a.mp4"), path));
  ASSERT_TRUE(FileListStore::addEntry(entry("b.mp4"), path));
  const PlistArray shown = FileListStore::readList(path);
  ASSERT_EQ(shown.size(), 12002u) << "the window sees both entries whether or not they are on disk yet";
  EXPECT_EQ(shown[0].toDict().at("name").toString(), "b.mp4");
  EXPECT_EQ(shown[1].toDict().at("name").toString(), "a.mp4");

  FileListStore::flush();
  const Names onDisk = names(path);
  ASSERT_EQ(onDisk.size(), 12002u);
  EXPECT_EQ((Names{onDisk[0], onDisk[1], onDisk[2], onDisk.back()}),
            (Names{"b.mp4", "a.mp4", "old0.mp4", "old11999.mp4"}));

  // A whole-list write waits for the background one and then replaces the list.
  ASSERT_TRUE(FileListStore::addEntry(entry("c.mp4"), path));
  ASSERT_TRUE(FileListStore::writeList(path, PlistArray{PlistValue(entry("w.mp4").toDictionary())}));
  EXPECT_EQ(names(path), Names{"w.mp4"});
  EXPECT_EQ(FileListStore::readList(path).size(), 1u);
}
