#include "library/FileListWindowController.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/QVButton.h"
#include "kit/ToolWindowLook.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Workspace.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"

using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistValue;
using LanguageManager::localizedStringForKey;
namespace fs = std::filesystem;

namespace library {
namespace {

constexpr double kHeaderHeight = 30;
constexpr double kButtonBar = 60;

struct Column {
  long tag;
  const char* key;
  double x, width;
};
constexpr Column kColumns[] = {{10, "FileName", 0, 218}, {20, "FileDuration", 230, 116},
                               {30, "FileSize", 350, 90}, {40, "FileDate", 476, 148}};

std::string pathOf(const PlistDict& entry) {
  auto it = entry.find("path");
  return it == entry.end() ? std::string() : it->second.toString();
}

bool isImage(const PlistDict& entry) {
  auto it = entry.find("isImage");
  return it != entry.end() && it->second.toBool();
}

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void alert(const char* key) {
  QVAlertBlocks::showModleMessage(localizedStringForKey(key), localizedStringForKey("Alert_Title"));
}

}  // namespace

std::string deletablePath(const std::string& path, const std::string& folder) {
  std::error_code ec;
  if (path.empty() || folder.empty()) return {};
  const fs::file_status own = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(own)) return {};
  const fs::path real = fs::canonical(path, ec);
  if (ec) return {};
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return {};
  // Inside: the folder's components are a proper prefix of the file's.
  auto r = real.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return {};
  if (r == real.end()) return {};
  return real.string();
}

FileListWindowController::FileListWindowController() = default;

FileListWindowController::~FileListWindowController() {
  *alive_ = false;
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

void FileListWindowController::install() {
  DialogMakers::fileListWindowController = [] { return std::make_unique<FileListWindowController>(); };
}

void FileListWindowController::loadWindow() {
  auto window = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight),
                                             ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  ui::View* content = window->contentView();
  titleLabel_ = kit::applyToolWindowLook(*window, "").titleLabel;

  const double tableTop = kHeight - 30 - kHeaderHeight;
  auto header = std::make_unique<ui::View>(ui::Rect(0, tableTop, kWidth, kHeaderHeight));
  for (const Column& c : kColumns) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(ui::Rect(c.x, 6, c.width, 18));
    label->setAlignment(ui::TextAlignment::Center);
    label->setDrawsBackground(false);
    label->setBordered(false);
    label->setEditable(false);
    label->setTag(c.tag);
    header->addSubview(std::move(label));
  }
  tableViewHeader = content->addSubview(std::move(header));
  tableView = content->addSubview(
      std::make_unique<FileTableView>(ui::Coder(ui::Rect(0, kButtonBar, kWidth, tableTop - kButtonBar))));

  struct Spec {
    QVButton** button;
    const char* image;
    void (FileListWindowController::*action)();
  };
  const Spec specs[] = {{&playBtn, "btnFilePlay_Normal", &FileListWindowController::playBtnAction},
                        {&editBtn, "btnFileEdit_Normal", &FileListWindowController::editBtnAction},
                        {&openDirBtn, "btnFileOpenDir_Normal", &FileListWindowController::openDirBtnAction},
                        {&deletedBtn, "btnFileDelete_Normal", &FileListWindowController::deletedBtnAction}};
  constexpr double kButtonWidth = 130, kGap = 20;
  double x = (kWidth - 4 * kButtonWidth - 3 * kGap) / 2;
  for (const Spec& s : specs) {
    auto b = std::make_unique<QVButton>(ui::Coder(ui::Rect(x, 14, kButtonWidth, 32)));
    b->setImage(ui::Image::imageNamed(s.image));
    b->setImagePosition(ui::CellImagePosition::ImageLeft);
    auto action = s.action;
    b->setAction([this, action](ui::Control&) { (this->*action)(); });
    *s.button = content->addSubview(std::move(b));
    x += kButtonWidth + kGap;
  }
  window->setDelegate(this);
  setWindow(std::move(window));
}

void FileListWindowController::windowDidLoad() {
  selectRow = 0;
  for (const Column& c : kColumns) {
    if (auto* label = dynamic_cast<ui::TextField*>(tableViewHeader->viewWithTag(c.tag))) {
      label->setTextColor(ui::Color::whiteColor());
      label->setFont(ui::Font::systemFontOfSize(13));
    }
  }
  tableView->setWantsLayer(true);
  tableView->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40));
  tableView->setRowHeight(44);
  tableView->isMissing = [](const PlistDict& entry) { return !exists(pathOf(entry)); };
  for (QVButton* b : {playBtn, editBtn, openDirBtn, deletedBtn}) {
    b->setWantsLayer(true);
    b->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
    b->setBordered(false);
    b->layer()->setCornerRadius(5);
    b->layer()->setMasksToBounds(true);
    b->setTextColor(ui::Color::rgb255(215, 214, 217, 0.9));
    b->isMouseColor = true;
  }
  setButtonsEnabled(false, true);
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      "ChangeLanguageNotification", [this](const foundation::Notification&) { ChangeLoanguage(); });
  ChangeLoanguage();
}

void FileListWindowController::ChangeLoanguage() {
  const std::string title = localizedStringForKey("FileList");
  window()->setTitle(title);
  if (titleLabel_) titleLabel_->setStringValue(title);
  for (const Column& c : kColumns)
    if (auto* label = dynamic_cast<ui::TextField*>(window()->contentView()->viewWithTag(c.tag)))
      label->setStringValue(localizedStringForKey(c.key));
  playBtn->setTitle(localizedStringForKey("FileList_Play"));
  editBtn->setTitle(localizedStringForKey("FileList_Edit"));
  openDirBtn->setTitle(localizedStringForKey("FileList_Reveal"));
  deletedBtn->setTitle(localizedStringForKey("FileList_Delete"));
  // The rows' "missing" text.
  const auto [first, last] = tableView->table()->rowsInSight();
  for (long i = first; i <= last; ++i) tableView->table()->reloadRow(i);
}

void FileListWindowController::setButtonsEnabled(bool playEditDelete, bool reveal) {
  for (QVButton* b : {playBtn, editBtn, deletedBtn}) b->setEnabled(playEditDelete);
  if (reveal) openDirBtn->setEnabled(true);
}

void FileListWindowController::setUPData() {
  window();  // loaded on first use
  deskPath = foundation::paths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
  if (!foundation::paths::fileExists(deskPath)) foundation::paths::createDirectories(deskPath);
  tableView->setRowHeight(44);
  tableView->selectItemDoubleClickBlock = [this](const PlistDict& entry) { openEntry(entry); };
  std::weak_ptr<bool> alive = alive_;
  tableView->selectItemBlock = [this, alive](const PlistDict&) {
    dispatch::main().async([this, alive] {
      if (alive.lock() && *alive.lock()) setButtonsEnabled(true, true);
    });
  };
  // A long list not in memory is read off the main thread: the window shows no rows until it is in, and only
  // the latest opening's list is shown.
  const uint64_t reading = ++listReads_;
  std::optional<PlistArray> list =
      FileListStore::readListSoon(AppDelegate::plistPath(), [this, alive, reading](PlistArray list) {
        const auto live = alive.lock();
        if (live && *live && reading == listReads_) showList(std::move(list));
      });
  if (list) {
    showList(std::move(*list));
  } else {
    showList({});
    setButtonsEnabled(false, false);
  }
}

void FileListWindowController::showList(PlistArray list) {
  tableContents = std::move(list);
  tableView->setItems(tableContents);
  tableView->reloadData();
  tableView->table()->scrollToTop();
}

const PlistDict* FileListWindowController::selectedEntry() const {
  const int64_t row = tableView ? tableView->selectedRow() : -1;
  if (row < 0 || row >= static_cast<int64_t>(tableContents.size())) return nullptr;
  return &tableContents[static_cast<size_t>(row)].toDict();
}

void FileListWindowController::openEntry(const PlistDict& entry) {
  const std::string path = pathOf(entry);
  if (!exists(path)) {
    alert("Alert_DisableOpenFile_Message");
    return;
  }
  ui::Workspace::sharedWorkspace().openFile(path, isImage(entry) ? "Preview.app" : "QuickTime Player.app");
}

void FileListWindowController::playBtnAction() {
  if (const PlistDict* e = selectedEntry()) openEntry(*e);
}

void FileListWindowController::editBtnAction() { playBtnAction(); }

void FileListWindowController::openDirBtnAction() {
  const PlistDict* e = selectedEntry();
  if (!e) return;
  const std::string folder = fs::path(pathOf(*e)).parent_path().string();
  if (exists(folder)) ui::Workspace::sharedWorkspace().selectFile(folder, "");
}

void FileListWindowController::deletedBtnAction() {
  const PlistDict* selected = selectedEntry();
  if (!selected) return;
  const PlistDict entry = *selected;
  const size_t row = static_cast<size_t>(tableView->selectedRow());
  // Which of the identical entries up to the selected row it is (identical entries are told apart by order).
  size_t occurrence = 0;
  for (size_t i = 0; i < row; ++i)
    if (tableContents[i].toDict() == entry) ++occurrence;

  // The list as it is now (a screenshot may have been entered since the window was filled).
  const std::string listPath = AppDelegate::plistPath();
  bool keep = false;
  PlistArray list = FileListStore::readList(listPath, &keep);
  if (keep) {
    alert("Alert_DeleteList_Message");
    return;
  }
  size_t found = list.size();
  for (size_t i = 0, seen = 0; i < list.size(); ++i) {
    if (list[i].toDict() != entry) continue;
    found = i;  // the nearest to the selected one when fewer are left
    if (seen++ == occurrence) break;
  }
  size_t selectAfter = row;
  if (found < list.size()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
    selectAfter = found;
    if (!FileListStore::writeList(listPath, list)) {
      foundation::consoleLog("recordings window: the list %s could not be written; nothing was deleted",
                             listPath.c_str());
      alert("Alert_DeleteList_Message");
      return;
    }
    const std::string path = pathOf(entry);
    bool named = false;
    for (const PlistValue& v : list) named = named || pathOf(v.toDict()) == path;
    if (named) {
      foundation::consoleLog("recordings window: %s is named by another entry; the file is kept", path.c_str());
    } else if (exists(path)) {
      const std::string target = deletablePath(path, deskPath);
      if (target.empty()) {
        foundation::consoleLog("recordings window: %s is not a file of the recordings folder; only its entry was removed",
                               path.c_str());
      } else if (::unlink(target.c_str()) != 0) {
        foundation::consoleLog("recordings window: %s could not be deleted (%s)", target.c_str(), std::strerror(errno));
        alert("Alert_DeleteFile_Message");
      }
    }
  }
  tableContents = std::move(list);
  tableView->setItems(tableContents);
  if (!tableContents.empty()) tableView->setSelectedRow(static_cast<int64_t>(std::min(selectAfter, tableContents.size() - 1)));
  tableView->reloadData();
  setButtonsEnabled(false, false);
}

bool FileListWindowController::windowShouldClose(ui::Window&) { return true; }

}  // namespace library
