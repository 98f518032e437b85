// The drawing palette on the test display, driven with xdotool as a user drives it: Ctrl+5 typed into another
// program and the tray item open and close it; a stroke drawn on the float panel during a full-screen
// recording is in the decoded video where and in the colour it was drawn, and only from then on; with the
// cursor tool a click reaches the window below the panel; the whiteboard covers the screen and takes strokes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "DecodedMedia.h"
#include "ServerGuard.h"
#include "annotation/DrawSettingsWindowController.h"
#include "engine/QVRecordManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusItem.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/ControllerFixture.h"
#include "support/TestWindow.h"

extern char** environ;

using testenv::xdotool;
using Palette = DrawSettingsWindowController;

namespace {

const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);

using Clock = std::chrono::steady_clock;

bool loopUntil(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (Clock::now() > end) return false;
    testenv::runMainLoop(0.01);
  }
  return true;
}

void pointerTo(int x, int y) {
  const auto at = windowserver::pointerLocation();
  if (at && at->x == x && at->y == y) return;
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// A drag on the display from one root point to another (top-left origin), in steps as a hand makes it.
void dragOnDisplay(QPoint from, QPoint to) {
  pointerTo(from.x(), from.y());
  xdotool({"mousedown", "1"});
  for (int i = 1; i <= 6; ++i)
    pointerTo(from.x() + (to.x() - from.x()) * i / 6, from.y() + (to.y() - from.y()) * i / 6);
  xdotool({"mouseup", "1"});
  testenv::runMainLoop(0.3);
}

// Where a view's middle lies on the root (top-left origin, pixels).
QPoint onDisplay(const ui::View& v) {
  const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
  return ui::Screen::pointToQt(v.window()->convertPointToScreen({r.midX(), r.midY()}));
}

void clickOnDisplay(const ui::View& v) {
  const QPoint p = onDisplay(v);
  pointerTo(p.x(), p.y());
  testenv::runMainLoop(0.1);
  xdotool({"click", "1"});
  testenv::runMainLoop(0.3);
}

QRgb screenPixel(int x, int y) {
  const windowserver::Image img = windowserver::imageOfScreenRect({double(x), double(y), 1, 1});
  return img.isNull() ? 0 : img.pixel(0, 0);
}

bool near(QRgb p, QRgb want, int tol = 40) {
  return std::abs(qRed(p) - qRed(want)) <= tol && std::abs(qGreen(p) - qGreen(want)) <= tol &&
         std::abs(qBlue(p) - qBlue(want)) <= tol;
}

// ---------------------------------------------------------------- the toggle, as the application has it

class PaletteToggle : public ControllerTest {
 protected:
  void SetUp() override {
    testenv::requireX11();
    ControllerTest::SetUp();
    Palette::install();
    shared()->isCanKeyEvent = true;
    other_ = std::make_unique<testenv::TestWindow>(100, 100, 400, 300, 0x336699, "another program");
    other_->show();
    xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
    pointerTo(300, 250);
    ASSERT_TRUE(ui::EventMonitor::isListeningToDisplay());
  }
  void TearDown() override {
    if (shared()->drawWindow) shared()->showDoodleToolAction(nullptr);
    ControllerTest::TearDown();
  }
  std::unique_ptr<testenv::TestWindow> other_;
};

TEST_F(PaletteToggle, CtrlFiveInAnotherProgramOpensAndClosesThePalette) {
  xdotool({"key", "ctrl+5"});
  ASSERT_TRUE(loopUntil([&] { return shared()->drawWindow && shared()->drawWindow->window()->isVisible(); }, 5));
  Palette* p = shared()->drawWindow.get();
  ASSERT_TRUE(loopUntil([&] { return p->panelWindow->windowNumber() != 0 && p->panelWindow->isVisible(); }, 3));
  // The palette has the keyboard now: the same key closes it.
  testenv::runMainLoop(1.0);
  xdotool({"key", "ctrl+5"});
  EXPECT_TRUE(loopUntil([&] { return !shared()->drawWindow; }, 5)) << "the second press closes it";
  // And opens it again from the other program.
  xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
  testenv::runMainLoop(1.0);
  xdotool({"key", "ctrl+5"});
  EXPECT_TRUE(loopUntil([&] { return bool(shared()->drawWindow); }, 5));
}

TEST_F(PaletteToggle, TheTrayItemOpensAndClosesThePalette) {
  ui::View panel(ui::Rect(0, 0, 100, 100));
  shared()->infoView = &panel;
  delegate_.addStatusItem();
  delegate_.refreshStateMenuItem();
  ui::StatusItem* item = shared()->statusItem;
  ASSERT_TRUE(loopUntil([&] { return item->isShownInTray(); }, 5)) << "the test display runs a tray host";
  QWidget* icon = nullptr;
  ASSERT_TRUE(loopUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (std::string(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible()) icon = w;
        return icon != nullptr;
      },
      5));
  // The tray host takes the icon's window in: its place is the server's to tell.
  auto iconCentre = [&] {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QPoint at;
    if (auto* r = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(icon->winId()), root, 0, 0), nullptr)) {
      at = QPoint(r->dst_x + icon->width() / 2, r->dst_y + icon->height() / 2);
      std::free(r);
    }
    xcb_disconnect(c);
    return at;
  };
  testenv::runMainLoop(0.5);
  for (bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "open" : "close");
    const QPoint at = iconCentre();
    pointerTo(at.x(), at.y());
    xdotool({"click", "1"});
    QMenu* menu = nullptr;
    ASSERT_TRUE(loopUntil(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
          return menu != nullptr;
        },
        5))
        << "the tray menu opened";
    ASSERT_EQ(menu->actions().size(), 5);
    const QPoint drawItem = menu->mapToGlobal(menu->actionGeometry(menu->actions()[4]).center());
    pointerTo(drawItem.x(), drawItem.y());
    xdotool({"click", "1"});
    EXPECT_TRUE(loopUntil([&] { return bool(shared()->drawWindow) == opens; }, 5));
  }
  shared()->infoView = nullptr;
}

// ---------------------------------------------------------------- drawing on the display

class DrawingOnTheDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    selection::QVRecordScreenWindowController::install();
    Palette::install();
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    app->fps = 25;
    app->framItemIndex = 1;
    app->isShowReverseTime = false;
    recorder->recordAudioType = QVRecordAudioTypeNone;
    auto& d = foundation::UserDefaults::standard();
    d.setDouble(8, "Linewidth");
    d.setObject(foundation::PlistValue(foundation::PlistDict{{"r", 0.1}, {"g", 0.85}, {"b", 0.2}, {"a", 1.0}}),
                "LineColor");
    pointerTo(1800, 300);
    app->showDoodleToolAction(nullptr);
    ASSERT_TRUE(loopUntil([&] { return palette() && palette()->window()->isVisible() &&
                                       palette()->panelWindow->windowNumber() != 0; }, 5));
    testenv::runMainLoop(0.5);
  }
  void TearDown() override {
    if (app->drawWindow) app->showDoodleToolAction(nullptr);
    if (recorder && recorder->status != QVRecordStatusStopped) recorder->stopRecording();
    if (recorder) {
      recorder->clearRecordWindowControllerArray();
      recorder->captrueScreenInputEnable(false);
    }
    testenv::runMainLoop(0.3);
  }
  Palette* palette() { return app->drawWindow.get(); }

  AppDelegate* app = nullptr;
  QVRecordManager* recorder = nullptr;
  static constexpr QRgb kStroke = 0xff1ad933;  // the stored line colour (0.1, 0.85, 0.2)
};

TEST_F(DrawingOnTheDisplay, AStrokeShowsInTheRecordingFromWhenItWasDrawn) {
  recorder->recordVideoType = QVRecordVideoTypeFullScreen;
  recorder->startRecordScreen();
  ASSERT_TRUE(loopUntil([&] { return recorder->status == QVRecordStatusRecording; }, 5));
  const auto started = Clock::now();
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.5);
  clickOnDisplay(*palette()->pencilBtn);
  ASSERT_EQ(palette()->selectToolIndex(), Palette::kPencilIndex) << "the pencil took the click on the display";
  const double drawnAt = std::chrono::duration<double>(Clock::now() - started).count();
  dragOnDisplay({600, 400}, {1000, 400});
  ASSERT_EQ(palette()->screenCanvas()->actionStroks.size(), 1u);
  EXPECT_TRUE(loopUntil([&] { return near(screenPixel(800, 400), kStroke); }, 3)) << "the stroke is on the screen";
  testenv::runMainLoop(1.5);
  recorder->stopRecording();
  recorder->clearRecordWindowControllerArray();

  // The full-screen picture starts at root (0, 2).
  const QImage before = decoded::pictureAt(path, std::max(0.2, drawnAt - 0.8));
  const QImage after = decoded::pictureAt(path, drawnAt + 2.0);
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  for (int x : {650, 800, 950}) {
    EXPECT_TRUE(near(after.pixel(x, 398), kStroke)) << x << " " << std::hex << after.pixel(x, 398);
    EXPECT_FALSE(near(before.pixel(x, 398), kStroke)) << x << " before it was drawn";
  }
  EXPECT_FALSE(near(after.pixel(800, 440), kStroke)) << "only where it was drawn";
}

TEST_F(DrawingOnTheDisplay, WithTheCursorToolClicksReachTheWindowBelow) {
  class Counter : public ui::View {
   public:
    using ui::View::View;
    int presses = 0;
    void mouseDown(const ui::Event&) override { ++presses; }
  };
  ui::Window below(ui::Rect(300, 300, 300, 200), ui::WindowStyleMask::Borderless);
  auto counter = std::make_unique<Counter>(ui::Rect(0, 0, 300, 200));
  Counter* c = counter.get();
  below.setContentView(std::move(counter));
  below.orderFront();
  ASSERT_TRUE(loopUntil([&] { return below.windowNumber() != 0 && below.isVisible(); }, 3));
  testenv::runMainLoop(0.3);
  palette()->panelWindow->orderFront();  // the panel over it, as when the palette opened last
  testenv::runMainLoop(0.3);

  ASSERT_EQ(palette()->selectToolIndex(), Palette::kCursorIndex);
  clickOnDisplay(*c);
  EXPECT_TRUE(loopUntil([&] { return c->presses == 1; }, 3)) << "the click went through the canvas";
  EXPECT_TRUE(palette()->screenCanvas()->actionStroks.empty());

  clickOnDisplay(*palette()->rectBtn);
  ASSERT_EQ(palette()->selectToolIndex(), Palette::kRectIndex);
  clickOnDisplay(*c);
  EXPECT_TRUE(loopUntil([&] { return palette()->screenCanvas()->actionStroks.size() == 1; }, 3))
      << "the canvas takes the press";
  EXPECT_EQ(c->presses, 1);
}

TEST_F(DrawingOnTheDisplay, TheWhiteboardCoversTheScreenAndTakesStrokes) {
  clickOnDisplay(*palette()->whiteBtn);
  ASSERT_TRUE(palette()->drawWindow);
  ui::Window* board = palette()->drawWindow->window();
  ASSERT_TRUE(loopUntil([&] { return board->windowNumber() != 0 && board->isVisible(); }, 3));
  testenv::runMainLoop(0.5);
  EXPECT_EQ(board->frame(), ui::Screen::mainScreen()->frame());
  EXPECT_TRUE(near(screenPixel(400, 600), qRgb(31, 31, 40), 6)) << "the whiteboard covers the desktop";
  dragOnDisplay({500, 600}, {900, 600});
  ASSERT_EQ(palette()->whiteCanvas()->actionStroks.size(), 1u);
  EXPECT_TRUE(palette()->screenCanvas()->actionStroks.empty());
  EXPECT_TRUE(loopUntil([&] { return near(screenPixel(700, 600), kStroke); }, 3)) << "the stroke is on the board";
}

}  // namespace

// ---------------------------------------------------------------- without a compositing manager

namespace {

// Runs the test binary's own disabled test of that name on a private display of its own, without a compositing
// manager; answers the child's exit status (0: passed).
int runOnPrivateDisplay(const std::string& test) {
  auto spawn = [](const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return pid_t(-1);
    return pid;
  };
  // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients: two runs side by
  // side never race for one.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24",
                              "-nolisten", "tcp", "-noreset"},
                             {});
  ::close(fds[1]);
  std::string number;
  char c;
  while (server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (server <= 0) return -1;
  if (number.empty()) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return -1;
  }
  const std::string display = ":" + number;
  int status = -1;
  const pid_t child = spawn({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                            {"DISPLAY=" + display});
  if (child > 0) waitpid(child, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(WithoutACompositingManager, TheCanvasIsShapedToItsStrokesAndStillTakesPresses) {
  testenv::requireX11();
  EXPECT_EQ(runOnPrivateDisplay("WithoutACompositingManager.DISABLED_OnThisDisplay"), 0)
      << "the run on a display without a compositing manager failed (its output is above)";
}

// Run by the test above, on its own display.
TEST(WithoutACompositingManager, DISABLED_OnThisDisplay) {
  testenv::requireX11();
  uitest::ensureApplication();
  ASSERT_FALSE(ui::Window::compositingManagerRunning());
  Palette::install();
  testenv::TestWindow desktop(0, 0, 1280, 720, 0x336699, "desktop");
  desktop.show();
  pointerTo(1100, 200);
  AppDelegate* app = AppDelegate::sharedInstance();
  foundation::UserDefaults::standard().setObject(
      foundation::PlistValue(foundation::PlistDict{{"r", 0.1}, {"g", 0.85}, {"b", 0.2}, {"a", 1.0}}), "LineColor");
  foundation::UserDefaults::standard().setDouble(8, "Linewidth");
  app->showDoodleToolAction(nullptr);
  Palette* p = app->drawWindow.get();
  ASSERT_TRUE(loopUntil([&] { return p->window()->isVisible() && p->panelWindow->windowNumber() != 0; }, 5));
  testenv::runMainLoop(0.5);
  constexpr QRgb kStroke = 0xff1ad933;
  EXPECT_TRUE(near(screenPixel(800, 300), 0xff336699, 4)) << "the empty canvas shows the desktop, not black";

  // With the cursor tool the desktop takes the click; with the pencil the canvas takes the press although
  // nothing is drawn there yet.
  clickOnDisplay(*p->pencilBtn);
  ASSERT_EQ(p->selectToolIndex(), Palette::kPencilIndex);
  dragOnDisplay({600, 400}, {1000, 400});
  ASSERT_EQ(p->screenCanvas()->actionStroks.size(), 1u) << "the shaped panel took the press";
  EXPECT_TRUE(loopUntil([&] { return near(screenPixel(800, 400), kStroke); }, 3)) << "the stroke shows";
  EXPECT_TRUE(near(screenPixel(800, 300), 0xff336699, 4)) << "the desktop shows around it";
  ASSERT_TRUE(p->panelWindow->shapeRegion());
  EXPECT_FALSE(p->panelWindow->shapeRegion()->empty());

  // Back to the cursor: presses go through again.
  clickOnDisplay(*p->cursorBtn);
  dragOnDisplay({600, 500}, {1000, 500});
  EXPECT_EQ(p->screenCanvas()->actionStroks.size(), 1u);
  app->showDoodleToolAction(nullptr);
  testenv::runMainLoop(0.3);
}
