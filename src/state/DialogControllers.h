#pragma once
// The settings and recording-limit dialogs and the recordings window as the main window's openers use them.
// Their own subsystems build the windows and install the makers; an opener without a maker logs it and
// opens nothing.
#include <functional>
#include <memory>

#include "platform/ui/WindowController.h"

namespace ui {
class TextField;
}

// The auto-stop dialog, run modally; its OK, Cancel and close stop the modal loop.
class AutoTimeSetWindow : public ui::WindowController {
 public:
  // true: the size field gets the keyboard focus; false: the time field.
  virtual void setFinshTypeSize(bool sizeField) = 0;
};

// The auto-split dialog, run modally.
class AutoSplitSetsWindow : public ui::WindowController {};

// The recording-duration dialog, shown without a modal loop.
class TimeEndWindowColler : public ui::WindowController {
 public:
  ui::TextField* hourTime = nullptr;
  ui::TextField* minTime = nullptr;
  ui::TextField* secTime = nullptr;
};

// The settings window, one for the process.
class QVSetsWindowController : public ui::WindowController {
 public:
  // Installs the key monitors that record a new hot key (the previous ones removed).
  virtual void initMonitor() = 0;
};

// The recordings window, one for the process.
class FileListWindowController : public ui::WindowController {
 public:
  // Re-reads the recordings list file into the table.
  virtual void setUPData() = 0;
};

struct DialogMakers {
  static std::function<std::unique_ptr<AutoTimeSetWindow>()> autoTimeSetWindow;
  static std::function<std::unique_ptr<AutoSplitSetsWindow>()> autoSplitSetsWindow;
  static std::function<std::unique_ptr<TimeEndWindowColler>()> timeEndWindowColler;
  static std::function<std::unique_ptr<QVSetsWindowController>()> setsWindowController;
  static std::function<std::unique_ptr<FileListWindowController>()> fileListWindowController;
};
