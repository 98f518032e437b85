#include "Menu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPixmap>
#include <algorithm>
#include <cctype>

#include "Internal.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"
#include "x11/WindowSystem.h"

namespace ui {
namespace {

std::function<int(Menu&)>& testResponder() {
  static std::function<int(Menu&)> r;
  return r;
}

// While a menu runs in popUpMenuPositioningItem, the choice is kept here and made when the menu has closed.
std::function<void()>* g_execChoice = nullptr;

// Menus share the dark look of the main window: its panel colour, light text, a blue hover row and a thin
// lighter edge. The palette covers what the style draws itself (check marks, submenu arrows).
void styleDarkMenu(QMenu* m) {
  const QColor back(47, 55, 65), text(232, 232, 232), dim(122, 130, 140), hover(38, 110, 190);
  QPalette pal = m->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::Window, back);
    pal.setColor(g, QPalette::Base, back);
    pal.setColor(g, QPalette::Button, back);
    pal.setColor(g, QPalette::WindowText, text);
    pal.setColor(g, QPalette::Text, text);
    pal.setColor(g, QPalette::ButtonText, text);
    pal.setColor(g, QPalette::Highlight, hover);
    pal.setColor(g, QPalette::HighlightedText, Qt::white);
  }
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    pal.setColor(QPalette::Disabled, r, dim);
  pal.setColor(QPalette::Disabled, QPalette::Window, back);
  pal.setColor(QPalette::Disabled, QPalette::Base, back);
  pal.setColor(QPalette::Disabled, QPalette::Highlight, back);
  m->setPalette(pal);
  m->setStyleSheet(
      "QMenu { background-color: #2f3741; color: #e8e8e8; border: 1px solid #5d6877; padding: 4px 0px; }"
      "QMenu::item { padding: 5px 30px 5px 12px; margin: 0px 4px; border-radius: 4px; background-color: transparent; }"
      "QMenu::item:selected { background-color: #266ebe; color: #ffffff; }"
      "QMenu::item:disabled { color: #7a828c; }"
      "QMenu::item:disabled:selected { background-color: transparent; }"
      "QMenu::separator { height: 1px; background: #4a5461; margin: 4px 8px; }");
}

// Menu texts are shown as they stand: a "&" is no mnemonic mark.
QString menuText(const std::string& text) { return QString::fromStdString(text).replace('&', "&&"); }

QKeySequence keySequence(const std::string& key, uint64_t mask) {
  if (key.empty()) return QKeySequence();
  QString k = QString::fromStdString(key);
  int mods = 0;
  if (mask & ModifierFlag::Command) mods |= Qt::CTRL;
  if (mask & ModifierFlag::Option) mods |= Qt::ALT;
  if (mask & ModifierFlag::Control) mods |= Qt::META;
  if ((mask & ModifierFlag::Shift) || (k.size() == 1 && k[0].isUpper())) mods |= Qt::SHIFT;
  QKeySequence base(k.toUpper());
  if (base.isEmpty()) return QKeySequence();
  return QKeySequence(base[0].key() | mods);
}

}  // namespace

// ---------------------------------------------------------------- MenuItem

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)), action_(std::move(action)) {}

MenuItem::~MenuItem() = default;

std::unique_ptr<MenuItem> MenuItem::separatorItem() {
  auto item = std::make_unique<MenuItem>();
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

void MenuItem::setSubmenu(std::unique_ptr<Menu> menu) {
  if (submenu_) submenu_->parentItem_ = nullptr;
  submenu_ = std::move(menu);
  if (submenu_) submenu_->parentItem_ = this;
}

bool MenuItem::isEffectivelyEnabled() const {
  if (separator_ || !enabled_) return false;
  if (!menu_ || !menu_->autoenablesItems) return true;
  return action_ || submenu_ || menu_->chooser;
}

// ---------------------------------------------------------------- Menu

Menu::Menu(std::string title) : title_(std::move(title)) {}

Menu::~Menu() {
  *alive_ = false;
  for (auto& i : items_) i->menu_ = nullptr;
}

MenuItem* Menu::addItem(std::unique_ptr<MenuItem> item) { return insertItem(std::move(item), numberOfItems()); }

MenuItem* Menu::addItemWithTitle(const std::string& title, MenuItem::Action action, const std::string& key) {
  return addItem(std::make_unique<MenuItem>(title, std::move(action), key));
}

MenuItem* Menu::insertItem(std::unique_ptr<MenuItem> item, int index) {
  if (!item) return nullptr;
  index = std::clamp(index, 0, numberOfItems());
  item->menu_ = this;
  MenuItem* raw = item.get();
  items_.insert(items_.begin() + index, std::move(item));
  return raw;
}

void Menu::removeItemAtIndex(int index) {
  if (index < 0 || index >= numberOfItems()) return;
  items_[index]->menu_ = nullptr;
  items_.erase(items_.begin() + index);
}

void Menu::removeItem(MenuItem* item) { removeItemAtIndex(indexOfItem(item)); }

void Menu::removeAllItems() {
  for (auto& i : items_) i->menu_ = nullptr;
  items_.clear();
}

MenuItem* Menu::itemAtIndex(int index) const {
  return index >= 0 && index < numberOfItems() ? items_[index].get() : nullptr;
}

MenuItem* Menu::itemWithTag(long tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }
MenuItem* Menu::itemWithTitle(const std::string& title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

int Menu::indexOfItem(const MenuItem* item) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[i].get() == item) return i;
  return -1;
}

int Menu::indexOfItemWithTag(long tag) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[i]->tag() == tag) return i;
  return -1;
}

int Menu::indexOfItemWithTitle(const std::string& title) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[i]->title() == title) return i;
  return -1;
}

std::vector<MenuItem*> Menu::items() const {
  std::vector<MenuItem*> out;
  for (auto& i : items_) out.push_back(i.get());
  return out;
}

void Menu::performActionForItemAtIndex(int index) {
  MenuItem* item = itemAtIndex(index);
  if (!item || !item->isEffectivelyEnabled() || item->hasSubmenu()) return;
  if (chooser) {
    auto c = chooser;
    c(*this, index);
  } else if (item->action()) {
    MenuItem::Action a = item->action();
    a(*item);
  }
}

void Menu::setTestPopUpResponder(std::function<int(Menu&)> responder) { testResponder() = std::move(responder); }

bool Menu::closeOpenMenus() {
  // Closing a submenu makes the menu it came from the active pop-up: close until none is left.
  bool closed = false;
  for (int i = 0; i < 32; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
    closed = true;
  }
  // Off the display before anything that follows reads the screen.
  if (closed) x11::sync();
  return closed;
}

void Menu::fillQMenu(QMenu* qmenu) {
  qmenu->clear();
  styleDarkMenu(qmenu);
  qmenu->setTitle(menuText(title_));
  for (int i = 0; i < numberOfItems(); ++i) {
    MenuItem* item = items_[i].get();
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      qmenu->addSeparator();
      continue;
    }
    QAction* act = nullptr;
    if (item->submenu()) {
      QMenu* sub = item->submenu()->makeQMenu(qmenu);
      sub->setTitle(menuText(item->title()));
      act = qmenu->addMenu(sub);
    } else {
      act = qmenu->addAction(menuText(item->title()));
      std::weak_ptr<bool> alive = alive_;
      QObject::connect(act, &QAction::triggered, [this, alive, item] {
        // Chosen once the Qt menu has closed: the action may change or destroy the menu.
        std::function<void()> choose = [this, alive, item] {
          auto a = alive.lock();
          if (!a || !*a) return;
          const int idx = indexOfItem(item);
          if (idx >= 0) performActionForItemAtIndex(idx);
        };
        if (g_execChoice)
          *g_execChoice = std::move(choose);
        else
          detail::postToMainLoop(std::move(choose));
      });
    }
    act->setEnabled(item->isEffectivelyEnabled());
    if (item->state() != ControlStateValueOff) {
      act->setCheckable(true);
      act->setChecked(true);
    }
    if (item->image()) act->setIcon(QIcon(QPixmap::fromImage(item->image().toQImage(2.0))));
    const QKeySequence ks = keySequence(item->keyEquivalent(), item->keyEquivalentModifierMask());
    if (!ks.isEmpty()) {
      act->setShortcut(ks);
      act->setShortcutContext(Qt::WidgetShortcut);
    }
    if (!item->toolTip().empty()) act->setToolTip(QString::fromStdString(item->toolTip()));
  }
}

QMenu* Menu::makeQMenu(QWidget* parent) {
  auto* qmenu = new QMenu(parent);
  fillQMenu(qmenu);
  return qmenu;
}

bool Menu::popUpMenuPositioningItem(MenuItem* item, Point location, View* view) {
  if (menuWillOpen) menuWillOpen(*this);
  if (testResponder()) {
    const int index = testResponder()(*this);
    if (index < 0) return false;
    performActionForItemAtIndex(index);
    return true;
  }
  QPoint global;
  QWidget* parent = nullptr;
  if (view && view->window()) {
    const Point inWindow = view->convertPointToView(location, nullptr);
    const Point screen = view->window()->convertPointToScreen(inWindow);
    global = Screen::pointToQt(screen);
    parent = view->window()->widget();
  } else {
    global = Screen::pointToQt(location);
  }
  // The window's widget parents the Qt menu (placement, transient-for) and deletes it with itself when the
  // window goes while the menu is open; this guard is the only other holder and never deletes it twice.
  QPointer<QMenu> qmenu(makeQMenu(parent));
  QAction* at = nullptr;
  if (item) {
    const int idx = indexOfItem(item);
    int visible = 0;
    for (int i = 0; i < numberOfItems(); ++i) {
      if (items_[i]->isHidden()) continue;
      if (i == idx && visible < qmenu->actions().size()) at = qmenu->actions()[visible];
      ++visible;
    }
  }
  std::function<void()> choice;
  std::function<void()>* outer = g_execChoice;
  g_execChoice = &choice;
  qmenu->exec(global, at);
  g_execChoice = outer;
  delete qmenu.data();
  if (!choice) return false;
  choice();
  return true;
}

bool Menu::performKeyEquivalent(const Event& e) {
  if (e.type != EventType::KeyDown) return false;
  const uint64_t relevant = ModifierFlag::Command | ModifierFlag::Option | ModifierFlag::Control | ModifierFlag::Shift;
  for (int i = 0; i < numberOfItems(); ++i) {
    MenuItem* item = items_[i].get();
    if (item->submenu()) {
      if (item->submenu()->performKeyEquivalent(e)) return true;
      continue;
    }
    const std::string& k = item->keyEquivalent();
    if (k.empty() || !item->isEffectivelyEnabled()) continue;
    uint64_t want = item->keyEquivalentModifierMask() & relevant;
    if (k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]))) want |= ModifierFlag::Shift;
    if ((e.modifierFlags & relevant) != want) continue;
    const std::string& got = e.charactersIgnoringModifiers;
    if (got.size() != k.size()) continue;
    bool same = true;
    for (size_t j = 0; j < k.size(); ++j)
      if (std::tolower(static_cast<unsigned char>(got[j])) != std::tolower(static_cast<unsigned char>(k[j]))) same = false;
    if (!same) continue;
    performActionForItemAtIndex(i);
    return true;
  }
  return false;
}

}  // namespace ui
