#include "Application.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "EventMonitor.h"
#include "Internal.h"
#include "Menu.h"
#include "Screen.h"
#include "StatusItem.h"
#include "TextField.h"
#include "Window.h"
#include "platform/foundation/Log.h"
#include "platform/ui/x11/WindowSystem.h"
#include "platform/ui/x11/XlibExit.h"

// QtGui's own entry for input handed over as the display's (QTest uses it): positions in Qt's global coordinates.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace ui {
namespace {

Application* g_app = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;

// Qt's X11 layer says this just before it calls exit(1) on a broken display connection.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_app && message.contains(QLatin1String("The X11 connection broke"))) g_app->displayDidDisconnect();
  if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
}

constexpr const char* kReopenInterface = "io.screentake.Application";

}  // namespace

namespace detail {

// Sees every input event at the windows, before Qt hands it to a widget: local monitors, tracking areas, key
// equivalents and key delivery to the first responder.
class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (!obj->isWindowType()) return false;
    EventScope scope;
    switch (ev->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        return mouse(static_cast<QWindow*>(obj), static_cast<QMouseEvent*>(ev));
      case QEvent::Enter: {
        Window* w = Dispatch::windowOfQWindow(static_cast<QWindow*>(obj));
        if (w) {
          auto* e = static_cast<QEnterEvent*>(ev);
          Event m = makeMouse(static_cast<QWindow*>(obj), w, EventType::MouseMoved, e->position(), Qt::NoModifier);
          w->updateTracking(&m);
          bringQtPointerUpToDate(static_cast<QWindow*>(obj), static_cast<int>(e->timestamp()));
        }
        return false;
      }
      case QEvent::Leave:
        if (Window* w = Dispatch::windowOfQWindow(static_cast<QWindow*>(obj))) w->pointerLeft();
        return false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return key(static_cast<QWindow*>(obj), static_cast<QKeyEvent*>(ev));
      default:
        return false;
    }
  }

 private:
  static Event makeMouse(QWindow* qw, Window* w, EventType type, const QPointF& pos, Qt::KeyboardModifiers mods) {
    Event e;
    e.type = type;
    e.window = w;
    e.timestamp = Dispatch::now();
    e.modifierFlags = Dispatch::modifiersFromQt(mods);
    if (w)
      e.locationInWindow = Point{pos.x(), qw->height() - pos.y()};
    else
      e.locationInWindow = Screen::pointFromQt(qw->mapToGlobal(pos));
    return e;
  }

  // Qt drops a pointer move to where it last saw the pointer, and it sees none of the moves over other programs'
  // windows: the first move onto a window that just opened under the pointer, back to that old place (where the
  // user last hovered a window of ours), would be lost. On entering one of our windows Qt is handed the
  // pointer's place now as a move from the display (on the next turn of the loop, not inside its own enter).
  static void bringQtPointerUpToDate(QWindow* entered, int timestamp) {
    QTimer::singleShot(0, entered, [window = QPointer<QWindow>(entered), timestamp] {
      int px = 0, py = 0;
      if (!window || !window->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton ||
          !x11::pointerPixel(px, py))
        return;
      // Qt's global coordinates: each screen's top-left corner in pixels, the rest divided by its scale.
      QPointF global(px, py);
      for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const double k = s->devicePixelRatio();
        if (px >= g.x() && py >= g.y() && px < g.x() + g.width() * k && py < g.y() + g.height() * k) {
          global = QPointF(g.x() + (px - g.x()) / k, g.y() + (py - g.y()) / k);
          break;
        }
      }
      if (QGuiApplication::topLevelAt(global.toPoint()) != window) return;
      qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                          QGuiApplication::keyboardModifiers(), timestamp);
    });
  }

  // Presses of one button close together in time and place count up (2 for a double click), as the
  // platform's click count does.
  int countClick(QMouseEvent* me) {
    // When the press happened (the server's time stamp), not when it is handled: a busy main loop handles
    // two slow clicks back to back.
    const double now = me->timestamp() ? me->timestamp() / 1000.0 : Dispatch::now();
    const QPointF at = me->globalPosition();
    const QStyleHints* hints = QGuiApplication::styleHints();
    const bool again = me->button() == lastButton_ && now - lastPress_ <= hints->mouseDoubleClickInterval() / 1000.0 &&
                       (at - lastAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
    clicks_ = again ? clicks_ + 1 : 1;
    lastPress_ = now;
    lastAt_ = at;
    lastButton_ = me->button();
    g_pressClickCount = clicks_;
    ++g_pressSerial;
    return clicks_;
  }
  double lastPress_ = -1e9;
  QPointF lastAt_;
  Qt::MouseButton lastButton_ = Qt::NoButton;
  int clicks_ = 0;
  Qt::MouseButton pressPending_ = Qt::NoButton;  // pressed and not yet released

  bool mouse(QWindow* qw, QMouseEvent* me) {
    Window* w = Dispatch::windowOfQWindow(qw);
    EventType type = EventType::None;
    const Qt::MouseButton b = me->button();
    switch (me->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        type = b == Qt::LeftButton ? EventType::LeftMouseDown : b == Qt::RightButton ? EventType::RightMouseDown : EventType::OtherMouseDown;
        break;
      case QEvent::MouseButtonRelease:
        type = b == Qt::LeftButton ? EventType::LeftMouseUp : b == Qt::RightButton ? EventType::RightMouseUp : EventType::OtherMouseUp;
        break;
      default:
        type = (me->buttons() & Qt::LeftButton)    ? EventType::LeftMouseDragged
               : (me->buttons() & Qt::RightButton) ? EventType::RightMouseDragged
               : me->buttons() != Qt::NoButton     ? EventType::OtherMouseDragged
                                                   : EventType::MouseMoved;
        break;
    }
    // Qt's double-click event that follows its own second press is no press of its own; one that comes in place
    // of the press is that press.
    const bool pressed = pressPending_ == b;
    if (me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick) pressPending_ = b;
    if (me->type() == QEvent::MouseButtonRelease && pressPending_ == b) pressPending_ = Qt::NoButton;
    if (me->type() == QEvent::MouseButtonDblClick && pressed) return false;
    Event e = makeMouse(qw, w, type, me->position(), me->modifiers());
    e.clickCount = me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick ? countClick(me) : 1;
    e.buttonNumber = b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 1 : 2;
    Weak<Window> weak(w);
    if (!EventMonitor::runLocalMonitors(e)) return true;
    // A monitor may have closed and destroyed the window: nothing of it is touched any more.
    if (w && !weak) return true;
    if (w && (type == EventType::MouseMoved || type == EventType::LeftMouseUp)) w->updateTracking(&e);
    return false;
  }

  bool key(QWindow* qw, QKeyEvent* ke) {
    Window* w = Dispatch::windowOfQWindow(qw);
    Event e = Dispatch::keyEvent(*ke);
    e.window = w;
    Weak<Window> weak(w);
    if (!EventMonitor::runLocalMonitors(e)) return true;
    // A monitor may have dropped the window's controller (Escape on an overlay): re-read it.
    if (w && !weak) return true;
    if (e.type != EventType::KeyDown) return false;
    if (w && w->performKeyEquivalent(e)) return true;
    if (w && !weak) return true;
    if ((e.modifierFlags & (ModifierFlag::Command | ModifierFlag::Option | ModifierFlag::Control)) && g_app &&
        g_app->mainMenu() && g_app->mainMenu()->performKeyEquivalent(e))
      return true;
    if (!w) return false;
    // A native editor with the focus (the field editor) takes its keys; else the first responder does.
    QWidget* focus = QApplication::focusWidget();
    const bool nativeEditor = focus && focus->window() == w->widget() && !dynamic_cast<ViewWidget*>(focus) &&
                              focus != w->widget();
    if (nativeEditor) return false;
    w->firstResponder()->keyDown(e);
    return true;
  }
};

// Answers the second launch's call.
class ReopenObject : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kReopenInterface || message.member() != "Reopen") return false;
    connection.send(message.createReply());
    if (g_app) postToMainLoop([] {
        if (g_app) g_app->handleReopen();
      });
    return true;
  }
  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"io.screentake.Application\"><method name=\"Reopen\"/></interface>");
  }
};

}  // namespace detail

struct Application::Impl {
  std::unique_ptr<QApplication> app;
  std::vector<Window*> windows;
  Weak<Window> mainWindow;
  detail::InputFilter filter;
  struct Modal {
    QEventLoop loop;
    long code = ModalResponse::Stop;
    Window* window = nullptr;
  };
  std::vector<Modal*> modals;
  std::unique_ptr<detail::ReopenObject> reopen;
  bool pendingTerminate = false;
};

Application::Application(int& argc, char** argv, const std::string& name) : d_(std::make_unique<Impl>()) {
  g_app = this;
  QApplication::setApplicationName(QString::fromStdString(name));
  d_->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  d_->app->installEventFilter(&d_->filter);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
    if (previous != onQtMessage) g_previousMessageHandler = previous;
    if (auto* native = d_->app->nativeInterface<QNativeInterface::QX11Application>()) xlibDisplay_ = native->display();
    x11::setXlibExitHandler(xlibDisplay_, [] {
      if (g_app) g_app->finishAfterDisplayLoss();
    });
  }
  QObject::connect(d_->app.get(), &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState s) {
    if (!delegate_) return;
    if (s == Qt::ApplicationActive)
      delegate_->applicationDidBecomeActive(*this);
    else if (s == Qt::ApplicationInactive)
      delegate_->applicationDidResignActive(*this);
  });
}

Application::~Application() {
  d_->app->removeEventFilter(&d_->filter);
  mainMenu_.reset();
  if (d_->reopen) QDBusConnection::sessionBus().unregisterObject("/io/screentake/Application");
  g_app = nullptr;
}

Application* Application::shared() { return g_app; }

namespace {
int g_signalPipe[2] = {-1, -1};
void onTerminationSignal(int) {
  const char byte = 1;
  if (g_signalPipe[1] >= 0) [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}
}  // namespace

void Application::terminateOnSignals() {
  if (g_signalPipe[0] >= 0) return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    foundation::consoleLog("application: no pipe for the termination signals; they end the process at once");
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, d_->app.get());
  QObject::connect(notifier, &QSocketNotifier::activated, [this] {
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    foundation::consoleLog("application: asked to quit by a signal");
    terminate();
  });
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int Application::run() {
  if (delegate_) delegate_->applicationWillFinishLaunching(*this);
  detail::postToMainLoop([this] {
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
  });
  if (terminating_) return 0;
  return QApplication::exec();
}

void Application::terminate() {
  if (terminating_) return;
  const TerminateReply reply = delegate_ ? delegate_->applicationShouldTerminate(*this) : TerminateReply::Now;
  if (reply == TerminateReply::Cancel) return;
  if (reply == TerminateReply::Later) {
    d_->pendingTerminate = true;
    return;
  }
  terminating_ = true;
  if (delegate_) delegate_->applicationWillTerminate(*this);
  // Leaves every loop running, the modal ones included.
  QCoreApplication::exit(0);
}

void Application::displayDidDisconnect() {
  if (displayLost_) return;
  displayLost_ = true;
  terminating_ = true;
  foundation::consoleLog("application: the connection to the X display was lost; finishing what is recorded and "
                         "quitting");
  // Xlib (under Qt) ends the process at its first failed request, and the clean-up's window calls would make
  // one: it is made to fail now, and the clean-up runs from its exit handler. (Window titles, which go
  // through Xlib each time, are not sent once the display is lost.)
  x11::failXlibDisplay(xlibDisplay_);
  finishAfterDisplayLoss();
}

void Application::finishAfterDisplayLoss() {
  static bool finishing = false;
  if (!finishing) {
    finishing = true;
    if (!displayLost_) {
      // Xlib found the connection broken before Qt told.
      displayLost_ = true;
      terminating_ = true;
      foundation::consoleLog("application: the connection to the X display was lost; finishing what is recorded "
                             "and quitting");
    }
    if (delegate_) delegate_->applicationWillTerminate(*this);
  } else {
    foundation::consoleLog("application: Xlib failed again during the clean-up of the lost display; it is cut short");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // The capture and sound threads still run: no static may be destroyed under them.
  ::_exit(1);
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
  if (!d_->pendingTerminate) return;
  d_->pendingTerminate = false;
  if (!shouldTerminate) return;
  terminating_ = true;
  if (delegate_) delegate_->applicationWillTerminate(*this);
  QCoreApplication::exit(0);
}

void Application::handleReopen() {
  bool visible = false;
  for (Window* w : d_->windows) visible = visible || w->isVisible();
  // The application comes forward whatever the delegate does with its windows (a second launch).
  if (delegate_ && !delegate_->applicationShouldHandleReopen(*this, visible)) {
    activateIgnoringOtherApps(true);
    return;
  }
  if (!visible) {
    Window* w = mainWindow();
    if (!w && !d_->windows.empty()) w = d_->windows.front();
    if (w) w->makeKeyAndOrderFront();
  }
  activateIgnoringOtherApps(true);
}

bool Application::claimSingleInstance(const std::string& busName) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    foundation::consoleLog("no session bus: a second launch cannot hand over to this one");
    return true;
  }
  const QString name = QString::fromStdString(busName);
  if (bus.registerService(name)) {
    d_->reopen = std::make_unique<detail::ReopenObject>();
    bus.registerVirtualObject("/io/screentake/Application", d_->reopen.get());
    return true;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(name, "/io/screentake/Application", kReopenInterface, "Reopen");
  QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    foundation::consoleLog("the running instance did not answer (%s); starting anyway",
                           reply.errorName().toUtf8().constData());
    return true;
  }
  return false;
}

bool Application::isActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void Application::activateIgnoringOtherApps(bool) {
  Window* w = keyWindow();
  if (!w) w = mainWindow();
  if (w && w->isVisible()) {
    if (w->widget()->isMinimized()) w->widget()->showNormal();
    // Brought forward like any ordered-front window: the raised levels are restacked above it.
    w->orderFront();
    w->makeKeyWindow();
  }
}

std::vector<Window*> Application::windows() const { return d_->windows; }

std::vector<Window*> Application::orderedWindows() const {
  std::vector<Window*> shown;
  for (Window* w : d_->windows)
    if (w->isVisible()) shown.push_back(w);
  std::stable_sort(shown.begin(), shown.end(), [](const Window* a, const Window* b) {
    return a->level() != b->level() ? a->level() > b->level() : a->orderSeq_ > b->orderSeq_;
  });
  return shown;
}

Window* Application::keyWindow() const {
  QWidget* active = QApplication::activeWindow();
  return active ? detail::Dispatch::windowOfWidget(active) : nullptr;
}

Window* Application::mainWindow() const {
  Window* w = d_->mainWindow.get();
  return w && w->isVisible() ? w : nullptr;
}

void Application::registerWindow(Window* w) { d_->windows.push_back(w); }

void Application::unregisterWindow(Window* w) {
  auto& v = d_->windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  for (Impl::Modal* m : d_->modals)
    if (m->window == w) {
      m->code = ModalResponse::Abort;
      m->window = nullptr;
      m->loop.quit();
    }
}

void Application::windowBecameKey(Window* w) {
  if (!w || !w->canBecomeMainWindow()) return;
  Window* old = d_->mainWindow.get();
  if (old == w) return;
  d_->mainWindow.reset(w);
  if (old && old->delegate()) old->delegate()->windowDidResignMain(*old);
  if (w->delegate()) w->delegate()->windowDidBecomeMain(*w);
  if (!badge_.empty()) {
    if (old) old->setTitleSuffix("");
    w->setTitleSuffix(badge_);
  }
}

long Application::runModalForWindow(Window& window) {
  Impl::Modal modal;
  modal.window = &window;
  d_->modals.push_back(&modal);
  QWidget* wd = window.widget();
  const bool wasVisible = wd->isVisible();
  const Qt::WindowModality old = wd->windowModality();
  if (wasVisible) wd->hide();
  wd->setWindowModality(Qt::ApplicationModal);
  window.makeKeyAndOrderFront();
  Weak<Window> w(&window);
  modal.loop.exec();
  if (w) {
    const bool visible = wd->isVisible();
    if (visible) wd->hide();
    wd->setWindowModality(old);
    if (visible) wd->show();
  }
  d_->modals.erase(std::remove(d_->modals.begin(), d_->modals.end(), &modal), d_->modals.end());
  return modal.code;
}

void Application::stopModal() { stopModalWithCode(ModalResponse::Stop); }

void Application::stopModalWithCode(long code) {
  if (d_->modals.empty()) return;
  d_->modals.back()->code = code;
  d_->modals.back()->loop.quit();
}

void Application::abortModal() { stopModalWithCode(ModalResponse::Abort); }

Window* Application::modalWindow() const { return d_->modals.empty() ? nullptr : d_->modals.back()->window; }

bool Application::sendEditAction(EditAction action) {
  Window* w = keyWindow();
  if (!w) return false;
  if (auto* fe = dynamic_cast<FieldEditor*>(w->firstResponder())) return fe->performEditAction(action);
  return false;
}

void Application::setMainMenu(std::unique_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

void Application::setBadgeLabel(const std::string& label) {
  badge_ = label;
  if (Window* w = d_->mainWindow.get()) w->setTitleSuffix(label);
  for (StatusItem* item : StatusBar::systemStatusBar().items()) item->refreshToolTip();
  // A dock that listens shows whole numbers as a count.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const bool number = !label.empty() && label.size() < 10 &&
                      std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isdigit(c); });
  QVariantMap props;
  props["count"] = number ? static_cast<qint64>(std::stoll(label)) : qint64(0);
  props["count-visible"] = number;
  QDBusMessage signal =
      QDBusMessage::createSignal("/io/screentake/Screentake", "com.canonical.Unity.LauncherEntry", "Update");
  signal << QStringLiteral("application://screentake.desktop") << props;
  bus.send(signal);
}

}  // namespace ui
