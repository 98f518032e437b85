// Hot keys and clicks typed into another program on the test display reach the controller.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <xcb/xcb.h>

#include "ControllerFixture.h"
#include "platform/ui/Screen.h"
#include "state/QVAlertBlocks.h"
#include "engine/QVRecordManager.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/View.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

namespace {

using testenv::xdotool;

class GlobalHotKeysTest : public ControllerTest {
 protected:
  void SetUp() override {
    testenv::requireX11();
    ControllerTest::SetUp();
    other_ = std::make_unique<testenv::TestWindow>(100, 100, 400, 300, 0x336699, "another program");
    other_->show();
    xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
    xdotool({"mousemove", "300", "250"});
    ASSERT_TRUE(ui::EventMonitor::isListeningToDisplay());
  }
  // Types the keys, then Ctrl+5 as a marker, and waits for the marker's toggle: the display's events come in
  // order, so the keys before it have been seen by then. Answers the toggles of the keys themselves.
  int togglesOf(const char* keys) {
    paletteToggles_ = 0;
    xdotool({"key", keys});
    xdotool({"key", "ctrl+5"});
    for (int i = 0; i < 250 && paletteToggles_ == 0; ++i) uitest::drain(20);
    for (int i = 0; i < 250 && paletteToggles_ < 2 && std::string(keys) == "ctrl+5"; ++i) uitest::drain(20);
    uitest::drain(50);
    return paletteToggles_ - 1;
  }
  // Runs the action, waits until the drawing key has acted `expected` times (or 5 s), then a little longer for
  // a second handling of the same press; answers the toggles.
  int togglesDuring(const std::function<void()>& action, int expected = 1) {
    paletteToggles_ = 0;
    action();
    for (int i = 0; i < 250 && paletteToggles_ < expected; ++i) uitest::drain(20);
    uitest::drain(400);
    return paletteToggles_;
  }
  // The main window on the display, its centre in root pixels.
  QPoint showMainWindow() {
    window_->makeKeyAndOrderFront();
    for (int i = 0; i < 250 && !window_->isVisible(); ++i) uitest::drain(20);
    uitest::drain(200);
    const ui::Rect f = window_->frame();
    return ui::Screen::pointToQt({f.midX(), f.midY()});
  }
  std::unique_ptr<testenv::TestWindow> other_;
};

uint32_t rootWindow() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_disconnect(c);
  return root;
}

// Runs an X tool on the test display with the arguments; answers its output, empty with a failure when it fails.
QString runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " " << args.join(' ').toStdString() << " failed";
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Caps Lock and Control swapped on the test display (the X modifier map follows) while the object lives; the
// keyboard's options and map are given back when it goes, whatever the test did.
class SwappedCapsAndControl {
 public:
  SwappedCapsAndControl() {
    for (const QString& line : runTool("setxkbmap", {"-query"}).split('\n'))
      if (line.startsWith("options:")) options_ = line.mid(8).trimmed();
    runTool("setxkbmap", {"-option", "ctrl:swapcaps"});
  }
  ~SwappedCapsAndControl() {
    QStringList args{"-option", ""};
    if (!options_.isEmpty()) args << "-option" << options_;
    runTool("setxkbmap", args);
  }

 private:
  QString options_;
};

}  // namespace

TEST_F(GlobalHotKeysTest, OnePressActsOnceInEveryFocusState) {
  shared()->isCanKeyEvent = true;
  const QPoint main = showMainWindow();
  const std::string mainId = std::to_string(window_->windowNumber());
  const std::string otherId = std::to_string(other_->id());
  auto focus = [&](const std::string& id) { xdotool({"windowfocus", "--sync", id}); uitest::drain(300); };
  auto pointer = [&](int x, int y) { xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); };

  focus(otherId);
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1) << "another program focused";
  focus(mainId);
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1) << "the main window focused";
  // Held for 1.5 s: the display repeats the key, the hot key acts once.
  EXPECT_EQ(togglesDuring([] { xdotool({"keydown", "ctrl+5", "sleep", "1.5", "keyup", "ctrl+5"}); }), 1)
      << "a held key with the main window focused";
  // The focus leaves the application and the key follows at once, before the application saw the change.
  EXPECT_EQ(togglesDuring([&] { xdotool({"windowfocus", otherId, "key", "ctrl+5"}); }), 1)
      << "right after the focus left the application";
  focus(mainId);
  EXPECT_EQ(togglesDuring([&] { xdotool({"windowfocus", mainId, "key", "ctrl+5"}); }), 1)
      << "right after the focus came to the application";
  // No window has the focus (the root has it, as without a window manager or after an alert closed): the key
  // goes to the window under the pointer, here the main window.
  pointer(main.x(), main.y());
  focus(std::to_string(rootWindow()));
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1) << "focus on the root, pointer on the main window";
  pointer(300, 250);
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1) << "focus on the root, pointer on another program";

  // A pop-up menu of the application holds the keyboard.
  focus(otherId);
  QMenu menu;
  menu.addAction("one");
  menu.addAction("two");
  menu.popup(QPoint(700, 400));
  for (int i = 0; i < 250 && !menu.isVisible(); ++i) uitest::drain(20);
  uitest::drain(300);
  ASSERT_TRUE(menu.isVisible());
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1) << "a pop-up menu open";
  EXPECT_FALSE(menu.isVisible()) << "the drawing tools opened under the pop-up menu";
  menu.hide();
  uitest::drain(200);
}

TEST_F(GlobalHotKeysTest, NoHotKeyActsWhileAModalAlertIsOpen) {
  shared()->isCanKeyEvent = true;
  showMainWindow();
  int duringAlert = -1;
  bool closed = false;
  // Inside the alert's own loop: the hot key typed, counted, the alert answered.
  QTimer::singleShot(500, [&] {
    paletteToggles_ = 0;
    xdotool({"key", "ctrl+5"});
    QTimer::singleShot(800, [&] {
      duringAlert = paletteToggles_;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
        closed = true;
      }
    });
  });
  QVAlertBlocks::showModleMessage("a message");
  ASSERT_TRUE(closed) << "the alert was a real modal window";
  EXPECT_EQ(duringAlert, 0) << "a hot key acted under the modal alert";
  EXPECT_TRUE(shared()->isCanKeyEvent) << "the gate is open again once the alert is answered";
  xdotool({"windowfocus", "--sync", std::to_string(other_->id())});
  EXPECT_EQ(togglesDuring([] { xdotool({"key", "ctrl+5"}); }), 1);
}

TEST_F(GlobalHotKeysTest, OnlyTheKeyWithItsModifiersActs) {
  shared()->isCanKeyEvent = true;
  struct Case {
    const char* keys;
    int toggles;
  } cases[] = {{"5", 0}, {"ctrl+5", 1}, {"ctrl+shift+5", 0}, {"alt+5", 0}, {"super+5", 0}, {"ctrl+5", 1}};
  for (const Case& c : cases) EXPECT_EQ(togglesOf(c.keys), c.toggles) << c.keys;
  // Before a record source is chosen, or while a dialog is open, nothing acts: the marker opens the gate again
  // when the key before it has been seen.
  shared()->isCanKeyEvent = false;
  paletteToggles_ = 0;
  xdotool({"key", "ctrl+5"});
  xdotool({"key", "ctrl+shift+9"});
  const uint64_t opener =
      ui::EventMonitor::addGlobalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [this](const ui::Event& e) {
        if (e.keyCode == ui::KeyCode::ANSI_9) shared()->isCanKeyEvent = true;
      });
  xdotool({"key", "ctrl+5"});
  for (int i = 0; i < 250 && paletteToggles_ == 0; ++i) uitest::drain(20);
  ui::EventMonitor::removeMonitor(opener);
  EXPECT_EQ(paletteToggles_, 1) << "only the key after the gate opened acts";
}

TEST_F(GlobalHotKeysTest, ModifiersAreTheKeysTheModifierMapNames) {
  shared()->isCanKeyEvent = true;
  showMainWindow();
  const std::string mainId = std::to_string(window_->windowNumber());
  const std::string otherId = std::to_string(other_->id());
  // The physical keys (X key codes): 37 is the left Control key, 66 Caps Lock.
  const std::string controlKey = "37", capsKey = "66";
  SwappedCapsAndControl swapped;
  ASSERT_TRUE(runTool("xmodmap", {"-pm"}).contains(QRegularExpression("control\\s+Control_L \\(0x42\\)")))
      << "Caps Lock's key is Control now";
  uitest::drain(300);
  // Types the key with the physical key held, then Ctrl+5 as a marker (xdotool types Control by the map's
  // Control key), and waits for the marker's toggle; answers the toggles of the key itself.
  auto togglesWithKeyHeld = [&](const std::string& held) {
    paletteToggles_ = 0;
    xdotool({"keydown", held, "key", "5", "keyup", held});
    xdotool({"key", "ctrl+5"});
    for (int i = 0; i < 250 && paletteToggles_ == 0; ++i) uitest::drain(20);
    uitest::drain(100);
    return paletteToggles_ - 1;
  };
  for (const std::string& focused : {otherId, mainId}) {
    const char* where = focused == otherId ? "another program focused" : "the main window focused";
    xdotool({"windowfocus", "--sync", focused});
    uitest::drain(300);
    EXPECT_EQ(togglesWithKeyHeld(capsKey), 1) << "the key the map makes Control; " << where;
    EXPECT_EQ(togglesWithKeyHeld(controlKey), 0) << "the key the map makes Caps Lock; " << where;
    xdotool({"key", controlKey});  // Caps Lock off again
  }
}

TEST_F(GlobalHotKeysTest, AClickInAnotherProgramArmsTheRing) {
  xdotool({"click", "1"});
  for (int i = 0; i < 250 && !shared()->recordManager()->timing.copy().click.isCursorClick; ++i) uitest::drain(20);
  const compositor::ClickState click = shared()->recordManager()->timing.copy().click;
  EXPECT_TRUE(click.isCursorClick);
  EXPECT_EQ(click.cursorEffectWidth, 30.0f);
}

TEST_F(GlobalHotKeysTest, TheTrayItemOnTheTrayHostDrivesTheSameActions) {
  ui::View panel(ui::Rect(0, 0, 100, 100));
  shared()->infoView = &panel;
  delegate_.addStatusItem();
  delegate_.refreshStateMenuItem();
  ui::StatusItem* item = shared()->statusItem;
  for (int i = 0; i < 250 && !item->isShownInTray(); ++i) uitest::drain(20);
  ASSERT_TRUE(item->isShownInTray()) << "the test display runs a tray host (trayer)";

  // The icon's window in the tray: a click on it opens the menu, a click on an item chooses it.
  QWidget* icon = nullptr;
  for (int i = 0; i < 250 && !icon; ++i) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (std::string(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible()) icon = w;
    if (!icon) uitest::drain(20);
  }
  ASSERT_NE(icon, nullptr);
  // The tray host takes the icon's window in (it is no longer the root's child); its place on the screen is
  // then the X server's to tell.
  QPoint iconCenter;
  {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto iconWindow = static_cast<xcb_window_t>(icon->winId());
    auto parentOf = [&] {
      auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, iconWindow), nullptr);
      const xcb_window_t parent = t ? t->parent : root;
      std::free(t);
      return parent;
    };
    for (int i = 0; i < 250 && parentOf() == root; ++i) uitest::drain(20);
    ASSERT_NE(parentOf(), root) << "the tray host took the icon in";
    uitest::drain(200);
    auto* r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, iconWindow, root, 0, 0), nullptr);
    ASSERT_NE(r, nullptr);
    iconCenter = QPoint(r->dst_x + icon->width() / 2, r->dst_y + icon->height() / 2);
    std::free(r);
    xcb_disconnect(c);
  }
  xdotool({"mousemove", std::to_string(iconCenter.x()), std::to_string(iconCenter.y())});
  xdotool({"click", "1"});
  QMenu* menu = nullptr;
  for (int i = 0; i < 250 && !menu; ++i) {
    uitest::drain(20);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
  }
  ASSERT_NE(menu, nullptr) << "the tray menu opened";
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_FALSE(menu->actions()[1]->isEnabled()) << "pause while nothing records";
  const QPoint drawItem = menu->mapToGlobal(menu->actionGeometry(menu->actions()[4]).center());
  xdotool({"mousemove", std::to_string(drawItem.x()), std::to_string(drawItem.y())});
  xdotool({"click", "1"});
  for (int i = 0; i < 250 && paletteToggles_ == 0; ++i) uitest::drain(20);
  EXPECT_EQ(paletteToggles_, 1);
  shared()->infoView = nullptr;
}
