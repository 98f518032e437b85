#pragma once
// The recordings list: one row per list entry, newest first, one selected row, reported through callbacks.
// The rows are shown by a ui::TableView, which keeps views only for the rows in sight.
#include <functional>
#include <memory>

#include "library/VideoCell.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Coder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class FileTableView : public ui::View {
 public:
  explicit FileTableView(const ui::Rect& frame);
  explicit FileTableView(const ui::Coder& coder);

  const foundation::PlistArray& items() const { return items_; }
  // Stores the list; the first row becomes the selected one. The rows follow at the next reloadData.
  void setItems(foundation::PlistArray items);
  // Shows the list again and selects row selectedRow (reported through selectItemBlock).
  void reloadData();

  ui::ScrollView* itemScrollview = nullptr;
  ui::View* scrollContentView = nullptr;
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  int64_t selectedRow() const { return selectedRow_; }
  // Takes effect at the next reloadData.
  void setSelectedRow(int64_t row) { selectedRow_ = row; }
  const foundation::PlistDict& selectedItem() const { return selectedItem_; }
  bool enabele() const { return enabele_; }
  void setEnabele(bool e);
  bool disabelSelectBlock = false;

  std::function<void(const foundation::PlistDict&)> selectItemBlock;
  std::function<void(const foundation::PlistDict&)> selectItemDoubleClickBlock;
  std::function<void()> selectDefaultOutputFormatBlock;
  std::function<void()> selectTranstionEffectBlock;
  // Whether an entry's file is gone; rows of such entries are shown as missing. Unset: none is.
  std::function<bool(const foundation::PlistDict&)> isMissing;

  // The row view of an index while it is in sight, else none.
  VideoCell* cellAtRow(int64_t index) const;
  ui::TableView* table() const { return table_; }

  void drawRect(const ui::Rect&, ui::GraphicsContext&) override {}

  static ui::Color evenRowColor() { return ui::Color::rgb255(47, 55, 65); }
  static ui::Color oddRowColor() { return ui::Color::rgb255(27, 25, 34); }
  static ui::Color selectedRowColor() { return ui::Color::rgb255(56, 116, 175); }

 private:
  void setUp();
  void prepare(VideoCell& cell, long index);
  void select(int64_t row);
  ui::TableView* table_ = nullptr;
  foundation::PlistArray items_;
  std::vector<char> missing_;  // per entry since reloadData: 0 not looked up, 1 present, 2 missing
  double rowHeight_ = 44;
  int64_t selectedRow_ = 0;
  int64_t oldSelectedRow_ = -1;
  foundation::PlistDict selectedItem_;
  bool enabele_ = true;
};
