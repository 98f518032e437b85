#include "PopUpButton.h"

#include <algorithm>

#include "Window.h"

namespace ui {

PopUpButton::PopUpButton(const Rect& frame, bool pullsDown)
    : Button(frame), menu_(std::make_unique<Menu>()), pullsDown_(pullsDown) {
  installChooser();
  cell()->setAlignment(TextAlignment::Left);
}

PopUpButton::PopUpButton(const Coder& coder, bool pullsDown)
    : Button(coder), menu_(std::make_unique<Menu>()), pullsDown_(pullsDown) {
  installChooser();
  cell()->setAlignment(TextAlignment::Left);
  shownTitle_ = coder.title.value_or("");
}

PopUpButton::~PopUpButton() { clearLifeToken(); }

void PopUpButton::installChooser() {
  Weak<PopUpButton> self(this);
  menu_->chooser = [self](Menu&, int index) {
    if (PopUpButton* b = self.get()) b->chooseItemAtIndex(index);
  };
}

void PopUpButton::setMenu(std::unique_ptr<Menu> menu) {
  if (!menu || menu.get() == menu_.get()) return;
  menu_ = std::move(menu);
  installChooser();
  selected_ = nullptr;
  itemsChanged();
}

void PopUpButton::setPullsDown(bool p) {
  pullsDown_ = p;
  setNeedsDisplay();
}

void PopUpButton::itemsChanged() {
  if (selected_ && menu_->indexOfItem(selected_) < 0) selected_ = nullptr;
  // A pop-up with items always has one selected.
  if (!pullsDown_ && !selected_ && numberOfItems() > 0) {
    selected_ = menu_->itemAtIndex(0);
    shownTitle_ = selected_->title();
  }
  if (numberOfItems() == 0) {
    selected_ = nullptr;
    if (!pullsDown_) shownTitle_.clear();
  }
  setNeedsDisplay();
}

void PopUpButton::addItemWithTitle(const std::string& title) {
  menu_->addItemWithTitle(title);
  itemsChanged();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) menu_->addItemWithTitle(t);
  itemsChanged();
}

void PopUpButton::insertItemWithTitle(const std::string& title, int index) {
  menu_->insertItem(std::make_unique<MenuItem>(title), index);
  itemsChanged();
}

void PopUpButton::removeAllItems() {
  menu_->removeAllItems();
  itemsChanged();
}

void PopUpButton::removeItemAtIndex(int index) {
  menu_->removeItemAtIndex(index);
  itemsChanged();
}

void PopUpButton::removeItemWithTitle(const std::string& title) { removeItemAtIndex(indexOfItemWithTitle(title)); }

std::vector<std::string> PopUpButton::itemTitles() const {
  std::vector<std::string> out;
  for (MenuItem* i : menu_->items()) out.push_back(i->title());
  return out;
}

std::string PopUpButton::itemTitleAtIndex(int index) const {
  MenuItem* i = itemAtIndex(index);
  return i ? i->title() : std::string();
}

MenuItem* PopUpButton::selectedItem() const {
  const int i = menu_->indexOfItem(selected_);
  return i >= 0 ? menu_->itemAtIndex(i) : nullptr;
}

int PopUpButton::indexOfSelectedItem() const { return menu_->indexOfItem(selected_); }

std::string PopUpButton::titleOfSelectedItem() const {
  MenuItem* i = selectedItem();
  return i ? i->title() : std::string();
}

long PopUpButton::selectedTag() const {
  MenuItem* i = selectedItem();
  return i ? i->tag() : -1;
}

void PopUpButton::selectItemAtIndex(int index) {
  MenuItem* item = itemAtIndex(index);
  selected_ = item;
  if (!pullsDown_) shownTitle_ = item ? item->title() : std::string();
  setNeedsDisplay();
}

void PopUpButton::selectItemWithTitle(const std::string& title) { selectItemAtIndex(indexOfItemWithTitle(title)); }

bool PopUpButton::selectItemWithTag(long tag) {
  const int i = indexOfItemWithTag(tag);
  if (i < 0) return false;
  selectItemAtIndex(i);
  return true;
}

void PopUpButton::setTitle(const std::string& t) {
  if (!pullsDown_) {
    if (MenuItem* s = selectedItem(); s && s->title() == t) {
      shownTitle_ = t;
    } else if (int i = indexOfItemWithTitle(t); i >= 0) {
      selectItemAtIndex(i);
    } else {
      shownTitle_ = t;
    }
  } else {
    shownTitle_ = t;
  }
  setNeedsDisplay();
}

void PopUpButton::setContentTintColor(OptionalColor c) {
  tint_ = std::move(c);
  setNeedsDisplay();
}

void PopUpButton::chooseItemAtIndex(int index) {
  MenuItem* item = itemAtIndex(index);
  if (!item || !item->isEnabled() || item->isSeparatorItem() || item->hasSubmenu()) return;
  Weak<PopUpButton> self(this);
  selectItemAtIndex(index);
  if (item->action()) {
    MenuItem::Action a = item->action();
    a(*item);
  } else if (self) {
    sendAction();
  }
}

void PopUpButton::mouseDown(const Event&) {
  if (!isEnabled() || numberOfItems() == 0) return;
  Weak<PopUpButton> self(this);
  cell()->setHighlighted(true);
  // A pop-up puts its selected item over the button; a pull-down opens below it.
  const Rect b = bounds();
  if (pullsDown_)
    menu_->popUpMenuPositioningItem(nullptr, Point{b.minX(), b.maxY()}, this);
  else
    menu_->popUpMenuPositioningItem(selectedItem(), Point{b.minX(), b.minY()}, this);
  if (self) cell()->setHighlighted(false);
}

void PopUpButton::drawRect(const Rect&, GraphicsContext& ctx) {
  const Rect b = bounds();
  cell()->drawBezelWithFrame(b, *this, ctx);
  const Color color = tint_ ? *tint_ : Color::controlTextColor();
  const Color shown = isEnabled() ? color : color.colorWithAlphaComponent(color.alphaComponent() * 0.5);
  // The arrows at the right end.
  const double ax = b.maxX() - 12, ay = b.midY();
  BezierPath arrows;
  if (pullsDown_) {
    arrows.moveToPoint({ax - 3.5, ay - 1.5});
    arrows.lineToPoint({ax, ay + 2});
    arrows.lineToPoint({ax + 3.5, ay - 1.5});
  } else {
    arrows.moveToPoint({ax - 3, ay - 2});
    arrows.lineToPoint({ax, ay - 5});
    arrows.lineToPoint({ax + 3, ay - 2});
    arrows.moveToPoint({ax - 3, ay + 2});
    arrows.lineToPoint({ax, ay + 5});
    arrows.lineToPoint({ax + 3, ay + 2});
  }
  arrows.lineWidth = 1.5;
  ctx.strokePath(arrows, shown);
  const Rect titleRect(b.minX() + (isBordered() ? 8 : 4), b.minY(), std::max(0.0, b.width() - 26), b.height());
  MenuItem* item = selectedItem();
  if (item && item->image() && !pullsDown_) {
    const Size s = item->image().size();
    const double h = std::min(s.height, b.height() - 4);
    const double w = s.height > 0 ? s.width * h / s.height : 0;
    ctx.drawImage(item->image(), Rect(titleRect.minX(), b.midY() - h / 2, w, h));
  }
  AttributedString t(shownTitle_);
  t.attributes.foregroundColor = shown;
  const double lineH = font().lineHeight();
  ctx.drawText(t, Rect(titleRect.minX(), b.minY() + (b.height() - lineH) / 2, titleRect.width(), lineH), font(), shown,
               TextAlignment::Left);
}

}  // namespace ui
