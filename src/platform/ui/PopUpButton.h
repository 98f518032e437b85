#pragma once
// Pop-up and pull-down buttons. The items are a menu; a press pops it up with the selected item over the button.
// A pop-up shows the title of its selected item unless it was given another; a pull-down shows the title it is
// given. Choosing an item selects it and sends the button's action (an item with its own action sends that).
#include <memory>
#include <string>
#include <vector>

#include "Button.h"
#include "Menu.h"

namespace ui {

class PopUpButton : public Button {
 public:
  explicit PopUpButton(const Rect& frame = Rect(), bool pullsDown = false);
  explicit PopUpButton(const Coder& coder, bool pullsDown = false);
  ~PopUpButton() override;

  Menu* menu() const { return menu_.get(); }
  void setMenu(std::unique_ptr<Menu> menu);
  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool p);
  bool autoenablesItems() const { return menu_->autoenablesItems; }
  void setAutoenablesItems(bool a) { menu_->autoenablesItems = a; }

  void addItemWithTitle(const std::string& title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void insertItemWithTitle(const std::string& title, int index);
  void removeAllItems();
  void removeItemAtIndex(int index);
  void removeItemWithTitle(const std::string& title);

  int numberOfItems() const { return menu_->numberOfItems(); }
  MenuItem* itemAtIndex(int index) const { return menu_->itemAtIndex(index); }
  MenuItem* itemWithTitle(const std::string& t) const { return menu_->itemWithTitle(t); }
  MenuItem* lastItem() const { return menu_->itemAtIndex(numberOfItems() - 1); }
  std::vector<std::string> itemTitles() const;
  std::string itemTitleAtIndex(int index) const;
  int indexOfItem(const MenuItem* item) const { return menu_->indexOfItem(item); }
  int indexOfItemWithTitle(const std::string& t) const { return menu_->indexOfItemWithTitle(t); }
  int indexOfItemWithTag(long tag) const { return menu_->indexOfItemWithTag(tag); }

  MenuItem* selectedItem() const;
  int indexOfSelectedItem() const;
  std::string titleOfSelectedItem() const;
  long selectedTag() const;
  void selectItemAtIndex(int index);
  void selectItem(const MenuItem* item) { selectItemAtIndex(indexOfItem(item)); }
  void selectItemWithTitle(const std::string& title);
  bool selectItemWithTag(long tag);

  // The shown title. A pop-up's setTitle selects the item of that title (the selected one when it has that title
  // already) and shows the title alone when no item has it.
  const std::string& shownTitle() const { return shownTitle_; }
  void setTitle(const std::string& t) override;

  const OptionalColor& contentTintColor() const { return tint_; }
  void setContentTintColor(OptionalColor c);

  // Chooses an item as a user would in the popped-up menu.
  void chooseItemAtIndex(int index);

  void mouseDown(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;
  std::string stringValue() const override { return titleOfSelectedItem(); }
  double doubleValue() const override { return indexOfSelectedItem(); }
  void setDoubleValue(double v) override { selectItemAtIndex(static_cast<int>(v)); }

 private:
  void installChooser();
  void itemsChanged();
  std::unique_ptr<Menu> menu_;
  bool pullsDown_;
  const MenuItem* selected_ = nullptr;
  std::string shownTitle_;
  OptionalColor tint_;
};

}  // namespace ui
