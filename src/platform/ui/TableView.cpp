#include "TableView.h"

#include <algorithm>
#include <cmath>

namespace ui {

TableView::TableView(const Rect& frame) : View(frame) {
  scroll_ = addSubview(std::make_unique<ScrollView>(Rect(0, 0, frame.width(), frame.height())));
  scroll_->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
  auto doc = std::make_unique<View>(Rect(0, 0, frame.width(), frame.height()));
  doc->setAutoresizingMask(AutoresizingMask::WidthSizable);
  document_ = doc.get();
  scroll_->setDocumentView(std::move(doc));
  ClipView* clip = scroll_->contentView();
  scrolled_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ViewBoundsDidChangeNotification, [this](const foundation::Notification&) { tile(false); }, clip);
}

TableView::~TableView() { scrolled_.reset(); }

double TableView::documentHeight() const {
  const double rowsHeight = rowHeight_ * static_cast<double>(rows_) + bottomMargin;
  return std::max(scroll_->contentSize().height, rowsHeight);
}

Rect TableView::rectOfRow(long index) const {
  const double h = document_->frame().height();
  return Rect(0, h - rowHeight_ * static_cast<double>(index + 1), document_->frame().width(), rowHeight_);
}

long TableView::rowAtPoint(Point p) const {
  if (rowHeight_ <= 0) return -1;
  const double fromTop = document_->frame().height() - p.y;
  if (fromTop < 0 || p.x < 0 || p.x >= document_->frame().width()) return -1;
  const long i = static_cast<long>(std::floor(fromTop / rowHeight_));
  return i < rows_ ? i : -1;
}

std::pair<long, long> TableView::rowsInSight() const {
  if (rows_ == 0 || rowHeight_ <= 0) return {0, -1};
  const Rect visible = scroll_->documentVisibleRect();
  const double h = document_->frame().height();
  const double topFromTop = h - visible.maxY();
  const double bottomFromTop = h - visible.minY();
  long first = static_cast<long>(std::floor(std::max(0.0, topFromTop) / rowHeight_));
  long last = static_cast<long>(std::ceil(bottomFromTop / rowHeight_)) - 1;
  first = std::clamp(first, 0L, rows_);
  last = std::min(last, rows_ - 1);
  return {first, last};
}

View* TableView::viewAtRow(long index) const {
  for (const Shown& s : inSight_)
    if (s.index == index) return s.view;
  return nullptr;
}

void TableView::reloadData() {
  const Point top = scroll_->documentVisibleRect().origin;
  const double oldHeight = document_->frame().height();
  const double h = documentHeight();
  document_->setFrame(Rect(0, 0, bounds().width(), h));
  // Keep the distance from the top: the rows the user looked at stay in place.
  const double fromTop = oldHeight - (top.y + scroll_->contentSize().height);
  scroll_->contentView()->scrollToPoint(Point{0, h - scroll_->contentSize().height - std::max(0.0, fromTop)});
  tile(true);
}

void TableView::reloadRow(long index) {
  if (View* v = viewAtRow(index))
    if (prepareRow) prepareRow(*v, index);
}

void TableView::tile(bool refill) {
  if (!makeRowView || !prepareRow) return;
  const auto [first, last] = rowsInSight();
  // Rows that left the sight go to the spares.
  std::vector<Shown> kept;
  for (const Shown& s : inSight_) {
    if (s.index >= first && s.index <= last) {
      kept.push_back(s);
    } else {
      s.view->setHidden(true);
      spare_.push_back(s.view);
    }
  }
  inSight_.clear();
  size_t k = 0;
  for (long i = first; i <= last; ++i) {
    View* v = nullptr;
    bool fresh = true;
    while (k < kept.size() && kept[k].index < i) ++k;
    if (k < kept.size() && kept[k].index == i) {
      v = kept[k].view;
      fresh = false;
    } else if (!spare_.empty()) {
      v = spare_.back();
      spare_.pop_back();
    } else {
      v = document_->addSubview(makeRowView());
    }
    const Rect r = rectOfRow(i);
    if (v->frame() != r) v->setFrame(r);
    if (fresh || refill) prepareRow(*v, i);
    if (v->isHidden()) v->setHidden(false);
    inSight_.push_back({i, v});
  }
}

void TableView::scrollToTop() {
  scroll_->contentView()->scrollToPoint(Point{0, document_->frame().height() - scroll_->contentSize().height});
  tile(false);
}

void TableView::scrollRowToVisible(long index) {
  if (index < 0 || index >= rows_) return;
  const Rect r = rectOfRow(index);
  const Rect visible = scroll_->documentVisibleRect();
  if (r.minY() >= visible.minY() && r.maxY() <= visible.maxY()) return;
  const double y = r.maxY() > visible.maxY() ? r.maxY() - visible.height() : r.minY();
  scroll_->contentView()->scrollToPoint(Point{0, y});
  tile(false);
}

void TableView::resizeSubviewsWithOldSize(Size oldSize) {
  View::resizeSubviewsWithOldSize(oldSize);
  document_->setFrame(Rect(0, 0, bounds().width(), documentHeight()));
  tile(false);
}

}  // namespace ui
