#include "library/FileTableView.h"

#include "platform/ui/Layer.h"

using foundation::PlistArray;
using foundation::PlistDict;

FileTableView::FileTableView(const ui::Rect& frame) : ui::View(frame) {
  setUp();
  scrollContentView->setWantsLayer(true);
}

FileTableView::FileTableView(const ui::Coder& coder) : ui::View(coder) { setUp(); }

void FileTableView::setUp() {
  selectedRow_ = 0;
  oldSelectedRow_ = -1;
  const ui::Rect b = bounds();
  auto table = std::make_unique<ui::TableView>(ui::Rect(0, 0, b.width(), b.height()));
  table->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
  table_ = addSubview(std::move(table));
  itemScrollview = table_->scrollView();
  scrollContentView = table_->documentView();
  itemScrollview->setHasVerticalScroller(false);
  itemScrollview->setHasHorizontalScroller(false);
  itemScrollview->setDrawsBackground(true);
  itemScrollview->setWantsLayer(true);
  const ui::Color back = oddRowColor();
  itemScrollview->setBackgroundColor(back);
  itemScrollview->layer()->setBackgroundColor(back);
  scrollContentView->layer()->setBackgroundColor(back);
  table_->makeRowView = [this] {
    return std::make_unique<VideoCell>(ui::Rect(0, 0, bounds().width(), rowHeight_));
  };
  table_->prepareRow = [this](ui::View& row, long index) { prepare(static_cast<VideoCell&>(row), index); };
}

void FileTableView::setItems(PlistArray items) {
  items_ = std::move(items);
  selectedRow_ = 0;
  oldSelectedRow_ = -1;
  selectedItem_ = items_.empty() ? PlistDict{} : items_.front().toDict();
  // The rows shown still belong to the old list: none is filled from the new one before reloadData.
  table_->setNumberOfRows(0);
}

void FileTableView::setEnabele(bool e) {
  enabele_ = e;
  const auto [first, last] = table_->rowsInSight();
  for (long i = first; i <= last; ++i)
    if (VideoCell* c = cellAtRow(i)) c->enabele = e;
}

VideoCell* FileTableView::cellAtRow(int64_t index) const {
  return static_cast<VideoCell*>(table_->viewAtRow(static_cast<long>(index)));
}

void FileTableView::prepare(VideoCell& cell, long i) {
  if (i < 0 || static_cast<size_t>(i) >= items_.size() || static_cast<size_t>(i) >= missing_.size()) return;
  const bool isNew = cell.index != i || cell.fileData().empty();
  cell.index = i;
  cell.nBackGroundColor = i % 2 == 0 ? evenRowColor() : oddRowColor();
  cell.sBackGroundColor = selectedRowColor();
  cell.enabele = enabele_;
  const PlistDict& entry = items_[static_cast<size_t>(i)].toDict();
  // Looked up once per reload, when the row first comes into sight.
  char& missing = missing_[static_cast<size_t>(i)];
  if (missing == 0) missing = isMissing && isMissing(entry) ? 2 : 1;
  cell.setMissing(missing == 2);
  cell.setFileData(entry);
  if (isNew) cell.forgetClicks();
  cell.showSelected(i == selectedRow_);
  cell.MouseDownBlock = [this](VideoCell& c) {
    disabelSelectBlock = false;
    select(c.index);
  };
  cell.SelectedBlock = nullptr;
  cell.MouseDoubleClickDownBlock = [this](VideoCell& c) {
    if (selectItemDoubleClickBlock) selectItemDoubleClickBlock(c.fileData());
  };
}

// Moves the one selection to the row and reports its entry.
void FileTableView::select(int64_t row) {
  if (row < 0 || row >= static_cast<int64_t>(items_.size())) return;
  if (oldSelectedRow_ >= 0 && oldSelectedRow_ != row)
    if (VideoCell* old = cellAtRow(oldSelectedRow_)) old->showSelected(false);
  selectedRow_ = row;
  oldSelectedRow_ = row;
  selectedItem_ = items_[static_cast<size_t>(row)].toDict();
  if (VideoCell* c = cellAtRow(row)) c->showSelected(true);
  if (!disabelSelectBlock && selectItemBlock) selectItemBlock(selectedItem_);
}

void FileTableView::reloadData() {
  setEnabele(true);
  missing_.assign(items_.size(), 0);
  // Rows of rowHeight and a band of 3 points per entry below them.
  table_->setRowHeight(rowHeight_);
  table_->bottomMargin = 3.0 * static_cast<double>(items_.size());
  table_->setNumberOfRows(static_cast<long>(items_.size()));
  oldSelectedRow_ = -1;
  table_->reloadData();
  if (selectedRow_ >= 0 && selectedRow_ < static_cast<int64_t>(items_.size())) select(selectedRow_);
  setNeedsDisplay();
}
