#pragma once
// The status item's icon in the test display's tray host, and its menu opened by a real click there. Link xcb.
#include <xcb/xcb.h>

#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/TestEnv.h"

namespace testenv {

// Runs the main loop in short steps until the condition holds or the seconds are up.
inline bool loopFor(const std::function<bool()>& cond, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    runMainLoop(0.02);
  }
  return true;
}

// The shown Qt menu of this process, else none.
inline QMenu* shownMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
  return nullptr;
}

// The centre of the tray icon's window in root pixels, once the tray host has taken it in (the icon's window is
// then no longer the root's child and its place is the server's to tell); (-1, -1) when there is none.
inline QPoint trayIconCentre(double seconds = 5) {
  QWidget* icon = nullptr;
  loopFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (std::string(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible()) icon = w;
    return icon != nullptr;
  }, seconds);
  if (!icon) return {-1, -1};
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto window = static_cast<xcb_window_t>(icon->winId());
  auto parentOf = [&] {
    auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    const xcb_window_t parent = t ? t->parent : root;
    std::free(t);
    return parent;
  };
  QPoint at(-1, -1);
  if (loopFor([&] { return parentOf() != root; }, seconds)) {
    runMainLoop(0.2);
    if (auto* r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr)) {
      at = QPoint(r->dst_x + icon->width() / 2, r->dst_y + icon->height() / 2);
      std::free(r);
    }
  }
  xcb_disconnect(c);
  return at;
}

// Clicks the tray icon with the pointer and answers the menu that opened, else none.
inline QMenu* openTrayMenuByClick() {
  const QPoint at = trayIconCentre();
  if (at.x() < 0) return nullptr;
  movePointer(at.x(), at.y());
  xdotool({"click", "1"});
  QMenu* menu = nullptr;
  loopFor([&] { return (menu = shownMenu()) != nullptr; }, 5);
  return menu;
}

}  // namespace testenv
