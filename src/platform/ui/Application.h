#pragma once
// The application object over QApplication: its delegate, its windows, modal loops, the main menu, the dock
// badge. One per process, made by main() before any window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Event.h"

namespace ui {

class Window;
class Menu;
class Responder;

enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

namespace ModalResponse {
constexpr long OK = 1;
constexpr long Cancel = 0;
constexpr long Stop = -1000;
constexpr long Abort = -1001;
constexpr long Continue = -1002;
constexpr long AlertFirstButtonReturn = 1000;
}  // namespace ModalResponse

// The standard edit actions a text field answers.
enum class EditAction { Cut, Copy, Paste, SelectAll };

class Application;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching(Application&) {}
  virtual void applicationDidFinishLaunching(Application&) {}
  virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::Now; }
  // Also told when the display went away (Application::isDisplayLost() then answers true): whatever it does
  // must not need the display; the process ends with status 1 when it returns.
  virtual void applicationWillTerminate(Application&) {}
  // The user asked for the application again: on Linux a second launch of it (it then hands over and exits).
  // Answer true to let the application order its windows front.
  virtual bool applicationShouldHandleReopen(Application&, bool hasVisibleWindows) { return true; }
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationDidResignActive(Application&) {}
};

class Application {
 public:
  // Makes the QApplication; `name` becomes the application's name.
  Application(int& argc, char** argv, const std::string& name = "Screentake");
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application (NSApp); none before it is made.
  static Application* shared();

  ApplicationDelegate* delegate() const { return delegate_; }
  void setDelegate(ApplicationDelegate* d) { delegate_ = d; }

  // Tells the delegate that launching finished on the first turn of the loop, then runs the main loop until
  // terminate(); answers the exit status.
  int run();
  // SIGTERM, SIGINT and SIGHUP end the application through terminate() on the main loop, so that a session
  // that ends, or Ctrl-C in a terminal, quits as the quit command does.
  void terminateOnSignals();
  // Asks the delegate; when it answers Now, tells it applicationWillTerminate and ends the main loop (run()
  // returns, and main() with it). Code after terminate() must not count on the process going on.
  void terminate();
  // Answers a TerminateReply::Later.
  void replyToApplicationShouldTerminate(bool shouldTerminate);
  bool isTerminating() const { return terminating_; }
  // The connection to the X display broke (the server ended, a logout): the delegate is told
  // applicationWillTerminate at once, one line is logged and the process ends with status 1, without
  // running the static destructors. Qt's own reaction would be exit(1) in the middle of its event handling,
  // and Xlib's (under Qt) the same at the clean-up's first window request.
  bool isDisplayLost() const { return displayLost_; }
  void displayDidDisconnect();
  // The clean-up of a lost display, once, then the end of the process (status 1).
  [[noreturn]] void finishAfterDisplayLoss();

  // Reopen: the delegate decides; by default the windows come to the front.
  void handleReopen();
  // Claims the application's name on the session bus. When another instance holds it, asks that one to reopen
  // and answers false: the caller exits. Without a session bus it answers true (the only instance, as far as
  // can be told) and logs why.
  bool claimSingleInstance(const std::string& busName);

  bool isActive() const;
  void activateIgnoringOtherApps(bool flag);
  std::vector<Window*> windows() const;
  // The shown windows from front to back as the layer stacked them: by level, then by last order-front.
  std::vector<Window*> orderedWindows() const;
  Window* keyWindow() const;
  Window* mainWindow() const;

  // Modal loops: runModalForWindow shows the window and runs until stopModal / stopModalWithCode / abortModal.
  long runModalForWindow(Window& window);
  void stopModal();
  void stopModalWithCode(long code);
  void abortModal();
  Window* modalWindow() const;

  // Sends a standard edit action to the first responder of the key window; true when it was handled.
  bool sendEditAction(EditAction action);

  Menu* mainMenu() const { return mainMenu_.get(); }
  void setMainMenu(std::unique_ptr<Menu> menu);

  // The dock badge: shown after the main window's title, in the status items' tool tips, and as the launcher
  // count (com.canonical.Unity.LauncherEntry) when the label is a whole number.
  const std::string& badgeLabel() const { return badge_; }
  void setBadgeLabel(const std::string& label);

  // --- The layer's own bookkeeping
  void registerWindow(Window* w);
  void unregisterWindow(Window* w);
  void windowBecameKey(Window* w);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  ApplicationDelegate* delegate_ = nullptr;
  std::unique_ptr<Menu> mainMenu_;
  std::string badge_;
  bool terminating_ = false;
  bool displayLost_ = false;
  void* xlibDisplay_ = nullptr;  // Qt's Xlib display, when on X11
};

}  // namespace ui
