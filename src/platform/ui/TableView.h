#pragma once
// A scrolling column of rows of one height that keeps views only for the rows in sight, reusing them as the
// list scrolls: a list of any length costs what its visible part costs. The document's y axis points up, as
// the design's documents do: row 0 lies at the top edge and the rows follow downwards without gaps.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ScrollView.h"
#include "View.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {

class TableView : public View {
 public:
  explicit TableView(const Rect& frame = Rect());
  ~TableView() override;

  // Makes a row view (any view may show any row) and fills one for a row; both are needed before reloadData.
  std::function<std::unique_ptr<View>()> makeRowView;
  std::function<void(View& row, long index)> prepareRow;

  long numberOfRows() const { return rows_; }
  void setNumberOfRows(long n) { rows_ = n < 0 ? 0 : n; }
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  // Empty space below the last row when the rows are taller than the visible area.
  double bottomMargin = 0;

  // Sizes the document for the rows and fills every row in sight again.
  void reloadData();
  // Fills one row again when it is in sight.
  void reloadRow(long index);

  ScrollView* scrollView() const { return scroll_; }
  View* documentView() const { return document_; }
  // At least the visible height: max(visible height, rows × row height + bottomMargin).
  double documentHeight() const;
  // A row's rectangle in the document's coordinates.
  Rect rectOfRow(long index) const;
  // The row at a point of the document, else -1.
  long rowAtPoint(Point inDocument) const;
  // The view showing a row; none while the row is out of sight.
  View* viewAtRow(long index) const;
  // The first and last row in sight (first > last when none is).
  std::pair<long, long> rowsInSight() const;
  // Every row view made so far, in sight or kept for reuse.
  size_t rowViewCount() const { return inSight_.size() + spare_.size(); }

  void scrollToTop();
  void scrollRowToVisible(long index);

  void resizeSubviewsWithOldSize(Size oldSize) override;

 private:
  void tile(bool refill);
  struct Shown {
    long index;
    View* view;
  };
  ScrollView* scroll_ = nullptr;
  View* document_ = nullptr;
  long rows_ = 0;
  double rowHeight_ = 20;
  std::vector<Shown> inSight_;  // in row order
  std::vector<View*> spare_;    // hidden, kept for reuse
  foundation::ObserverToken scrolled_;
};

}  // namespace ui
