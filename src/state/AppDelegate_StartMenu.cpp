// The start pop-up's choices (record, screenshot, countdown, auto-stop while idle; stop now or later while
// recording) and the openers of the settings window, the limit dialogs and the recordings window.
#include <cmath>
#include <cstdio>

#include "engine/EncodeManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/DialogControllers.h"
#include "state/LanguageManager.h"

using LanguageManager::localizedStringForKey;

std::function<std::unique_ptr<AutoTimeSetWindow>()> DialogMakers::autoTimeSetWindow;
std::function<std::unique_ptr<AutoSplitSetsWindow>()> DialogMakers::autoSplitSetsWindow;
std::function<std::unique_ptr<TimeEndWindowColler>()> DialogMakers::timeEndWindowColler;
std::function<std::unique_ptr<QVSetsWindowController>()> DialogMakers::setsWindowController;
std::function<std::unique_ptr<FileListWindowController>()> DialogMakers::fileListWindowController;

namespace {

// Centred on the main screen by sizes only (its own origin is not added), lowered by `lower` points.
void placeCentred(ui::Window* w, double lower = 0) {
  auto main = ui::Screen::mainScreen();
  if (!w || !main) return;
  const ui::Rect screen = main->frame();
  const ui::Rect frame = w->frame();
  w->setFrameOrigin({(screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2 - lower});
}

template <class T>
std::unique_ptr<T> make(const std::function<std::unique_ptr<T>()>& maker, const char* what) {
  std::unique_ptr<T> controller = maker ? maker() : nullptr;
  if (!controller) foundation::consoleLog("%s is not available", what);
  return controller;
}

void runModal(ui::WindowController& controller) {
  ui::Window* w = controller.window();
  ui::Application* app = ui::Application::shared();
  if (w && app) app->runModalForWindow(*w);
}

}  // namespace

void AppDelegate::startSetsItemChangeAction(ui::PopUpButton* popUp) {
  if (!popUp) return;
  ui::PopUpButton& sender = *popUp;
  sender.setTitle(sender.titleOfSelectedItem());
  AppDelegate* s = sharedInstance();
  const int index = sender.indexOfSelectedItem();
  if (s->recordManager()->encodeManager()->isWorking) {
    if (index == 1) {
      recordScreenClicked();
      return;
    }
    s->autoStop_StartTime = getNowTimeTimestamp();
    if (index == 2)
      s->autoStop_Duration = 600;
    else if (index == 3)
      s->autoStop_Duration = 1200;
    else if (index == 4)
      s->autoStop_Duration = 1800;
    else
      autoStopSetsAction(nullptr);
    return;
  }
  s->isShowReverseTime = false;
  s->startSetsItemIndex = index - 1;
  foundation::UserDefaults::standard().setInteger(index - 1, "StartItemIndex");
  if (index == 1)
    recordScreenClicked();
  else if (index == 2)
    screenshort();
}

void AppDelegate::countDownAction(ui::MenuItem* item) {
  sharedInstance()->isShowReverseTime = true;
  const std::string title = item ? item->title() : std::string();
  const struct {
    const char* key;
    int seconds;
  } choices[] = {{"ID_MAINPOPMENU_RECORDTIME1", 3}, {"ID_MAINPOPMENU_RECORDTIME2", 5}, {"ID_MAINPOPMENU_RECORDTIME3", 10}};
  for (const auto& choice : choices)
    if (title == localizedStringForKey(choice.key)) {
      foundation::UserDefaults::standard().setInteger(choice.seconds, "RECORDTIME_DURATION");
      break;
    }
  recordAfterScreenClicked();
}

void AppDelegate::autoStopSetsAction(ui::MenuItem* item) {
  if (item && item->title() == localizedStringForKey("ID_MAINPOPMENU_AUTOSTOP_1")) {
    recordAfterScreenClicked();
    return;
  }
  auto dialog = make(DialogMakers::autoTimeSetWindow, "the auto-stop dialog");
  if (!dialog) return;
  sharedInstance()->isCanKeyEvent = false;
  dialog->setFinshTypeSize(false);
  placeCentred(dialog->window());
  runModal(*dialog);
}

void AppDelegate::autoSplitSetsAction(ui::Control*) {
  auto dialog = make(DialogMakers::autoSplitSetsWindow, "the auto-split dialog");
  if (!dialog) return;
  sharedInstance()->isCanKeyEvent = false;
  placeCentred(dialog->window());
  runModal(*dialog);
}

void AppDelegate::timeSetsAction(ui::Control*) {
  AppDelegate* s = sharedInstance();
  AppDelegate* c = controls();
  // One dialog at a time: a second opening brings the open one forward.
  if (c->timeEndWindow_ && c->timeEndWindow_->window() && c->timeEndWindow_->window()->isVisible()) {
    s->isCanKeyEvent = false;
    c->timeEndWindow_->window()->makeKeyAndOrderFront();
    return;
  }
  auto dialog = make(DialogMakers::timeEndWindowColler, "the recording-duration dialog");
  if (!dialog) return;
  s->isCanKeyEvent = false;
  const double mainHeight = s->homeMainWindow ? s->homeMainWindow->frame().height() : 0;
  ui::Window* w = dialog->window();
  placeCentred(w, mainHeight);
  if (s->endTimeType == 3) {
    const double d = s->recordEndTimeDuration;
    const long h = static_cast<long>(std::floor(d / 3600));
    const long m = static_cast<long>(std::floor((d - static_cast<double>(h) * 3600) / 60));
    const long sec = static_cast<long>(d - static_cast<double>(h) * 3600 - static_cast<double>(m) * 60);
    auto fill = [](ui::TextField* f, long v) {
      char text[32];
      std::snprintf(text, sizeof text, "%02li", v);
      if (f) f->setStringValue(text);
    };
    fill(dialog->hourTime, h);
    fill(dialog->minTime, m);
    fill(dialog->secTime, sec);
  }
  if (w) w->orderFront();
  c->timeEndWindow_ = std::move(dialog);
}

void AppDelegate::settingAction(ui::Control*) {
  AppDelegate* c = controls();
  if (!c->setsWindow_) {
    c->setsWindow_ = make(DialogMakers::setsWindowController, "the settings window");
    if (!c->setsWindow_) return;
    c->setsWindowController = c->setsWindow_.get();
    placeCentred(c->setsWindow_->window());
  }
  sharedInstance()->isCanKeyEvent = false;
  c->setsWindow_->initMonitor();
  if (ui::Window* w = c->setsWindow_->window()) w->orderFront();
}

void AppDelegate::enterFileListAction(ui::Control*) {
  AppDelegate* c = controls();
  if (!c->fileListWindow_) {
    c->fileListWindow_ = make(DialogMakers::fileListWindowController, "the recordings window");
    if (!c->fileListWindow_) return;
    c->fileListVC = c->fileListWindow_.get();
    placeCentred(c->fileListWindow_->window());
  }
  if (ui::Window* w = c->fileListWindow_->window()) w->orderFront();
  c->fileListWindow_->setUPData();
}
