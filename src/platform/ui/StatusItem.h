#pragma once
// The status item: an icon in the desktop's tray (QSystemTrayIcon) with a menu. The item and its menu work the
// same when the desktop has no tray: nothing is shown then, and the menu is still there to be chosen from.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"
#include "Menu.h"

class QSystemTrayIcon;
class QMenu;

namespace ui {

constexpr double VariableStatusItemLength = -1;
constexpr double SquareStatusItemLength = -2;

class StatusItem {
 public:
  ~StatusItem();

  const Image& image() const { return image_; }
  void setImage(const Image& i);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& t);
  bool highlightMode = false;
  double length() const { return length_; }
  bool isVisible() const { return visible_; }
  void setVisible(bool v);

  Menu* menu() const { return menu_.get(); }
  void setMenu(std::unique_ptr<Menu> menu);
  // The item's own action: run on a click when it has no menu.
  void setAction(std::function<void(StatusItem&)> action) { action_ = std::move(action); }

  // A click on the item: the menu opens (popped up at the pointer), or else the action runs.
  void performClick();
  // Whether the desktop shows the item now.
  bool isShownInTray() const;
  void refreshToolTip();

 private:
  friend class StatusBar;
  explicit StatusItem(double length);
  void ensureTray();
  double length_;
  Image image_;
  std::string title_;
  std::string toolTip_;
  bool visible_ = true;
  std::unique_ptr<Menu> menu_;
  std::function<void(StatusItem&)> action_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QMenu> qmenu_;
};

class StatusBar {
 public:
  static StatusBar& systemStatusBar();
  // The bar keeps no hold on the item: it leaves the tray when its last owner lets go.
  std::shared_ptr<StatusItem> statusItemWithLength(double length);
  void removeStatusItem(StatusItem* item);
  double thickness() const { return 22; }
  bool isTrayAvailable() const;
  std::vector<StatusItem*> items() const;

 private:
  friend class StatusItem;
  std::vector<StatusItem*> items_;
};

}  // namespace ui
