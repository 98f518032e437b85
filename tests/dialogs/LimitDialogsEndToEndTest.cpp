// The recording-limit dialogs as a user meets them on the test display: opened from the main window's split
// and timer buttons and from its start menu (a real pop-up menu and submenu), filled and confirmed with
// xdotool, then recordings that split into 3 s parts, stop by themselves after 2 s (and quit the application
// when so chosen), and stop after a 5 s custom duration. Every file is decoded.
//
// A modal dialog and a pop-up menu run their own event loops on the main thread; the user's steps therefore
// come from a second thread, which asks the main thread where things are (onMain) and acts with xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "MediaProbe.h"
#include "ServerGuard.h"
#include "UiTest.h"
#include "dialogs/AutoSplitSetsWindow.h"
#include "dialogs/AutoTimeSetWindow.h"
#include "dialogs/LimitDialogs.h"
#include "dialogs/TimeEndWindowColler.h"
#include "engine/EncodeManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;
using testenv::xdotool;

namespace {

const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool loopUntil(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (Clock::now() > end) return false;
    testenv::runMainLoop(0.02);
  }
  return true;
}

// Runs fn on the main thread, inside whichever loop runs there, and answers its result.
template <class F>
auto onMain(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  auto done = std::make_shared<std::promise<R>>();
  std::future<R> result = done->get_future();
  dispatch::main().async([fn, done]() mutable { done->set_value(fn()); });
  return result.get();
}

// Polls a main-thread condition from the user's thread.
bool waitOnMain(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!onMain(cond)) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The centre of a view on the display (root coordinates); call on the main thread.
QPoint rootCentre(ui::View& v) {
  const ui::Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
  return ui::Screen::pointToQt(v.window()->convertPointToScreen({inWindow.midX(), inWindow.midY()}));
}

bool clickRoot(QPoint p) {
  return testenv::movePointer(p.x(), p.y()) && xdotool({"click", "1"});
}

// Clicks the control the getter finds (run on the main thread) where the display shows it.
bool clickView(const std::function<ui::View*()>& find) {
  const std::optional<QPoint> at = onMain([find]() -> std::optional<QPoint> {
    ui::View* v = find();
    if (!v || !v->window()) return std::nullopt;
    return rootCentre(*v);
  });
  return at && clickRoot(*at);
}

// The item of the open pop-up menu whose text is `title`, clicked where it is shown.
bool clickMenuItem(const std::string& title) {
  const auto at = std::make_shared<std::optional<QPoint>>();
  const bool open = waitOnMain(
      [title, at] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction* a : menu->actions())
          if (a->text().remove('&') == QString::fromStdString(title) && menu->actionGeometry(a).isValid()) {
            *at = menu->mapToGlobal(menu->actionGeometry(a).center());
            return true;
          }
        return false;
      },
      5);
  return open && at->has_value() && clickRoot(**at);
}

template <class Dialog>
Dialog* modalDialog() {
  ui::Application* app = ui::Application::shared();
  ui::Window* w = app ? app->modalWindow() : nullptr;
  return w ? dynamic_cast<Dialog*>(w->windowController()) : nullptr;
}

// Replaces the text of the focused field with `text`, as typed.
bool typeInto(const std::string& text) {
  std::vector<std::string> keys{"key", "End"};
  for (int i = 0; i < 12; i++) keys.push_back("BackSpace");
  return xdotool(keys) && (text.empty() || xdotool({"type", "--delay", "30", text}));
}

std::vector<std::string> recordingsOf(const std::string& first) {
  std::vector<std::string> out;
  const fs::path p(first);
  const std::string stem = p.stem().string();
  for (const auto& e : fs::directory_iterator(p.parent_path()))
    if (e.path().filename().string().rfind(stem, 0) == 0) out.push_back(e.path().string());
  std::sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // rec.mp4, rec_part2.mp4, ..., rec_part10.mp4
  });
  return out;
}

class LimitDialogsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    fs::remove_all(testenv::home() + "/.config");  // a quit chosen by an earlier test is stored there
    fs::remove_all(testenv::home() + "/.cache");
    fs::remove_all(testenv::home() + "/Videos");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    selection::QVRecordScreenWindowController::install();
    dialogs::installLimitDialogs();
    AppDelegate::exitProcess = [this](int status) { exits_.push_back(status); };
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->makeKeyAndOrderFront();
    ASSERT_TRUE(loopUntil([&] { return window_->windowNumber() != 0 && window_->isVisible(); }, 5));
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    testenv::runMainLoop(0.3);
  }
  void TearDown() override {
    if (recorder_) {
      if (recorder_->status != QVRecordStatusStopped) delegate_->recordScreenClicked();
      if (exits_.empty()) shared_->quitSequence();
      recorder_->captrueScreenInputEnable(false);
    }
    testenv::runMainLoop(0.2);
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    DialogMakers::autoSplitSetsWindow = nullptr;
    DialogMakers::autoTimeSetWindow = nullptr;
    DialogMakers::timeEndWindowColler = nullptr;
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  // The user's steps on their own thread while the main thread runs its loops; answers whether all succeeded.
  bool asUser(const std::function<bool()>& steps, double seconds = 60) {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread user([&] {
      ok = steps();
      done = true;
    });
    const bool finished = loopUntil([&] { return done.load(); }, seconds);
    if (!finished) xdotool({"key", "Escape"});  // a menu or dialog left open would hold the loop
    loopUntil([&] { return done.load(); }, 10);
    user.join();
    return finished && ok;
  }
  bool waitStopped(double seconds) {
    return loopUntil([&] { return recorder_->status == QVRecordStatusStopped; }, seconds);
  }

  std::vector<int> exits_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
};

}  // namespace

TEST_F(LimitDialogsEndToEnd, ThreeSecondSplitGivesThreeSecondPartsThatHoldTheWholeRecording) {
  // The full-screen source first: its panel holds the split button.
  recorder_->recordAudioType = QVRecordAudioTypeNone;
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->fullScreenBtn; })) return false;
    return waitOnMain([&] { return !delegate_->infoView->isHidden(); }, 5);
  }));
  testenv::runMainLoop(0.5);
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->splitSetsBtn; })) return false;
    if (!waitOnMain([] { return modalDialog<dialogs::AutoSplitSetsWindow>() != nullptr; }, 5)) return false;
    auto control = [](ui::View* (*get)(dialogs::AutoSplitSetsWindow&)) {
      return [get]() -> ui::View* {
        auto* d = modalDialog<dialogs::AutoSplitSetsWindow>();
        return d ? get(*d) : nullptr;
      };
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!clickView(control([](dialogs::AutoSplitSetsWindow& d) -> ui::View* { return d.checkBox; })) ||
        !clickView(control([](dialogs::AutoSplitSetsWindow& d) -> ui::View* { return d.timeField; })) ||
        !typeInto("3"))
      return false;
    if (!clickView(control([](dialogs::AutoSplitSetsWindow& d) -> ui::View* { return d.okBtn; }))) return false;
    return waitOnMain([] { return ui::Application::shared()->modalWindow() == nullptr; }, 5);
  }));
  EXPECT_EQ(UserDefaults::standard().integerForKey("SplitType"), 1);
  EXPECT_EQ(UserDefaults::standard().integerForKey("SplitTime"), 3);
  EXPECT_EQ(recorder_->encodeManager()->splitTime, 3);
  EXPECT_TRUE(shared_->isAutoSplitOnce);
  EXPECT_TRUE(shared_->isCanKeyEvent);

  // A full-screen recording of about 7.5 s from the main window's record button, without sound.
  recorder_->recordAudioType = QVRecordAudioTypeNone;
  shared_->fps = 25;
  ASSERT_EQ(recorder_->recordVideoType, QVRecordVideoTypeFullScreen);
  ASSERT_TRUE(asUser([&] { return clickView([&] { return delegate_->recordBtn; }); }));
  ASSERT_TRUE(loopUntil([&] { return recorder_->status == QVRecordStatusRecording; }, 10));
  const std::string first = shared_->outputPath.get();
  testenv::runMainLoop(7.5);
  ASSERT_TRUE(asUser([&] { return clickView([&] { return delegate_->recordBtn; }); }));
  ASSERT_TRUE(waitStopped(10));
  // The recording's length as the recordings list has it.
  const foundation::PlistValue list = foundation::readPlistFile(AppDelegate::plistPath());
  ASSERT_EQ(list.type(), foundation::PlistValue::Type::Array);
  ASSERT_FALSE(list.toArray().empty());
  const foundation::PlistDict entry = list.toArray()[0].toDict();
  EXPECT_EQ(entry.at("path").toString(), first);
  const double recorded = entry.at("duration").toDouble();
  EXPECT_EQ(UserDefaults::standard().integerForKey("SplitType"), 0) << "the split held for that recording only";
  EXPECT_FALSE(shared_->isAutoSplitOnce);

  const std::vector<std::string> parts = recordingsOf(first);
  ASSERT_GT(recorded, 6.2) << "long enough for two whole parts";
  ASSERT_EQ(parts.size(), static_cast<size_t>(std::ceil(recorded / 3 - 0.05))) << "3 s parts and the rest";
  EXPECT_EQ(parts[0], first);
  // One frame interval: 1/25 s, or the longest step between frames where a loaded machine captured fewer.
  double frame = 1.0 / 25;
  double total = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    SCOPED_TRACE(parts[i]);
    const mediaprobe::Info info = mediaprobe::probe(parts[i]);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_TRUE(info.video());
    const mediaprobe::Decoded decoded = mediaprobe::decodeVideo(parts[i]);
    EXPECT_GT(decoded.frames, 0);
    EXPECT_EQ(decoded.errors, 0) << "every part decodes";
    std::vector<double> pts = decoded.pts;
    std::sort(pts.begin(), pts.end());
    for (size_t k = 1; k < pts.size(); k++) frame = std::max(frame, pts[k] - pts[k - 1]);
    const double length = info.video()->span;
    if (i + 1 < parts.size() && !testenv::kSanitizerBuild) {
      EXPECT_NEAR(length, 3.0, frame + 1e-3);
    }
    total += length;
  }
  EXPECT_NEAR(total, recorded, 2 * frame + 0.05) << "nothing lost or doubled at the cuts";
}

TEST_F(LimitDialogsEndToEnd, TwoSecondAutoStopStopsTheRecordingAndQuitsWhenChosen) {
  // Sound only, from the main window's source button.
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->audioBtn; })) return false;
    return waitOnMain([&] { return recorder_->recordVideoType == QVRecordVideoTypeAudioOnly; }, 5);
  }));
  testenv::runMainLoop(0.5);
  using D = dialogs::AutoTimeSetWindow;
  auto control = [](ui::View* (*get)(D&)) {
    return [get]() -> ui::View* {
      auto* d = modalDialog<D>();
      return d ? get(*d) : nullptr;
    };
  };
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->startSetsBtn; })) return false;
    if (!clickMenuItem(localizedStringForKey("ID_MAINPOPMENU_AUTOSTOP")) ||
        !clickMenuItem(localizedStringForKey("ID_MAINPOPMENU_AUTOSTOP_2")))
      return false;
    if (!waitOnMain([] { return modalDialog<D>() != nullptr; }, 5)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!clickView(control([](D& d) -> ui::View* { return d.checkBox; })) ||
        !clickView(control([](D& d) -> ui::View* { return d.timeField; })) || !typeInto("2"))
      return false;
    if (!clickView(control([](D& d) -> ui::View* { return d.finshpopBtn; })) ||
        !clickMenuItem(localizedStringForKey("chCtrl4")))
      return false;
    if (!clickView(control([](D& d) -> ui::View* { return d.okBtn; }))) return false;
    return waitOnMain([] { return ui::Application::shared()->modalWindow() == nullptr; }, 5);
  }));
  UserDefaults& d = UserDefaults::standard();
  EXPECT_EQ(d.integerForKey("IsAutoStop"), 1);
  EXPECT_EQ(d.doubleForKey("AutoStop_Time"), 2);
  EXPECT_EQ(d.integerForKey("AutoStop_FinshIndex"), 2);
  EXPECT_EQ(shared_->finshpopIndex, 2);

  // The start menu's record-with-auto-stop item; nothing else stops it.
  ASSERT_TRUE(asUser([&] {
    return clickView([&] { return delegate_->startSetsBtn; }) &&
           clickMenuItem(localizedStringForKey("ID_MAINPOPMENU_AUTOSTOP")) &&
           clickMenuItem(localizedStringForKey("ID_MAINPOPMENU_AUTOSTOP_1"));
  }));
  ASSERT_TRUE(loopUntil([&] { return recorder_->status != QVRecordStatusStopped; }, 5));
  const std::string path = shared_->outputPath.get();
  const auto started = Clock::now();
  ASSERT_TRUE(waitStopped(12)) << "the auto-stop stops it";
  if (!testenv::kSanitizerBuild) {
    EXPECT_LT(since(started), 9);
  }
  EXPECT_EQ(exits_, std::vector<int>{0}) << "then the application quits";
  EXPECT_EQ(d.integerForKey("IsAutoStop"), 0) << "the rule held for that recording only";
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.audio());
  EXPECT_NEAR(info.length(), 2.0, 0.7);
}

TEST_F(LimitDialogsEndToEnd, FiveSecondCustomDurationStopsTheRecording) {
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->audioBtn; })) return false;
    return waitOnMain([&] { return recorder_->recordVideoType == QVRecordVideoTypeAudioOnly; }, 5);
  }));
  testenv::runMainLoop(0.5);
  using D = dialogs::TimeEndWindowColler;
  const auto dialog = std::make_shared<D*>(nullptr);
  DialogMakers::timeEndWindowColler = [dialog] {
    auto made = std::make_unique<D>();
    *dialog = made.get();
    return made;
  };
  auto control = [dialog](ui::View* (*get)(D&)) {
    return [dialog, get]() -> ui::View* { return *dialog ? get(**dialog) : nullptr; };
  };
  ASSERT_TRUE(asUser([&] {
    if (!clickView([&] { return delegate_->timeSetsBtn; })) return false;
    if (!waitOnMain([dialog] { return *dialog && (*dialog)->window()->isVisible(); }, 5)) return false;
    if (onMain([] { return ui::Application::shared()->modalWindow() != nullptr; })) return false;  // not modal
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!clickView(control([](D& d) -> ui::View* { return d.customTimeBtn; }))) return false;
    if (!clickView(control([](D& d) -> ui::View* { return d.secCover; })) ||
        !xdotool({"type", "--delay", "30", "5"}))
      return false;
    return clickView(control([](D& d) -> ui::View* { return d.okBtn; })) &&
           waitOnMain([dialog] { return !(*dialog)->window()->isVisible(); }, 5);
  }));
  EXPECT_EQ(shared_->endTimeType, 3);
  EXPECT_EQ(shared_->recordEndTimeDuration, 5);
  EXPECT_EQ(UserDefaults::standard().integerForKey("IsAutoStop"), 0) << "no auto-stop is armed";

  ASSERT_TRUE(asUser([&] { return clickView([&] { return delegate_->recordBtn; }); }));
  ASSERT_TRUE(loopUntil([&] { return recorder_->status != QVRecordStatusStopped; }, 5));
  const std::string path = shared_->outputPath.get();
  const auto started = Clock::now();
  ASSERT_TRUE(waitStopped(20)) << "the duration stops it";
  if (!testenv::kSanitizerBuild) {
    EXPECT_LT(since(started), 12);
  }
  EXPECT_TRUE(exits_.empty());
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NEAR(info.length(), 5.0, 0.7);
}
