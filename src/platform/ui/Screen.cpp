#include "Screen.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>

namespace ui {
namespace {

QScreen* primary() { return QGuiApplication::primaryScreen(); }

// A screen's name, or its place in the list when the platform gives it none.
std::string idOf(const QScreen* s) {
  if (!s) return "";
  if (!s->name().isEmpty()) return s->name().toStdString();
  return "screen:" + std::to_string(QGuiApplication::screens().indexOf(const_cast<QScreen*>(s)));
}

// The main screen's bottom edge in Qt's coordinates: the design's y = 0.
double mainBottom() {
  QScreen* s = primary();
  if (!s) return 0;
  QRect g = s->geometry();
  return g.y() + g.height();
}
double mainLeft() {
  QScreen* s = primary();
  return s ? s->geometry().x() : 0;
}

}  // namespace

std::vector<Screen> Screen::screens() {
  std::vector<Screen> out;
  QScreen* p = primary();
  if (p) out.push_back(Screen(idOf(p)));
  for (QScreen* s : QGuiApplication::screens())
    if (s != p) out.push_back(Screen(idOf(s)));
  return out;
}

std::optional<Screen> Screen::mainScreen() {
  QScreen* p = primary();
  if (!p) return std::nullopt;
  return Screen(idOf(p));
}

Screen Screen::fromQScreen(const QScreen* s) { return s ? Screen(idOf(s)) : Screen(); }

QScreen* Screen::qscreen() const {
  if (name_.empty()) return nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (idOf(s) == name_) return s;
  return nullptr;
}

Rect Screen::frame() const {
  QScreen* s = qscreen();
  return s ? rectFromQt(s->geometry()) : Rect();
}

Rect Screen::visibleFrame() const {
  QScreen* s = qscreen();
  return s ? rectFromQt(s->availableGeometry()) : Rect();
}

double Screen::backingScaleFactor() const {
  QScreen* s = qscreen();
  return s ? s->devicePixelRatio() : 1.0;
}

Rect Screen::pixelGeometry() const {
  QScreen* s = qscreen();
  if (!s) return Rect();
  const QRect g = s->geometry();
  const double k = s->devicePixelRatio();
  return Rect(g.x(), g.y(), std::round(g.width() * k), std::round(g.height() * k));
}

std::optional<Screen> Screen::screenWithPixelGeometry(const Rect& root) {
  for (const Screen& s : screens())
    if (s.pixelGeometry() == root) return s;
  return std::nullopt;
}

std::string Screen::localizedName() const {
  QScreen* s = qscreen();
  if (!s) return "";
  QString model = s->model().trimmed();
  QString maker = s->manufacturer().trimmed();
  QString n = (maker + " " + model).trimmed();
  return (n.isEmpty() ? s->name() : n).toStdString();
}

uint32_t Screen::screenNumber() const {
  QScreen* s = qscreen();
  if (!s) return 0;
  const auto all = QGuiApplication::screens();
  return static_cast<uint32_t>(all.indexOf(s) + 1);
}

std::map<std::string, double> Screen::deviceDescription() const {
  std::map<std::string, double> d;
  if (!qscreen()) return d;
  d["NSScreenNumber"] = screenNumber();
  Rect f = frame();
  d["NSDeviceSizeWidth"] = f.size.width;
  d["NSDeviceSizeHeight"] = f.size.height;
  d["NSDeviceResolution"] = 72.0 * backingScaleFactor();
  return d;
}

Rect Screen::rectFromQt(double x, double y, double w, double h) {
  return Rect(x - mainLeft(), mainBottom() - (y + h), w, h);
}

Rect Screen::rectFromQt(const QRect& r) { return rectFromQt(r.x(), r.y(), r.width(), r.height()); }

QRect Screen::rectToQt(const Rect& r) {
  double x = r.origin.x + mainLeft();
  double top = mainBottom() - (r.origin.y + r.size.height);
  return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(top)),
               static_cast<int>(std::lround(r.size.width)), static_cast<int>(std::lround(r.size.height)));
}

Point Screen::pointFromQt(const QPointF& p) { return Point{p.x() - mainLeft(), mainBottom() - p.y()}; }

QPoint Screen::pointToQt(Point p) {
  return QPoint(static_cast<int>(std::lround(p.x + mainLeft())), static_cast<int>(std::lround(mainBottom() - p.y)));
}

namespace {

// The screen whose device pixels hold the root pixel, else the one whose points hold the Qt point.
const QScreen* screenAtPixel(double x, double y) {
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const double k = s->devicePixelRatio();
    if (x >= g.x() && y >= g.y() && x < g.x() + g.width() * k && y < g.y() + g.height() * k) return s;
  }
  return primary();
}
const QScreen* screenAtQtPoint(double x, double y) {
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    if (x >= g.x() && y >= g.y() && x < g.x() + g.width() && y < g.y() + g.height()) return s;
  }
  return primary();
}

}  // namespace

// Qt keeps each screen's top-left corner in device pixels and scales what lies beyond it.
Rect Screen::rectFromRootPixels(const Rect& r) {
  const QScreen* s = screenAtPixel(r.origin.x, r.origin.y);
  if (!s) return r;
  const QPoint o = s->geometry().topLeft();
  const double k = s->devicePixelRatio();
  return rectFromQt(o.x() + (r.origin.x - o.x()) / k, o.y() + (r.origin.y - o.y()) / k, r.size.width / k,
                    r.size.height / k);
}

Rect Screen::rectToRootPixels(const Rect& r) {
  const double x = r.origin.x + mainLeft(), top = mainBottom() - (r.origin.y + r.size.height);
  const QScreen* s = screenAtQtPoint(x, top);
  if (!s) return Rect(x, top, r.size.width, r.size.height);
  const QPoint o = s->geometry().topLeft();
  const double k = s->devicePixelRatio();
  return Rect(o.x() + (x - o.x()) * k, o.y() + (top - o.y()) * k, r.size.width * k, r.size.height * k);
}

}  // namespace ui
