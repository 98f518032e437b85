// The hot keys typed into another program on the test display drive real recordings: start and stop only once
// a record source was chosen and while no dialog is open, pause and resume, a screenshot with its list entry.
// They run again with Qt scaling the display by 2 (test_controller_hotkey_recording_scale2): an area or window
// recording is decoded at the pixel size that was dragged or snapped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <chrono>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

#include "DecodedMedia.h"
#include "MediaProbe.h"
#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/x11/WindowSystem.h"
#include "state/LanguageManager.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/windowserver/WindowServer.h"
#include "support/LogLines.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"
#include "support/TestWindow.h"
#include "support/TrayIcon.h"

namespace fs = std::filesystem;

namespace {

using testenv::xdotool;

foundation::PlistArray listEntries() {
  foundation::PlistValue v = foundation::readPlistFile(AppDelegate::plistPath());
  return v.type() == foundation::PlistValue::Type::Array ? v.toArray() : foundation::PlistArray{};
}

int xrandr(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("xrandr")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xrandr", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test display split into two screens side by side (RandR monitors) while the object lives.
class TwoScreens {
 public:
  TwoScreens() {
    ok_ = xrandr({"--setmonitor", "st-left", "960/254x1080/286+0+0", "screen"}) == 0 &&
          xrandr({"--setmonitor", "st-right", "960/254x1080/286+960+0", "none"}) == 0;
  }
  ~TwoScreens() {
    xrandr({"--delmonitor", "st-left"});
    xrandr({"--delmonitor", "st-right"});
    testenv::waitFor([] {
      testenv::runMainLoop(0.05);
      return ui::Screen::screens().size() == 1;
    });
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class HotKeyRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    selection::QVRecordScreenWindowController::install();
    fs::remove_all(testenv::home() + "/.cache");
    foundation::UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->orderFront();
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    shared_->isShowReverseTime = false;
    // Sees each marker key after the controller's own monitors have handled the keys before it, wherever the
    // keyboard is (an overlay of this application may hold it).
    marker_ = ui::EventMonitor::addGlobalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [this](const ui::Event& e) {
      if (e.keyCode == ui::KeyCode::ANSI_9) ++markers_;
    });
    localMarker_ = ui::EventMonitor::addLocalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [this](const ui::Event& e) {
      if (e.keyCode == ui::KeyCode::ANSI_9) ++markers_;
      return &e;
    });
    other_ = std::make_unique<testenv::TestWindow>(200, 200, 500, 300, 0x226644, "another program");
    other_->show();
    xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
    uitest::drain(100);
  }
  void TearDown() override {
    ui::EventMonitor::removeMonitor(marker_);
    ui::EventMonitor::removeMonitor(localMarker_);
    if (recorder_ && recorder_->status != QVRecordStatusStopped) recorder_->stopRecording();
    if (recorder_) {
      recorder_->captrueVideoInputEnable(false);
      recorder_->captrueAudioInputEnable(false);
    }
    uitest::drain(100);
    ui::Event::removeMonitor(delegate_->eventGlobalMonitor);
    ui::Event::removeMonitor(delegate_->eventLocalMonitor);
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    foundation::UserDefaults::resetStandard();
  }
  bool runUntil(const std::function<bool()>& cond, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      uitest::drain(20);
    }
    return true;
  }
  // Types the keys and waits until the display's events up to then have been handled (a marker key after them).
  void type(const char* keys) {
    const int before = markers_;
    xdotool({"key", keys});
    xdotool({"key", "9"});
    ASSERT_TRUE(runUntil([&] { return markers_ > before; })) << "the marker after " << keys << " came";
    uitest::drain(50);
  }
  bool statusBecomes(unsigned long status) { return runUntil([&] { return recorder_->status == status; }); }
  // The source chosen, Ctrl+1 starts a recording and, a second later, stops it: a video is listed.
  void recordASecondByHotKey(QVButton* source) {
    delegate_->fullScreenClicked(source);
    uitest::drain(200);
    type("ctrl+1");
    ASSERT_TRUE(statusBecomes(QVRecordStatusRecording));
    uitest::drain(1000);
    type("ctrl+1");
    ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
    ASSERT_TRUE(runUntil([] { return !listEntries().empty(); }));
    EXPECT_EQ(listEntries().front().toDict().at("isVideo").toInteger(), 1);
  }

  selection::QVRecordScreenWindowController* overlay() {
    auto& list = recorder_->recordWindowControllerArray;
    return list.empty() ? nullptr : dynamic_cast<selection::QVRecordScreenWindowController*>(list.front().get());
  }
  bool overlayShown() { return runUntil([&] { return overlay() && overlay()->window() && overlay()->window()->isVisible(); }); }
  // On the open overlay: an area dragged over the other program and confirmed with Return, or the other
  // program's window clicked.
  void chooseRegion(unsigned long source) {
    if (source == QVRecordVideoTypeArea) {
      xdotool({"mousemove", "--sync", "250", "250"});
      xdotool({"mousedown", "1"});
      xdotool({"mousemove", "--sync", "400", "350"});
      xdotool({"mousemove", "--sync", "500", "420"});
      xdotool({"mouseup", "1"});
      uitest::drain(300);
      xdotool({"key", "Return"});
    } else {
      xdotool({"mousemove", "--sync", "400", "300"});
      uitest::drain(300);
      xdotool({"click", "1"});
    }
  }

  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
  std::unique_ptr<testenv::TestWindow> other_;
  uint64_t marker_ = 0, localMarker_ = 0;
  int markers_ = 0;
};

}  // namespace

TEST_F(HotKeyRecording, SoundOnlyStartPauseResumeStopAndAScreenshot) {
  type("ctrl+1");
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped) << "no record source chosen yet";

  delegate_->fullScreenClicked(delegate_->audioBtn);
  uitest::drain(50);
  ASSERT_TRUE(shared_->isCanKeyEvent);
  type("1");
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped) << "the key alone is no hot key";

  type("ctrl+1");
  ASSERT_TRUE(statusBecomes(QVRecordStatusRecording));
  uitest::drain(1000);
  type("ctrl+2");
  EXPECT_TRUE(statusBecomes(QVRecordStatusPaused));
  type("ctrl+2");
  EXPECT_TRUE(statusBecomes(QVRecordStatusResumed));
  uitest::drain(500);
  type("ctrl+1");
  ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
  ASSERT_TRUE(runUntil([] { return !listEntries().empty(); }));
  const foundation::PlistDict recording = listEntries().front().toDict();
  EXPECT_TRUE(fs::exists(recording.at("path").toString()));
  EXPECT_EQ(recording.at("isVideo").toInteger(), 0);

  type("ctrl+2");
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped) << "pause while nothing records does nothing";

  const size_t before = listEntries().size();
  type("ctrl+4");
  ASSERT_TRUE(runUntil([&] { return listEntries().size() == before + 1; }));
  const foundation::PlistDict shot = listEntries().front().toDict();
  EXPECT_EQ(shot.at("isImage").toInteger(), 1);
  const QImage png(QString::fromStdString(shot.at("path").toString()));
  EXPECT_EQ(png.size(), QSize(1920, 1080));

  // A dialog that clears the gate is open: the hot keys rest.
  shared_->isCanKeyEvent = false;
  type("ctrl+1");
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
}

TEST_F(HotKeyRecording, CameraRecordingStartsAndStops) {
  testenv::ScopedCamera camera(std::make_shared<testenv::TestPatternCamera>());
  recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
  ASSERT_NO_FATAL_FAILURE(recordASecondByHotKey(delegate_->capureBtn));
}

TEST_F(HotKeyRecording, FullScreenRecordingStartsAndStops) {
  ASSERT_NO_FATAL_FAILURE(recordASecondByHotKey(delegate_->fullScreenBtn));
}

// With two screens the whole first screen is recorded; the second screen's region controller goes when the
// recording starts, and a Return typed into the main window meanwhile does not run the start again.
TEST_F(HotKeyRecording, AFullScreenRecordingOnTwoScreensLeavesNoOtherScreensController) {
  TwoScreens screens;
  ASSERT_TRUE(screens.ok());
  ASSERT_TRUE(runUntil([&] {
    return ui::Screen::screens().size() == 2 && recorder_->env.screens && recorder_->env.screens().size() == 2;
  }, 5)) << "two screens on the test display";
  delegate_->fullScreenClicked(delegate_->fullScreenBtn);
  uitest::drain(200);
  ASSERT_EQ(shared_->screenItempopBtn->indexOfSelectedItem(), 1) << "the first screen is chosen";
  testenv::LogLines log;
  type("ctrl+1");
  ASSERT_TRUE(statusBecomes(QVRecordStatusRecording));
  ASSERT_TRUE(recorder_->screen());
  EXPECT_EQ(recorder_->screen()->frame.width, 960);
  EXPECT_EQ(recorder_->encodeManager()->imageSize.get().width, 958);
  uitest::drain(300);
  EXPECT_TRUE(recorder_->recordWindowControllerArray.empty()) << "a controller stays listed";

  xdotool({"windowfocus", "--sync", std::to_string(window_->windowNumber())});
  ASSERT_TRUE(runUntil([&] { return ui::x11::inputFocus() == window_->windowNumber(); }, 5));
  type("Return");
  uitest::drain(500);
  EXPECT_EQ(log.count("-[QVRecordScreenWindowController recordStartNote]"), 1) << "the start ran again";
  EXPECT_EQ(recorder_->status, QVRecordStatusRecording);
  type("ctrl+1");
  ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
  ASSERT_TRUE(runUntil([] { return !listEntries().empty(); }));
}

TEST_F(HotKeyRecording, TrayAndMainMenuItemsDriveTheSameActions) {
  testenv::ScopedCamera camera(std::make_shared<testenv::TestPatternCamera>());
  delegate_->addStatusItem();
  delegate_->fullScreenClicked(delegate_->audioBtn);  // the recording panel shows: the tray items are enabled
  uitest::drain(100);
  ui::Menu* tray = shared_->statusItem->menu();
  ASSERT_TRUE(tray->itemAtIndex(0)->isEffectivelyEnabled());
  EXPECT_FALSE(tray->itemAtIndex(1)->isEffectivelyEnabled()) << "pause while nothing records";

  tray->performActionForItemAtIndex(2);  // camera on
  ASSERT_TRUE(runUntil([&] { return shared_->isCaptrue.load(); }));
  EXPECT_NE(shared_->captrueVideoInputImageVC, nullptr);
  tray->performActionForItemAtIndex(2);  // and off
  ASSERT_TRUE(runUntil([&] { return !shared_->isCaptrue; }));

  tray->performActionForItemAtIndex(0);
  ASSERT_TRUE(statusBecomes(QVRecordStatusRecording));
  EXPECT_TRUE(tray->itemAtIndex(1)->isEffectivelyEnabled()) << "the recorder's start refreshed the menu";
  uitest::drain(800);
  tray->performActionForItemAtIndex(1);
  EXPECT_TRUE(statusBecomes(QVRecordStatusPaused));
  delegate_->showHelp(402);  // the main menu's pause/resume
  EXPECT_TRUE(statusBecomes(QVRecordStatusResumed));
  delegate_->showHelp(401);  // the main menu's record/stop
  ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
  EXPECT_FALSE(tray->itemAtIndex(1)->isEffectivelyEnabled()) << "the recorder's stop refreshed the menu";
  ASSERT_TRUE(runUntil([] { return listEntries().size() == 1; }));

  tray->performActionForItemAtIndex(3);
  ASSERT_TRUE(runUntil([] { return listEntries().size() == 2; }));
  EXPECT_EQ(listEntries().front().toDict().at("isImage").toInteger(), 1);
  delegate_->showHelp(403);
  ASSERT_TRUE(runUntil([] { return listEntries().size() == 3; }));
  delegate_->showHelp(404);
  ASSERT_TRUE(runUntil([&] { return shared_->isCaptrue.load(); }));
  delegate_->showHelp(404);
  ASSERT_TRUE(runUntil([&] { return !shared_->isCaptrue; }));
}

// The overlay has the keyboard only while the region is chosen: during the recording what is typed reaches the
// program that had the focus, and the hot keys pause, resume and stop. The recording is the dragged area (root
// 250..500 x 250..420, even and less 2: 248 x 168 from root (250, 252)) or the snapped window, magenta patch
// in place.
TEST_F(HotKeyRecording, AreaAndWindowRecordingsLeaveTheKeyboardToTheOtherProgram) {
  constexpr uint32_t kPatch = 0xc020c0;
  other_->addRect(100, 100, 150, 100, kPatch);  // root (300, 300), 150 x 100
  other_->watchKeys();
  struct Case {
    QVButton* source;
    QSize size;
    QPoint origin;  // the picture's top-left corner on the root
  };
  for (const Case& c : {Case{delegate_->customAreaBtn, {248, 168}, {250, 252}}, Case{delegate_->reginScreenBtn, {500, 300}, {200, 200}}}) {
    QVButton* source = c.source;
    const unsigned long kind = static_cast<unsigned long>(source->tag());
    SCOPED_TRACE(kind);
    const size_t listed = listEntries().size();
    delegate_->fullScreenClicked(source);
    uitest::drain(200);
    type("ctrl+1");
    ASSERT_TRUE(overlayShown());
    chooseRegion(kind);
    ASSERT_TRUE(statusBecomes(QVRecordStatusRecording));
    xdotool({"mousemove", "--sync", "1500", "900"});
    ASSERT_TRUE(runUntil([&] { return ui::x11::inputFocus() == other_->id(); }, 5)) << "the focus went back";
    other_->receivedKeys();
    xdotool({"type", "ab"});
    std::vector<uint8_t> typed;
    ASSERT_TRUE(runUntil([&] {
      for (uint8_t k : other_->receivedKeys()) typed.push_back(k);
      return typed.size() >= 2;
    }, 5)) << "the typed text reached the other program";
    EXPECT_EQ(typed, (std::vector<uint8_t>{38, 56}));
    uitest::drain(500);
    type("ctrl+2");
    EXPECT_TRUE(statusBecomes(QVRecordStatusPaused));
    type("ctrl+2");
    EXPECT_TRUE(statusBecomes(QVRecordStatusResumed));
    type("ctrl+1");
    ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
    ASSERT_TRUE(runUntil([&] { return listEntries().size() == listed + 1; }));
    const std::string path = listEntries().front().toDict().at("path").toString();
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened && info.video()) << path << ": " << info.error;
    EXPECT_EQ(QSize(info.video()->width, info.video()->height), c.size);
    const QImage picture = decoded::pictureAt(path, 1.0);  // the pointer gone from the region
    ASSERT_EQ(picture.size(), c.size);
    auto near = [&](int rootX, int rootY, uint32_t rgb) {
      const QRgb p = picture.pixel(rootX - c.origin.x(), rootY - c.origin.y());
      const bool same = std::abs(qRed(p) - int(rgb >> 16 & 0xff)) <= 40 && std::abs(qGreen(p) - int(rgb >> 8 & 0xff)) <= 40 &&
                        std::abs(qBlue(p) - int(rgb & 0xff)) <= 40;
      EXPECT_TRUE(same) << "root (" << rootX << ", " << rootY << "): " << std::hex << p;
    };
    near(375, 350, kPatch);
    near(305, 305, kPatch);
    near(445, 395, kPatch);
    near(290, 350, 0x226644);
    near(375, 290, 0x226644);
    near(460, 410, 0x226644);
    xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
    uitest::drain(200);
  }
}

// A start that the encoder refuses (a recordings folder that cannot be written) closes the overlay, gives the
// keyboard and the controls back and tells the user; the next start opens the overlay again.
TEST_F(HotKeyRecording, ARefusedAreaStartClosesTheOverlayAndAlerts) {
  std::vector<std::string> alerts;
  ui::Alert::setTestResponder([&](const ui::Alert& a) {
    alerts.push_back(a.messageText);
    return ui::ModalResponse::AlertFirstButtonReturn;
  });
  delegate_->fullScreenClicked(delegate_->customAreaBtn);
  uitest::drain(200);
  type("ctrl+1");
  ASSERT_TRUE(overlayShown());
  const char* videos = std::getenv("XDG_VIDEOS_DIR");
  const std::string saved = videos ? videos : "";
  ::setenv("XDG_VIDEOS_DIR", "/proc/no-such-folder", 1);
  chooseRegion(QVRecordVideoTypeArea);
  const bool refused = runUntil([&] { return !alerts.empty(); }, 5);
  ::setenv("XDG_VIDEOS_DIR", saved.c_str(), 1);
  ASSERT_TRUE(refused) << "no alert";
  EXPECT_EQ(alerts, (std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_RecordStart_Message")}));
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_TRUE(runUntil([&] { return recorder_->recordWindowControllerArray.empty(); }, 3)) << "the overlay stayed";
  EXPECT_TRUE(runUntil([&] { return ui::x11::inputFocus() == other_->id(); }, 5)) << "the focus went back";
  EXPECT_TRUE(shared_->backhomeBtn->isEnabled());
  for (ui::PopUpButton* c : {shared_->chooseViewItemBox, shared_->frameItemBox, shared_->fpstemBox, shared_->audioItemBox})
    EXPECT_TRUE(c && c->isEnabled());
  ui::Alert::setTestResponder(nullptr);
  type("ctrl+1");
  EXPECT_TRUE(overlayShown()) << "the next start opens the overlay";
  xdotool({"key", "Escape"});
  EXPECT_TRUE(runUntil([&] { return recorder_->recordWindowControllerArray.empty(); }));
}

// The tray menu is open when the hot key opens the overlay: the menu closes (off the display, not only hidden
// to Qt) before the overlay opens, so it is neither left over the overlay nor in the picture of the desktop that
// stands for the screen without a compositing manager; and the overlay takes the very next drag, recorded.
TEST_F(HotKeyRecording, TheHotKeyClosesTheOpenTrayMenuAndTheOverlayTakesTheDrag) {
  delegate_->addStatusItem();
  delegate_->fullScreenClicked(delegate_->customAreaBtn);
  uitest::drain(200);
  for (bool compositor : {true, false}) {
    SCOPED_TRACE(compositor ? "with a compositing manager" : "without a compositing manager");
    std::optional<testenv::WithoutCompositor> without;
    if (!compositor) {
      without.emplace();
      ASSERT_TRUE(without->stopped()) << "the test environment runs xcompmgr";
      ASSERT_TRUE(runUntil([] { return !ui::Window::compositingManagerRunning(); }, 5));
    }
    QMenu* menu = testenv::openTrayMenuByClick();
    ASSERT_NE(menu, nullptr) << "the tray menu opened";
    const auto menuWindow = static_cast<xcb_window_t>(menu->winId());
    auto mapped = [menuWindow] {
      xcb_connection_t* c = xcb_connect(nullptr, nullptr);
      auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, menuWindow), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      xcb_disconnect(c);
      return viewable;
    };
    ASSERT_TRUE(mapped());
    // The menu's middle and a point of the same desktop beside it, in root pixels.
    const QPoint middle = menu->mapToGlobal(menu->rect().center());
    const testenv::RootPixel inside = testenv::rootPixel(middle.x(), middle.y());
    const testenv::RootPixel beside = testenv::rootPixel(menu->mapToGlobal(QPoint(-40, 0)).x(), middle.y());
    const size_t listed = listEntries().size();
    xdotool({"key", "ctrl+1"});
    ASSERT_TRUE(overlayShown());
    uitest::drain(500);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(runUntil([&] { return !mapped(); }, 3)) << "the menu is still on the display";
    const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
    ASSERT_FALSE(shown.isNull());
    const QImage screen(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                        QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(screen.pixel(inside.x, inside.y) & 0xffffff, screen.pixel(beside.x, beside.y) & 0xffffff)
        << "the menu is drawn on the overlay";
    uitest::savePng(screen.copy(QRect(1200, 0, 720, 400)), std::string("screens/overlay-aftertraymenu") +
                                                               (compositor ? "" : "nocompositor") +
                                                               (testenv::screenScale() == 1 ? "" : "scale2") + "-en.png");
    chooseRegion(QVRecordVideoTypeArea);
    ASSERT_TRUE(statusBecomes(QVRecordStatusRecording)) << "the overlay did not take the drag";
    uitest::drain(800);
    type("ctrl+1");
    ASSERT_TRUE(statusBecomes(QVRecordStatusStopped));
    ASSERT_TRUE(runUntil([&] { return listEntries().size() == listed + 1; }));
    const mediaprobe::Info info = mediaprobe::probe(listEntries().front().toDict().at("path").toString());
    ASSERT_TRUE(info.opened && info.video());
    EXPECT_EQ(QSize(info.video()->width, info.video()->height), QSize(248, 168)) << "the dragged area";
    uitest::drain(300);
  }
}
