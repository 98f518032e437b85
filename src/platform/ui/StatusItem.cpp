#include "StatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>

#include "Application.h"
#include "Internal.h"

namespace ui {

StatusBar& StatusBar::systemStatusBar() {
  static StatusBar bar;
  return bar;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
  std::shared_ptr<StatusItem> item(new StatusItem(length));
  items_.push_back(item.get());
  return item;
}

void StatusBar::removeStatusItem(StatusItem* item) {
  if (!item) return;
  item->setVisible(false);
}

bool StatusBar::isTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::vector<StatusItem*> StatusBar::items() const { return items_; }

StatusItem::StatusItem(double length) : length_(length) { ensureTray(); }

StatusItem::~StatusItem() {
  auto& items = StatusBar::systemStatusBar().items_;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
  if (tray_) tray_->hide();
}

void StatusItem::ensureTray() {
  if (tray_) return;
  tray_ = std::make_unique<QSystemTrayIcon>();
  qmenu_ = std::make_unique<QMenu>();
  // The Qt menu is rebuilt from the model each time it opens.
  QObject::connect(qmenu_.get(), &QMenu::aboutToShow, [this] {
    if (menu_) {
      if (menu_->menuWillOpen) menu_->menuWillOpen(*menu_);
      menu_->fillQMenu(qmenu_.get());
    }
  });
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) performClick();
  });
  refreshToolTip();
  // Shown once it has an icon: the tray has nothing else to show.
  if (visible_ && image_) tray_->show();
}

void StatusItem::setImage(const Image& i) {
  image_ = i;
  if (!tray_) return;
  if (i) {
    QIcon icon;
    for (int px : {16, 22, 24, 32, 44, 48}) {
      const double scale = px / std::max(1.0, i.size().height);
      icon.addPixmap(QPixmap::fromImage(i.toQImage(scale)));
    }
    tray_->setIcon(icon);
  } else {
    tray_->setIcon(QIcon());
  }
  tray_->setVisible(visible_ && image_);
}

void StatusItem::setToolTip(const std::string& t) {
  toolTip_ = t;
  refreshToolTip();
}

void StatusItem::refreshToolTip() {
  if (!tray_) return;
  std::string tip = toolTip_.empty() ? title_ : toolTip_;
  if (Application* app = Application::shared(); app && !app->badgeLabel().empty())
    tip += (tip.empty() ? "" : " ") + app->badgeLabel();
  tray_->setToolTip(QString::fromStdString(tip));
}

void StatusItem::setVisible(bool v) {
  visible_ = v;
  if (tray_) tray_->setVisible(v && image_);
}

void StatusItem::setMenu(std::unique_ptr<Menu> menu) {
  menu_ = std::move(menu);
  if (tray_) tray_->setContextMenu(menu_ ? qmenu_.get() : nullptr);
}

void StatusItem::performClick() {
  if (menu_) {
    if (qmenu_->isVisible()) return;
    qmenu_->popup(QCursor::pos());
    return;
  }
  if (action_) {
    auto a = action_;
    a(*this);
  }
}

bool StatusItem::isShownInTray() const {
  return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace ui
