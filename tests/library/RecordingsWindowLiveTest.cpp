// The recordings window as a user meets it on the test display: a sound recording started and stopped with
// real clicks on the main window appears at the top of the window after its stop, selected, and a real double
// click on its row hands its path to the desktop's opener (a recorded double of the workspace). A first
// opening on a long list leaves the main window answering clicks while the list is read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "RecordControlSupport.h"
#include "ServerGuard.h"
#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "library/FileListWindowController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Workspace.h"
#include "state/FileListStore.h"
#include "state/HomeMainWindow.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

// The recordings switch the server's defaults: they are given back for the tests that follow.
const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);
using foundation::PlistDict;
using foundation::UserDefaults;
using testenv::xdotool;

namespace {

using Clock = std::chrono::steady_clock;

class RecordingsWindowLive : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    fs::remove_all(testenv::home() + "/.cache");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    rctest::installDialogDoubles(openings_);
    library::FileListWindowController::install();
    ui::Workspace::setTestHandler([this](const std::string& verb, const std::vector<std::string>& args) {
      requests_.push_back(verb + " " + (args.empty() ? "" : args[0]));
      return true;
    });
    AppDelegate::exitProcess = [](int) {};
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->makeKeyAndOrderFront();
    shared_ = AppDelegate::sharedInstance();
    shared_->finshpopIndex = 1;
    uitest::drain(100);
  }
  void TearDown() override {
    if (shared_) shared_->quitSequence();
    uitest::drain(100);
    ui::Workspace::setTestHandler(nullptr);
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    rctest::removeDialogDoubles();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  bool runUntil(const std::function<bool()>& cond, double seconds = 8) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      uitest::drain(20);
    }
    return true;
  }
  // The middle of a view in root-window pixels.
  static QPoint onDisplay(ui::View& v) {
    const ui::Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
    return ui::Screen::pointToQt(v.window()->convertPointToScreen({inWindow.midX(), inWindow.midY()}));
  }
  void clickOnDisplay(ui::View& v, int clicks = 1) {
    const QPoint p = onDisplay(v);
    ASSERT_TRUE(testenv::movePointer(p.x(), p.y()));
    uitest::drain(100);
    if (clicks == 1) {
      ASSERT_TRUE(xdotool({"click", "1"}));
    } else {
      ASSERT_TRUE(xdotool({"click", "--repeat", std::to_string(clicks), "--delay", "60", "1"}));
    }
  }

  rctest::Openings openings_;
  std::vector<std::string> requests_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
};

}  // namespace

TEST_F(RecordingsWindowLive, ARecordingAppearsAtTheTopAfterItsStopAndADoubleClickOpensIt) {
  // An older recording is in the list already.
  FileListEntry older;
  older.path = testenv::home() + "/Videos/Screentake/older.mp4";
  older.name = "older.mp4";
  older.duration = 4;
  older.size = 1000;
  older.date = "2026/12/01 10:00:00";
  ASSERT_TRUE(FileListStore::addEntry(older));

  clickOnDisplay(*delegate_->audioBtn);
  ASSERT_TRUE(runUntil([&] { return !delegate_->recordBtn->isHiddenOrHasHiddenAncestor(); }));
  uitest::drain(300);
  clickOnDisplay(*delegate_->recordBtn);
  QVRecordManager* recorder = shared_->recordManager();
  ASSERT_TRUE(runUntil([&] { return recorder->status == QVRecordStatusRecording; })) << "the click starts it";
  const std::string path = shared_->outputPath.get();
  uitest::drain(1500);
  clickOnDisplay(*delegate_->recordBtn);
  ASSERT_TRUE(runUntil([&] { return recorder->status == QVRecordStatusStopped; })) << "the click stops it";

  // The window comes to the front after the stop, the new recording first and selected.
  auto* controller = dynamic_cast<library::FileListWindowController*>(delegate_->fileListVC);
  ASSERT_NE(controller, nullptr) << "the real recordings window was made";
  ui::Window* w = controller->window();
  ASSERT_TRUE(runUntil([&] { return w->isVisible(); }));
  ASSERT_EQ(controller->tableContents.size(), 2u);
  VideoCell* top = controller->tableView->cellAtRow(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->nameLabel->stringValue(), fs::path(path).filename().string());
  EXPECT_TRUE(top->selected());
  EXPECT_FALSE(top->missing());
  EXPECT_EQ(controller->tableView->cellAtRow(1)->nameLabel->stringValue(), "older.mp4");
  EXPECT_TRUE(runUntil([&] { return controller->playBtn->isEnabled(); }));

  w->orderFront();
  uitest::drain(300);
  // A click on the older row selects it; then a real double click on the new recording's row.
  clickOnDisplay(*controller->tableView->cellAtRow(1));
  ASSERT_TRUE(runUntil([&] { return controller->tableView->selectedRow() == 1; }));
  EXPECT_TRUE(requests_.empty());
  uitest::drain(400);
  clickOnDisplay(*top, 2);
  EXPECT_TRUE(runUntil([&] { return !requests_.empty(); }, 5)) << "the double click reaches the opener";
  EXPECT_EQ(requests_, std::vector<std::string>{"openFile " + path});
  uitest::savePng(uitest::render(*w), "screens/recordings-after-stop-en.png");
}

namespace {

// Writes text into the pipe at path once released, or at its deadline: a reader on the main thread would
// hold the test until then. Gives up when no reader comes.
class PipeFeeder {
 public:
  PipeFeeder(std::string path, std::string text)
      : thread_([this, path = std::move(path), text = std::move(text)] {
          std::unique_lock lock(m_);
          atDeadline_ = !cv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
          int fd = -1;
          while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !done_)
            cv_.wait_for(lock, std::chrono::milliseconds(10));
          lock.unlock();
          if (fd < 0) return;
          ::fcntl(fd, F_SETFL, 0);
          for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
          }
          ::close(fd);
        }) {}
  ~PipeFeeder() {
    release();
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // Answers whether the pipe had been fed at the deadline already.
  bool release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_one();
    return atDeadline_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false, atDeadline_ = false, done_ = false;
  std::thread thread_;
};

}  // namespace

TEST_F(RecordingsWindowLive, AFirstOpeningOnALongListLeavesTheMainWindowAnswering) {
  constexpr size_t kEntries = 5000;
  foundation::PlistArray list;
  for (size_t i = 0; i < kEntries; ++i) {
    FileListEntry e;
    e.name = "long_" + std::to_string(i) + ".mp4";
    e.path = testenv::home() + "/Videos/Screentake/" + e.name;
    e.duration = 10;
    e.size = 2000;
    e.date = "2026/12/01 10:00:00";
    list.emplace_back(e.toDictionary());
  }
  const foundation::PlistValue value(list);
  // The list file is a pipe, filled only once the main window has answered a click with the recordings
  // window open.
  const std::string listPath = AppDelegate::plistPath();
  fs::remove(listPath);
  ASSERT_EQ(::mkfifo(listPath.c_str(), 0600), 0);
  PipeFeeder feeder(listPath, foundation::plistToXml(value));

  // The tool bar shows once a source is chosen.
  clickOnDisplay(*delegate_->audioBtn);
  ASSERT_TRUE(runUntil([&] { return !delegate_->fileListBtn->isHiddenOrHasHiddenAncestor(); }));
  uitest::drain(300);
  clickOnDisplay(*delegate_->fileListBtn);
  library::FileListWindowController* controller = nullptr;
  ASSERT_TRUE(runUntil([&] {
    controller = dynamic_cast<library::FileListWindowController*>(delegate_->fileListVC);
    return controller && controller->window()->isVisible();
  })) << "the click opens the recordings window";
  EXPECT_TRUE(controller->tableContents.empty());
  EXPECT_FALSE(controller->deletedBtn->isEnabled());
  uitest::savePng(uitest::render(*controller->window()), "screens/recordings-reading-en.png");
  // Out of the way of the main window's buttons.
  ui::Window* w = controller->window();
  const ui::Rect main = window_->frame();
  w->setFrameOrigin({main.maxX() + 10, main.minY()});
  uitest::drain(200);

  clickOnDisplay(*delegate_->setsBtn);
  const bool answered = runUntil([&] { return openings_.setsMonitors == 1; });
  const bool emptyMeanwhile = controller->tableContents.empty();
  EXPECT_FALSE(feeder.release()) << "the main window waited for the list file";
  EXPECT_TRUE(answered) << "a click on the main window is answered while the list is read";
  EXPECT_TRUE(emptyMeanwhile);
  ASSERT_TRUE(runUntil([&] { return controller->tableContents.size() == kEntries; }, 60)) << "the rows come";
  VideoCell* top = controller->tableView->cellAtRow(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->nameLabel->stringValue(), "long_0.mp4");
  EXPECT_TRUE(top->selected());
  EXPECT_TRUE(top->missing());
  uitest::savePng(uitest::render(*w), "screens/recordings-long-list-en.png");

  // A long list file read once is shown at once at the next opening.
  ASSERT_EQ(foundation::writePlistFile(listPath, value), foundation::PlistFileStatus::Ok);
  w->orderOut();
  delegate_->enterFileListAction(delegate_->fileListBtn);
  EXPECT_TRUE(controller->tableContents.empty()) << "a changed file is read again";
  ASSERT_TRUE(runUntil([&] { return controller->tableContents.size() == kEntries; }, 60));
  w->orderOut();
  delegate_->enterFileListAction(delegate_->fileListBtn);
  EXPECT_EQ(controller->tableContents.size(), kEntries) << "read again although the file is unchanged";
  EXPECT_TRUE(w->isVisible());
}
