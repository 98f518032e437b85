// The recordings window as a user meets it on the test display: a sound recording started and stopped with
// real clicks on the main window appears at the top of the window after its stop, selected, and a real double
// click on its row hands its path to the desktop's opener (a recorded double of the workspace).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "RecordControlSupport.h"
#include "ServerGuard.h"
#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "library/FileListWindowController.h"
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
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())}));
    uitest::drain(100);
    if (clicks == 1)
      ASSERT_TRUE(xdotool({"click", "1"}));
    else
      ASSERT_TRUE(xdotool({"click", "--repeat", std::to_string(clicks), "--delay", "60", "1"}));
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
