#pragma once
// What the record-control tests share: the main window's controls the record commands touch (a stand-in
// until the real window is driven), doubles of the dialogs, the recordings window and the region
// controller, the alerts shown, and the recordings list as read back from its file.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/DialogControllers.h"
#include "support/LogLines.h"

namespace rctest {

// The controls, in rows as the window has them, handed to an AppDelegate's references.
struct Controls {
  std::unique_ptr<ui::View> root = std::make_unique<ui::View>(ui::Rect(0, 0, 628, 197));

  template <class V>
  V* row(std::unique_ptr<V> control) {
    ui::View* r = root->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 100, 40)));
    return r->addSubview(std::move(control));
  }
  static std::unique_ptr<QVButton> button() { return std::make_unique<QVButton>(ui::Rect(0, 0, 30, 30)); }
  static std::unique_ptr<ui::PopUpButton> popUp(const std::vector<std::string>& items) {
    auto p = std::make_unique<ui::PopUpButton>(ui::Rect(0, 0, 120, 24));
    p->addItemsWithTitles(items);
    return p;
  }
  static std::unique_ptr<ui::TextField> field() { return std::make_unique<ui::TextField>(ui::Rect(0, 0, 80, 20)); }

  explicit Controls(AppDelegate* d) {
    const std::vector<std::string> sources{"", "System Sound", "Microphone", "System Sound & Microphone", "No Sound"};
    d->recordBtn = row(button());
    d->pauseOrReume = row(button());
    d->resumeAudioBtn = row(button());
    d->backhomeBtn = row(std::make_unique<ui::Button>(ui::Rect(0, 0, 30, 30)));
    d->framIm = row(button());
    d->fpsIm = row(button());
    d->captrueIm = row(button());
    d->audioIm = row(button());
    d->onlyAudio_AudioTypeIm = row(button());
    d->timeSetsBtn = row(button());
    d->fileListBtn = row(button());
    d->captrueItemBox = row(popUp({"", "On", "Off"}));
    d->audioItemBox = row(popUp(sources));
    d->onlyAudio_AudioTypePopBtn = row(popUp(sources));
    d->systemAudioBox = row(popUp({"", "On", "Off"}));
    d->micphoneBox = row(popUp({"", "On", "Off"}));
    d->screenItempopBtn = row(popUp({"", "Screen 1"}));
    d->chooseViewItemBox = row(popUp({"", "Full Screen"}));
    d->audioExtensionBox = row(popUp({".mp3", ".wav", ".m4a"}));
    d->startSetsItemBox = row(popUp({}));
    for (ui::TextField** f : {&d->recordCurrentTimelabel, &d->recordFileSizelabel, &d->audioprogressLabel,
                              &d->audioFileSizeLabel, &d->captrueRecordTimeLabel, &d->captrueFilesizeLabel,
                              &d->selectAudioTitleBoxLabel, &d->onlyAudio_AudioTypeTitle})
      *f = row(field());
    d->recordingTimeBgView = root->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 200, 30)));
    d->videoSetsView = root->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 200, 30)));
    d->progressView = root->addSubview(std::make_unique<NSVertProgressView>(ui::Rect(0, 0, 6, 60)));
    // The camera panel: its record button (tag 40), its record strip, its start/stop button.
    d->captrueInputView = root->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 628, 197)));
    d->captrueInputView->addSubview(button())->setTag(40);
    d->captrueRecordView = d->captrueInputView->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 628, 40)));
    d->captureRecordStopBtn = d->captrueRecordView->addSubview(button());
    d->captruesBox = d->captrueInputView->addSubview(popUp({"Test Pattern Camera"}));
  }
};

// The image a button shows, by name.
inline std::string imageOf(const ui::Button* b) { return b ? b->image().name() : std::string(); }

// Alerts answered instead of a person, their messages kept.
class Alerts {
 public:
  Alerts() {
    ui::Alert::setTestResponder([this](const ui::Alert& a) {
      std::lock_guard<std::mutex> l(m_);
      shown_.push_back(a.messageText);
      return 1000L;
    });
  }
  ~Alerts() { ui::Alert::setTestResponder(nullptr); }
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> l(m_);
    return shown_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> shown_;
};

using testenv::LogLines;

// The recordings list as the recordings window reads it.
inline foundation::PlistArray listEntries() {
  foundation::PlistValue v = foundation::readPlistFile(AppDelegate::plistPath());
  return v.type() == foundation::PlistValue::Type::Array ? v.toArray() : foundation::PlistArray{};
}

// How often the openers used the windows.
struct Openings {
  int fileListMade = 0, fileListReloads = 0, setsMade = 0, setsMonitors = 0, autoStopShown = 0, autoSplitShown = 0;
  bool hotKeysOffWhileModal = false;
  bool autoStopSizeField = true;
  TimeEndWindowColler* timeEnd = nullptr;
};

// Doubles of the windows: small windows that stop their modal loop as soon as it runs.
inline void installDialogDoubles(Openings& o) {
  struct ModalStop {
    static void whenShown(ui::WindowController& wc, std::function<void()> seen) {
      wc.setWindow(std::make_unique<ui::Window>(ui::Rect(0, 0, 300, 200), ui::WindowStyleMask::Titled));
      dispatch::main().async([seen] {
        seen();
        if (ui::Application* app = ui::Application::shared()) app->stopModal();
      });
    }
  };
  struct AutoTime : AutoTimeSetWindow {
    Openings* o;
    explicit AutoTime(Openings* o) : o(o) {
      ModalStop::whenShown(*this, [o] {
        ++o->autoStopShown;
        o->hotKeysOffWhileModal = !AppDelegate::sharedInstance()->isCanKeyEvent;
      });
    }
    void setFinshTypeSize(bool sizeField) override { o->autoStopSizeField = sizeField; }
  };
  struct AutoSplit : AutoSplitSetsWindow {
    explicit AutoSplit(Openings* o) {
      ModalStop::whenShown(*this, [o] { ++o->autoSplitShown; });
    }
  };
  struct TimeEnd : TimeEndWindowColler {
    std::unique_ptr<ui::View> fields = std::make_unique<ui::View>(ui::Rect(0, 0, 100, 30));
    TimeEnd() {
      setWindow(std::make_unique<ui::Window>(ui::Rect(0, 0, 320, 160), ui::WindowStyleMask::Titled));
      hourTime = fields->addSubview(std::make_unique<ui::TextField>(ui::Rect(0, 0, 30, 20)));
      minTime = fields->addSubview(std::make_unique<ui::TextField>(ui::Rect(0, 0, 30, 20)));
      secTime = fields->addSubview(std::make_unique<ui::TextField>(ui::Rect(0, 0, 30, 20)));
    }
  };
  struct Sets : QVSetsWindowController {
    Openings* o;
    explicit Sets(Openings* o) : o(o) {
      setWindow(std::make_unique<ui::Window>(ui::Rect(0, 0, 500, 400), ui::WindowStyleMask::Titled));
    }
    void initMonitor() override { ++o->setsMonitors; }
  };
  struct FileList : FileListWindowController {
    Openings* o;
    explicit FileList(Openings* o) : o(o) {
      setWindow(std::make_unique<ui::Window>(ui::Rect(0, 0, 600, 400), ui::WindowStyleMask::Titled));
    }
    void setUPData() override { ++o->fileListReloads; }
  };
  Openings* op = &o;
  DialogMakers::autoTimeSetWindow = [op] { return std::make_unique<AutoTime>(op); };
  DialogMakers::autoSplitSetsWindow = [op] { return std::make_unique<AutoSplit>(op); };
  DialogMakers::timeEndWindowColler = [op] {
    auto t = std::make_unique<TimeEnd>();
    op->timeEnd = t.get();
    return t;
  };
  DialogMakers::setsWindowController = [op] {
    ++op->setsMade;
    return std::make_unique<Sets>(op);
  };
  DialogMakers::fileListWindowController = [op] {
    ++op->fileListMade;
    return std::make_unique<FileList>(op);
  };
}

inline void removeDialogDoubles() {
  DialogMakers::autoTimeSetWindow = nullptr;
  DialogMakers::autoSplitSetsWindow = nullptr;
  DialogMakers::timeEndWindowColler = nullptr;
  DialogMakers::setsWindowController = nullptr;
  DialogMakers::fileListWindowController = nullptr;
}

// The region controller as the recorder drives it; its "confirm" starts the recording the way the real one
// does (output path, encoder settings, capture rectangle, then the recorder's start).
class RegionControllerDouble : public QVRecordScreenWindowController {
 public:
  static inline std::vector<RegionControllerDouble*> made;
  static inline int orderedOut = 0;
  bool started = false;
  RegionControllerDouble() { made.push_back(this); }
  ~RegionControllerDouble() override { std::erase(made, this); }
  void startRecorderScreen(const ScreenDescription&) override { started = true; }
  void cleanup() override {}
  void removeEventMonitor() override {}
  void orderOutWindow() override { ++orderedOut; }
  void makeWindowKeyAndOrderFront() override {}
  void removeRecordScreenViewFromSuperview() override {}
};

}  // namespace rctest
