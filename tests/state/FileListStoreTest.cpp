// The recordings list kept in memory between writes: used while the file is the one written, read again once
// anyone else changed or replaced it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/Log.h"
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

// The first stop of a run, with a long list on disk: the entries wait on the writer's thread for the read, in
// the order given, each once. The list file here is a pipe that the test fills only once the entries are in,
// so an entry that waited for the read on the caller's thread would hang until the feeder gives up.
TEST(FileListStore, TheFirstEntriesOfARunWaitForNoReadOfTheFile) {
  const std::string path = testenv::home() + "/first/filelist.plist";
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  PlistArray old;
  for (int i = 0; i < 3000; ++i) old.push_back(PlistValue(entry("old" + std::to_string(i) + ".mp4").toDictionary()));
  const std::string xml = foundation::plistToXml(PlistValue(old));

  std::mutex m;
  std::condition_variable cv;
  bool entered = false, fedAtDeadline = false;
  std::thread feeder([&] {
    std::unique_lock lock(m);
    fedAtDeadline = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered; });
    lock.unlock();
    std::ofstream(path, std::ios::binary) << xml;
  });
  const bool added = FileListStore::addEntry(entry("a.mp4"), path) && FileListStore::addEntry(entry("b.mp4"), path) &&
                     FileListStore::addEntry(entry("c.mp4"), path);
  {
    std::lock_guard lock(m);
    entered = true;
  }
  cv.notify_one();
  feeder.join();
  EXPECT_TRUE(added);
  EXPECT_FALSE(fedAtDeadline) << "an entry waited for the list file to be read";

  const PlistArray shown = FileListStore::readList(path);
  ASSERT_EQ(shown.size(), 3003u);
  FileListStore::flush();
  const Names onDisk = names(path);
  ASSERT_EQ(onDisk.size(), 3003u);
  const Names top{"c.mp4", "b.mp4", "a.mp4", "old0.mp4"};
  EXPECT_EQ((Names{onDisk[0], onDisk[1], onDisk[2], onDisk[3], onDisk.back()}),
            (Names{"c.mp4", "b.mp4", "a.mp4", "old0.mp4", "old2999.mp4"}));
  EXPECT_EQ(std::count(onDisk.begin(), onDisk.end(), "a.mp4"), 1);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shown[i].toDict().at("name").toString(), top[i]);

  // The next stop puts its entry on the list in memory.
  ASSERT_TRUE(FileListStore::addEntry(entry("d.mp4"), path));
  FileListStore::flush();
  EXPECT_EQ(names(path).size(), 3004u);
  EXPECT_EQ(names(path)[0], "d.mp4");

  // A long file that is corrupt is moved aside by the writer's thread; the entry begins a new list.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(300 * 1024, 'x');
  ASSERT_TRUE(FileListStore::addEntry(entry("e.mp4"), path));
  FileListStore::flush();
  EXPECT_EQ(names(path), Names{"e.mp4"});
  size_t aside = 0;
  for (const auto& f : fs::directory_iterator(fs::path(path).parent_path()))
    aside += f.path().filename().string().starts_with("filelist.plist.corrupt-");
  EXPECT_EQ(aside, 1u);
}

// The recordings window's reads: a long list file not in memory comes from the list's thread on the main
// queue (with the entries still waiting for a read of that file on top), and is then kept; a short one, or
// one in memory, is answered at once. A long corrupt file is moved aside there, with one log line.
TEST(FileListStore, AWindowGetsALongListFromTheListsThreadAndAShortOneAtOnce) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  const std::string path = testenv::home() + "/soon/filelist.plist";
  fs::create_directories(fs::path(path).parent_path());
  PlistArray old;
  for (int i = 0; i < 3000; ++i) old.push_back(PlistValue(entry("old" + std::to_string(i) + ".mp4").toDictionary()));
  auto later = [&](std::optional<PlistArray>* now) {
    std::optional<PlistArray> got;
    *now = FileListStore::readListSoon(path, [&](PlistArray list) { got = std::move(list); });
    if (*now) return PlistArray{};
    for (int i = 0; i < 3000 && !got; ++i) testenv::runMainLoop(0.01);
    EXPECT_TRUE(got.has_value()) << "the list never came";
    return got.value_or(PlistArray{});
  };
  auto namesOf = [](const PlistArray& list, size_t n) {
    Names out;
    for (size_t i = 0; i < std::min(n, list.size()); ++i) out.push_back(list[i].toDict().at("name").toString());
    return out;
  };
  std::optional<PlistArray> now;

  // Long, on disk only: from the thread, then from memory.
  ASSERT_EQ(foundation::writePlistFile(path, PlistValue(old)), foundation::PlistFileStatus::Ok);
  PlistArray list = later(&now);
  EXPECT_FALSE(now.has_value()) << "a long file was read on the caller's thread";
  ASSERT_EQ(list.size(), 3000u);
  EXPECT_EQ(namesOf(list, 2), (Names{"old0.mp4", "old1.mp4"}));
  now = FileListStore::readListSoon(path, [](PlistArray) { ADD_FAILURE() << "the list in memory came late"; });
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->size(), 3000u);

  // The first stop of a run on a long file: the window gets the list with the stop's entries on top.
  ASSERT_EQ(foundation::writePlistFile(path, PlistValue(old)), foundation::PlistFileStatus::Ok);
  ASSERT_TRUE(FileListStore::addEntry(entry("a.mp4"), path));
  ASSERT_TRUE(FileListStore::addEntry(entry("b.mp4"), path));
  list = later(&now);
  if (now) list = *now;  // the thread was quicker than the second entry
  ASSERT_EQ(list.size(), 3002u);
  EXPECT_EQ(namesOf(list, 3), (Names{"b.mp4", "a.mp4", "old0.mp4"}));
  FileListStore::flush();
  EXPECT_EQ(names(path).size(), 3002u);

  // Short: at once.
  ASSERT_EQ(foundation::writePlistFile(path, PlistValue(PlistArray{PlistValue(entry("s.mp4").toDictionary())})),
            foundation::PlistFileStatus::Ok);
  now = FileListStore::readListSoon(path, [](PlistArray) { ADD_FAILURE() << "a short list came late"; });
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(namesOf(*now, 5), Names{"s.mp4"});

  // Long and corrupt: moved aside by the thread, one log line, an empty list.
  std::vector<std::string> lines;
  std::mutex linesLock;
  foundation::setLogObserver([&](const std::string& line) {
    std::lock_guard lock(linesLock);
    lines.push_back(line);
  });
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(300 * 1024, 'x');
  list = later(&now);
  foundation::setLogObserver(nullptr);
  EXPECT_FALSE(now.has_value());
  EXPECT_TRUE(list.empty());
  size_t aside = 0;
  for (const auto& f : fs::directory_iterator(fs::path(path).parent_path()))
    aside += f.path().filename().string().starts_with("filelist.plist.corrupt-");
  EXPECT_EQ(aside, 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("moved aside"), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(path));
}
