// The recordings window on a fixture list: rows, order, texts and selection; Play, Edit, Reveal and double
// clicks as the commands handed to the desktop (a recorded double of the workspace); deletion of the right
// entry and file only, with the list re-read and written first.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "UiTest.h"
#include "kit/QVButton.h"
#include "library/FileListWindowController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"
#include "state/LanguageManager.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistValue;
using Controller = library::FileListWindowController;
using Strings = std::vector<std::string>;

namespace {

void setLanguage(int index) {
  foundation::UserDefaults::standard().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
  foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

PlistValue recording(const std::string& path, double duration, double size, const std::string& date) {
  FileListEntry e;
  e.path = path;
  e.name = fs::path(path).filename().string();
  e.duration = duration;
  e.size = size;
  e.date = date;
  return PlistValue(e.toDictionary());
}

PlistValue screenshot(const std::string& path, uint64_t size, const std::string& date) {
  FileListEntry e;
  e.path = path;
  e.name = fs::path(path).filename().string();
  e.isImage = true;
  e.isVideo = false;
  e.imageSize = size;
  e.date = date;
  return PlistValue(e.toDictionary());
}

struct Request {
  std::string verb;
  Strings args;
  bool operator==(const Request&) const = default;
};

class FileListWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::ensureApplication(); }
  void SetUp() override {
    fs::remove_all(testenv::home() + "/.config/io.screentake.Screentake");
    foundation::UserDefaults::resetStandard();
    setLanguage(0);
    folder_ = foundation::paths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    outside_ = testenv::home() + "/outside";
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    ui::Workspace::setTestHandler([this](const std::string& verb, const Strings& args) {
      requests_.push_back({verb, args});
      return true;
    });
    ui::Alert::setTestResponder([this](const ui::Alert& a) {
      alerts_.push_back(a.messageText);
      return 1000L;
    });
  }
  void TearDown() override {
    controller_.reset();
    uitest::drain();
    ui::Workspace::setTestHandler(nullptr);
    ui::Alert::setTestResponder(nullptr);
    setLanguage(0);
  }

  std::string media(const std::string& name, const std::string& bytes = "media") {
    const std::string p = folder_ + "/" + name;
    writeFile(p, bytes);
    return p;
  }
  void writeList(const PlistArray& list) {
    ASSERT_EQ(foundation::writePlistFile(AppDelegate::plistPath(), PlistValue(list)), foundation::PlistFileStatus::Ok);
  }
  PlistArray listOnDisk() {
    foundation::PlistFileStatus status;
    PlistValue v = foundation::readPlistFile(AppDelegate::plistPath(), &status);
    EXPECT_EQ(status, foundation::PlistFileStatus::Ok) << "the list file stays readable";
    return v.toArray();
  }
  static Strings paths(const PlistArray& list) {
    Strings out;
    for (const PlistValue& v : list) out.push_back(v.toDict().at("path").toString());
    return out;
  }
  Controller& open() {
    if (!controller_) controller_ = std::make_unique<Controller>();
    controller_->window()->orderFront();
    controller_->setUPData();
    uitest::drain();
    return *controller_;
  }
  VideoCell& row(long i) {
    VideoCell* c = controller_->tableView->cellAtRow(i);
    EXPECT_NE(c, nullptr) << "row " << i << " in sight";
    return *c;
  }
  Strings rowTexts(long i) {
    VideoCell& c = row(i);
    return {c.nameLabel->stringValue(), c.durationLabel->isHidden() ? "-" : c.durationLabel->stringValue(),
            c.sizeLabel->stringValue(), c.dateLabel->stringValue()};
  }
  void selectRow(long i) {
    uitest::click(row(i), {20, 20});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // no double click with what follows
    uitest::drain();
  }
  void deleteSelected() {
    uitest::click(*controller_->deletedBtn);
    uitest::drain();
  }
  bool buttonsEnabled() {
    return controller_->playBtn->isEnabled() && controller_->editBtn->isEnabled() &&
           controller_->deletedBtn->isEnabled();
  }

  std::string folder_, outside_;
  std::unique_ptr<Controller> controller_;
  std::vector<Request> requests_;
  Strings alerts_;
};

}  // namespace

TEST(VideoCellTexts, DurationAndSize) {
  const std::pair<double, const char*> durations[] = {
      {3725.9, "01:02:05"}, {59.99, "00:00:59"}, {60 * 3600.0, "60:00:00"}, {0, "00:00:00"}, {-3, "00:00:00"}};
  for (const auto& [s, text] : durations) EXPECT_EQ(VideoCell::durationText(s), text) << s;
  const std::pair<double, const char*> sizes[] = {
      {1234567, "1.23 M"}, {999, "0.00 M"}, {5000000.7, "5.00 M"}, {0, "0.00 M"}, {3e9, "3000.00 M"}};
  for (const auto& [b, text] : sizes) EXPECT_EQ(VideoCell::sizeText(b), text) << b;
}

TEST(FileTableViewLayout, RowsFromTheTopAndABandOfThreePointsPerEntry) {
  uitest::ensureApplication();
  FileTableView table(ui::Rect(0, 0, 640, 300));
  table.setRowHeight(44);
  PlistArray ten;
  for (int i = 0; i < 10; ++i) ten.push_back(recording("/v/" + std::to_string(i) + ".mp4", i, 1000, "d"));
  table.setItems(ten);
  table.reloadData();
  table.table()->scrollToTop();
  EXPECT_EQ(table.scrollContentView->frame().height(), 470);
  EXPECT_EQ(table.table()->rectOfRow(0).minY(), 426);
  EXPECT_EQ(table.table()->rectOfRow(9).minY(), 30);
  ASSERT_NE(table.cellAtRow(0), nullptr);
  EXPECT_EQ(table.cellAtRow(0)->frame().minY(), 426);
  EXPECT_TRUE(table.cellAtRow(0)->selected());

  // A shorter list scrolled before its reload: no row is filled from past its end.
  table.setItems({ten[0]});
  table.itemScrollview->contentView()->scrollToPoint({0, 0});
  table.reloadData();
  EXPECT_EQ(table.scrollContentView->frame().height(), 300);
  EXPECT_EQ(table.cellAtRow(0)->frame().minY(), 256);

  // Row colours by parity, the selection over them.
  table.setItems(ten);
  table.setSelectedRow(1);
  table.reloadData();
  EXPECT_EQ(*table.cellAtRow(0)->nBackGroundColor, FileTableView::evenRowColor());
  EXPECT_EQ(*table.cellAtRow(3)->nBackGroundColor, FileTableView::oddRowColor());
  EXPECT_FALSE(table.cellAtRow(0)->selected());
  EXPECT_TRUE(table.cellAtRow(1)->selected());
  EXPECT_EQ(uitest::pixel(uitest::render(*table.cellAtRow(1)), *table.cellAtRow(1), {5, 5}),
            QColor(56, 116, 175));
}

TEST(FileTableViewClicks, SelectionAndDoubleClicksByTheRowsOwnClock) {
  uitest::ensureApplication();
  ui::Window window(ui::Rect(100, 100, 640, 300), ui::WindowStyleMask::Titled);
  FileTableView& table = *window.contentView()->addSubview(std::make_unique<FileTableView>(ui::Rect(0, 0, 640, 300)));
  window.orderFront();
  PlistArray three;
  for (int i = 0; i < 3; ++i) three.push_back(recording("/v/" + std::to_string(i) + ".mp4", i, 1000, "d"));
  table.setItems(three);
  Strings log;
  table.selectItemBlock = [&](const PlistDict& e) { log.push_back("select " + e.at("name").toString()); };
  table.selectItemDoubleClickBlock = [&](const PlistDict& e) { log.push_back("double " + e.at("name").toString()); };
  table.reloadData();
  EXPECT_EQ(log, Strings{"select 0.mp4"}) << "a fresh list selects and reports its first row";
  log.clear();
  auto gap = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };

  // Three quick clicks on an unselected row: a selection, then two double clicks.
  for (int i = 0; i < 3; ++i) {
    uitest::click(*table.cellAtRow(1), {20, 20});
    if (i < 2) gap();
  }
  EXPECT_EQ(log, (Strings{"select 1.mp4", "double 1.mp4", "double 1.mp4"}));
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_FALSE(table.cellAtRow(0)->selected());
  pause();
  log.clear();
  // A click on the selected row reports nothing; a second one soon after is a double click.
  uitest::click(*table.cellAtRow(1), {20, 20});
  EXPECT_TRUE(log.empty());
  gap();
  uitest::click(*table.cellAtRow(1), {20, 20});
  EXPECT_EQ(log, Strings{"double 1.mp4"});
  pause();
  log.clear();
  // Two rows in quick succession: two selections, no double click.
  uitest::click(*table.cellAtRow(0), {20, 20});
  gap();
  uitest::click(*table.cellAtRow(2), {20, 20});
  EXPECT_EQ(log, (Strings{"select 0.mp4", "select 2.mp4"}));
  pause();
  log.clear();
  // A disabled list ignores single clicks but still reports double clicks.
  table.setEnabele(false);
  uitest::click(*table.cellAtRow(1), {20, 20});
  gap();
  uitest::click(*table.cellAtRow(1), {20, 20});
  EXPECT_EQ(log, Strings{"double 1.mp4"});
  EXPECT_EQ(table.selectedRow(), 2);
}

TEST_F(FileListWindowTest, RowsShowTheListNewestFirstAndMissingFilesAsMissing) {
  const std::string rec = media("rec.mp4"), shot = media("shot.png");
  writeList({recording(rec, 3725.9, 1234567, "2026/12/19 10:00:00"), screenshot(shot, 5000000, "2026/12/18 09:00:00"),
             recording(folder_ + "/gone.mp4", 12, 999, "2026/12/17 08:00:00")});
  Controller& c = open();
  EXPECT_EQ(c.window()->title(), "Recordings");
  EXPECT_EQ(c.titleLabel()->stringValue(), "Recordings");
  EXPECT_EQ(rowTexts(0), (Strings{"rec.mp4", "01:02:05", "1.23 M", "2026/12/19 10:00:00"}));
  EXPECT_EQ(rowTexts(1), (Strings{"shot.png", "-", "5.00 M", "2026/12/18 09:00:00"}));
  EXPECT_EQ(rowTexts(2), (Strings{"gone.mp4", "00:00:12", "Missing", "2026/12/17 08:00:00"}));
  EXPECT_TRUE(row(2).missing());
  EXPECT_FALSE(row(0).missing());
  EXPECT_EQ(c.tableView->selectedRow(), 0);
  EXPECT_TRUE(row(0).selected());
  EXPECT_TRUE(buttonsEnabled()) << "the first row's selection enables the buttons, through the main queue";
  EXPECT_TRUE(c.openDirBtn->isEnabled());

  setLanguage(1);
  EXPECT_EQ(c.titleLabel()->stringValue(), "录制列表");
  EXPECT_EQ(dynamic_cast<ui::TextField*>(c.tableViewHeader->viewWithTag(10))->stringValue(), "名称");
  EXPECT_EQ(c.deletedBtn->title(), "删除");
  EXPECT_EQ(rowTexts(2)[2], "文件已丢失");
}

TEST_F(FileListWindowTest, PlayEditRevealAndDoubleClickHandTheFileToTheDesktop) {
  const std::string rec = media("rec.mp4"), shot = media("shot.png");
  writeList({recording(rec, 5, 100, "d"), screenshot(shot, 10, "d"), recording(folder_ + "/gone.mp4", 1, 1, "d")});
  Controller& c = open();
  uitest::click(*c.playBtn);
  uitest::click(*c.editBtn);
  uitest::click(*c.openDirBtn);
  EXPECT_EQ(requests_, (std::vector<Request>{{"openFile", {rec}}, {"openFile", {rec}}, {"reveal", {folder_}}}));
  requests_.clear();
  uitest::doubleClick(row(1), {30, 20});
  uitest::drain();
  EXPECT_EQ(requests_, (std::vector<Request>{{"openFile", {shot}}}));
  EXPECT_EQ(c.tableView->selectedRow(), 1);
  requests_.clear();

  // A file gone outside the system: an alert, no command, the entry stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  selectRow(2);
  uitest::click(*c.playBtn);
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(alerts_, Strings{"The file cannot be found. It may have been moved or deleted."});
  EXPECT_EQ(listOnDisk().size(), 3u);
}

TEST_F(FileListWindowTest, DeleteReReadsTheListAndRemovesOnlyTheSelectedEntryAndItsFile) {
  std::vector<std::string> files;
  PlistArray list;
  for (int i = 0; i < 5; ++i) {
    files.push_back(media("r" + std::to_string(i) + ".mp4"));
    list.push_back(recording(files.back(), i, 100, "d"));
  }
  writeList(list);
  Controller& c = open();
  // A screenshot taken while the window is open: its entry must survive the delete.
  const std::string shot = media("later.png");
  FileListEntry later;
  later.path = shot;
  later.name = "later.png";
  later.isImage = true;
  ASSERT_TRUE(FileListStore::addEntry(later));

  selectRow(2);
  deleteSelected();
  EXPECT_EQ(paths(listOnDisk()), (Strings{shot, files[0], files[1], files[3], files[4]}));
  EXPECT_FALSE(fs::exists(files[2]));
  for (const std::string& f : {files[0], files[1], files[3], files[4], shot}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(paths(c.tableContents), paths(listOnDisk())) << "the window shows the list as written";
  EXPECT_EQ(c.tableView->selectedRow(), 3) << "the entry that followed the deleted one, in the list as read";
  EXPECT_EQ(rowTexts(3)[0], "r3.mp4");
  EXPECT_TRUE(buttonsEnabled());

  // The last row: the one before it is selected.
  selectRow(4);
  deleteSelected();
  EXPECT_EQ(paths(listOnDisk()), (Strings{shot, files[0], files[1], files[3]}));
  EXPECT_EQ(c.tableView->selectedRow(), 3);
  EXPECT_EQ(rowTexts(3)[0], "r3.mp4");
  EXPECT_FALSE(fs::exists(files[4]));
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(FileListWindowTest, DeleteRemovesOnlyFilesOfTheRecordingsFolderNamedByNoOtherEntry) {
  const std::string victim = outside_ + "/victim.txt";
  writeFile(victim, "keep me");
  const std::string linkTarget = outside_ + "/target.mp4";
  writeFile(linkTarget, "keep me too");
  const std::string link = folder_ + "/link.mp4";
  fs::create_symlink(linkTarget, link);
  const std::string sub = folder_ + "/sub";
  fs::create_directories(sub + "/inner");
  const std::string shared = media("shared.mp4");
  writeList({recording(victim, 1, 1, "a"), recording(folder_ + "/../outside/victim.txt", 1, 1, "b"),
             recording(link, 1, 1, "c"), recording(sub, 1, 1, "d"), recording(shared, 1, 1, "e"),
             recording(shared, 1, 1, "f")});
  Controller& c = open();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.tableView->selectedRow(), 0);
    deleteSelected();
  }
  EXPECT_TRUE(fs::exists(victim)) << "a path outside the recordings folder is never deleted";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(linkTarget)) << "nor through a symbolic link";
  EXPECT_TRUE(fs::is_directory(sub + "/inner")) << "nor a folder";
  EXPECT_EQ(paths(listOnDisk()), (Strings{shared, shared})) << "the entries go all the same";

  // Two entries on one path: the selected one goes and the file stays for the other; then the file goes too.
  selectRow(1);
  deleteSelected();
  const PlistArray left = listOnDisk();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].toDict().at("date").toString(), "e") << "the selected (older) entry went";
  EXPECT_TRUE(fs::exists(shared));
  deleteSelected();
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_TRUE(listOnDisk().empty());
  EXPECT_EQ(c.tableView->cellAtRow(0), nullptr);
  EXPECT_FALSE(buttonsEnabled()) << "nothing left to act on";
  EXPECT_TRUE(c.openDirBtn->isEnabled());
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(FileListWindowTest, ACorruptListIsMovedAsideAndShowsNoRows) {
  writeFile(AppDelegate::plistPath(), "<?xml version=\"1.0\"?><plist><array><dict><key>path</key>");
  Controller& c = open();
  EXPECT_TRUE(c.tableContents.empty());
  EXPECT_EQ(c.tableView->cellAtRow(0), nullptr);
  bool aside = false;
  for (const auto& e : fs::directory_iterator(fs::path(AppDelegate::plistPath()).parent_path()))
    aside = aside || e.path().filename().string().rfind("filelist.plist.corrupt-", 0) == 0;
  EXPECT_TRUE(aside);
  uitest::click(*c.playBtn);
  uitest::click(*c.deletedBtn);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(FileListWindowTest, ADozenEntriesOneSelectedInEnglishAndChinese) {
  PlistArray list;
  for (int i = 0; i < 12; ++i) {
    const std::string stamp = "20261219_10" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "00";
    if (i % 4 == 3) {
      list.push_back(screenshot(media(stamp + ".png"), 800000 + i * 1000, "2026/12/19 10:" + stamp.substr(11, 2) + ":00"));
    } else {
      list.push_back(recording(i == 5 ? folder_ + "/" + stamp + ".mp4" : media(stamp + ".mp4"), 65.4 * (i + 1),
                               2.5e6 * (i + 1), "2026/12/19 10:" + stamp.substr(11, 2) + ":00"));
    }
  }
  writeList(list);
  Controller& c = open();
  selectRow(2);
  EXPECT_EQ(c.tableView->selectedRow(), 2);
  uitest::savePng(uitest::render(*c.window()), "screens/recordings-selected-en.png");
  setLanguage(1);
  uitest::savePng(uitest::render(*c.window()), "screens/recordings-selected-zh-Hans.png");
}
