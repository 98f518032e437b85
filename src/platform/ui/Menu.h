#pragma once
// Menus and menu items: a model that works without being shown (tests and the tray-less status item use it),
// shown as a Qt menu when it pops up.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlTypes.h"
#include "Event.h"
#include "Geometry.h"
#include "Image.h"

class QMenu;
class QWidget;

namespace ui {

class Menu;
class View;

class MenuItem {
 public:
  using Action = std::function<void(MenuItem& sender)>;

  MenuItem() = default;
  explicit MenuItem(std::string title, Action action = {}, std::string keyEquivalent = "");
  ~MenuItem();
  static std::unique_ptr<MenuItem> separatorItem();

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  int state() const { return state_; }
  void setState(int s) { state_ = s; }
  // The key shown beside the item; uppercase letters imply Shift.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
  uint64_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(uint64_t m) { keyMask_ = m; }
  const Image& image() const { return image_; }
  void setImage(const Image& i) { image_ = i; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& t) { toolTip_ = t; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(const std::string& i) { identifier_ = i; }
  const Action& action() const { return action_; }
  void setAction(Action a) { action_ = std::move(a); }
  bool isSeparatorItem() const { return separator_; }

  Menu* submenu() const { return submenu_.get(); }
  void setSubmenu(std::unique_ptr<Menu> menu);
  bool hasSubmenu() const { return submenu_ != nullptr; }
  // The menu this item is in.
  Menu* menu() const { return menu_; }

  // Whether the item can be chosen now: enabled and, in a menu that enables its items by themselves, with an
  // action (of its own, or its menu's chooser) or a submenu. An item without an action is shown disabled.
  bool isEffectivelyEnabled() const;

 private:
  friend class Menu;
  std::string title_;
  long tag_ = 0;
  int state_ = ControlStateValueOff;
  std::string keyEquivalent_;
  uint64_t keyMask_ = ModifierFlag::Command;
  Image image_;
  bool enabled_ = true;
  bool hidden_ = false;
  std::string toolTip_;
  std::string identifier_;
  Action action_;
  bool separator_ = false;
  std::unique_ptr<Menu> submenu_;
  Menu* menu_ = nullptr;
};

class Menu {
 public:
  explicit Menu(std::string title = "");
  ~Menu();

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  bool autoenablesItems = true;

  MenuItem* addItem(std::unique_ptr<MenuItem> item);
  MenuItem* addItemWithTitle(const std::string& title, MenuItem::Action action = {}, const std::string& key = "");
  MenuItem* insertItem(std::unique_ptr<MenuItem> item, int index);
  void removeItemAtIndex(int index);
  void removeItem(MenuItem* item);
  void removeAllItems();
  int numberOfItems() const { return static_cast<int>(items_.size()); }
  MenuItem* itemAtIndex(int index) const;
  MenuItem* itemWithTag(long tag) const;
  MenuItem* itemWithTitle(const std::string& title) const;
  int indexOfItem(const MenuItem* item) const;
  int indexOfItemWithTag(long tag) const;
  int indexOfItemWithTitle(const std::string& title) const;
  std::vector<MenuItem*> items() const;
  // The item whose submenu this menu is, else none.
  MenuItem* supermenuItem() const { return parentItem_; }

  // Chooses an item as the user would: its own action, or else the menu's chooser.
  void performActionForItemAtIndex(int index);
  // What an item without an action of its own does when chosen (a pop-up button's menu selects it).
  std::function<void(Menu&, int index)> chooser;
  // Runs before the menu is shown.
  std::function<void(Menu&)> menuWillOpen;

  // Shows the menu with `item` at `location` of `view` (of global coordinates without a view) and runs until
  // it closes; answers whether an item was chosen (its action has run then).
  bool popUpMenuPositioningItem(MenuItem* item, Point location, View* view);
  // A key with its modifiers that matches an item's key equivalent chooses that item.
  bool performKeyEquivalent(const Event& e);

  // Tests: a responder answers the index a user would choose (or -1) instead of the menu being shown.
  static void setTestPopUpResponder(std::function<int(Menu&)> responder);
  // Closes this application's open pop-up menus (the tray menu, a pop-up button's list, their submenus),
  // choosing nothing, and answers whether there were any; they are off the display when it returns.
  static bool closeOpenMenus();

  // A Qt menu of this model; choosing in it chooses here (after the Qt menu has closed).
  QMenu* makeQMenu(QWidget* parent);
  // Refills a Qt menu made by makeQMenu from the model.
  void fillQMenu(QMenu* menu);

 private:
  friend class MenuItem;
  std::string title_;
  std::vector<std::unique_ptr<MenuItem>> items_;
  MenuItem* parentItem_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
