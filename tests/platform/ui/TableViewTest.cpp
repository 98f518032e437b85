// The table view keeps views only for the rows in sight and reuses them while scrolling.
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>

#include "UiTest.h"

using ui::Rect;
using ui::TableView;

namespace {

// A row view that remembers the row it was last filled for.
class Row : public ui::View {
 public:
  using ui::View::View;
  long shows = -1;
};

struct Fixture {
  TableView table{Rect(0, 0, 300, 300)};
  int made = 0, prepared = 0;
  Fixture(long rows) {
    table.makeRowView = [this] {
      ++made;
      return std::make_unique<Row>(Rect(0, 0, 300, 44));
    };
    table.prepareRow = [this](ui::View& v, long i) {
      ++prepared;
      static_cast<Row&>(v).shows = i;
    };
    table.setRowHeight(44);
    table.setNumberOfRows(rows);
    table.reloadData();
    table.scrollToTop();
  }
  // Every row in sight has its view at the row's place, filled for it.
  void expectRowsInSight() {
    const auto [first, last] = table.rowsInSight();
    ASSERT_LE(first, last);
    for (long i = first; i <= last; ++i) {
      auto* v = static_cast<Row*>(table.viewAtRow(i));
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->shows, i);
      EXPECT_EQ(v->frame(), table.rectOfRow(i));
      EXPECT_FALSE(v->isHidden());
    }
    EXPECT_EQ(table.viewAtRow(first - 1), nullptr);
    EXPECT_EQ(table.viewAtRow(last + 1), nullptr);
  }
};

}  // namespace

TEST(TableView, FiveThousandRowsKeepViewsOnlyForTheRowsInSight) {
  uitest::ensureApplication();
  Fixture f(5000);
  EXPECT_EQ(f.table.documentHeight(), 5000 * 44);
  EXPECT_EQ(f.table.rowsInSight(), (std::pair<long, long>{0, 6}));
  f.expectRowsInSight();
  const int firstMade = f.made;
  EXPECT_LE(firstMade, 8);

  // Scrolled through the whole list, one wheel-sized step at a time: no more views are made.
  ui::ClipView* clip = f.table.scrollView()->contentView();
  for (double y = clip->bounds().origin.y; y > 0; y -= 37) {
    clip->scrollToPoint({0, y});
    if (static_cast<long>(y) % 20 == 0) f.expectRowsInSight();
  }
  clip->scrollToPoint({0, 0});
  EXPECT_EQ(f.table.rowsInSight().second, 4999);
  f.expectRowsInSight();
  EXPECT_LE(f.made, firstMade + 1);
  EXPECT_LE(f.table.rowViewCount(), 9u);

  // Rows and points.
  EXPECT_EQ(f.table.rowAtPoint({10, f.table.documentHeight() - 1}), 0);
  EXPECT_EQ(f.table.rowAtPoint({10, 1}), 4999);
  EXPECT_EQ(f.table.rowAtPoint({10, f.table.documentHeight() + 1}), -1);
  f.table.scrollRowToVisible(2500);
  f.expectRowsInSight();
  EXPECT_NE(f.table.viewAtRow(2500), nullptr);
}

TEST(TableView, AShorterListHidesTheSpareViewsAndAReloadFillsTheRowsAgain) {
  uitest::ensureApplication();
  Fixture f(20);
  const int prepared = f.prepared;
  f.table.reloadRow(3);
  EXPECT_EQ(f.prepared, prepared + 1);
  f.table.reloadRow(15);  // out of sight
  EXPECT_EQ(f.prepared, prepared + 1);

  f.table.setNumberOfRows(2);
  f.table.reloadData();
  EXPECT_EQ(f.table.documentHeight(), 300) << "at least the visible height";
  EXPECT_EQ(f.table.rectOfRow(0), Rect(0, 256, 300, 44));
  f.expectRowsInSight();
  int shown = 0;
  for (ui::View* v : f.table.documentView()->subviews()) shown += v->isHidden() ? 0 : 1;
  EXPECT_EQ(shown, 2);

  f.table.setNumberOfRows(0);
  f.table.reloadData();
  EXPECT_EQ(f.table.rowsInSight().first, 0);
  EXPECT_EQ(f.table.rowsInSight().second, -1);
  EXPECT_EQ(f.table.viewAtRow(0), nullptr);

  // A bottom band below the rows.
  f.table.bottomMargin = 3 * 10;
  f.table.setNumberOfRows(10);
  f.table.reloadData();
  EXPECT_EQ(f.table.documentHeight(), 470);
  EXPECT_EQ(f.table.rectOfRow(9).minY(), 30);
}
