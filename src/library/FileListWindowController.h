#pragma once
// The recordings window: the recordings list, newest first, and Play, Edit, Reveal and Delete for the selected
// entry. Made once and kept; every opening reads the list again (from memory while the file is unchanged; a
// long file off the main thread).
#include <memory>
#include <string>

#include "library/FileTableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Window.h"
#include "state/DialogControllers.h"

class QVButton;

namespace ui {
class TextField;
}

namespace library {

class FileListWindowController : public ::FileListWindowController, public ui::WindowDelegate {
 public:
  static constexpr double kWidth = 640;
  static constexpr double kHeight = 560;

  FileListWindowController();
  ~FileListWindowController() override;
  // Makes DialogMakers::fileListWindowController make this window.
  static void install();

  FileTableView* tableView = nullptr;
  QVButton* playBtn = nullptr;
  QVButton* editBtn = nullptr;
  QVButton* openDirBtn = nullptr;
  QVButton* deletedBtn = nullptr;
  ui::View* tableViewHeader = nullptr;
  foundation::PlistArray tableContents;
  std::string deskPath;
  int32_t selectRow = 0;

  std::string windowNibName() const override { return "FileListWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;
  void ChangeLoanguage();
  void setUPData() override;
  void playBtnAction();
  void editBtnAction();
  void openDirBtnAction();
  void deletedBtnAction();
  bool windowShouldClose(ui::Window&) override;

  ui::TextField* titleLabel() const { return titleLabel_; }

 private:
  // The entry at the table's selected row, else none.
  const foundation::PlistDict* selectedEntry() const;
  void openEntry(const foundation::PlistDict& entry);
  void setButtonsEnabled(bool playEditDelete, bool reveal);
  void showList(foundation::PlistArray list);
  ui::TextField* titleLabel_ = nullptr;
  uint64_t listReads_ = 0;  // openings so far: a list read for an older one is not shown
  foundation::ObserverToken languageObserver_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether a listed path may be deleted: a regular file itself (no symbolic link), whose real path lies inside
// the folder (compared by real paths). Answers the real path to delete, else empty.
std::string deletablePath(const std::string& path, const std::string& folder);

}  // namespace library
