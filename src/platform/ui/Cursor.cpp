#include "Cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "Application.h"
#include "Window.h"

namespace ui {
namespace {

int g_pushed = 0;
int g_hidden = 0;
std::optional<Cursor>& currentCursor() {
  static std::optional<Cursor> c;
  return c;
}

}  // namespace

Cursor::Cursor(const Image& image, Point hotSpot) : shape_(Shape::Custom), image_(image), hotSpot_(hotSpot) {}

QCursor Cursor::toQCursor() const {
  switch (shape_) {
    case Shape::Arrow: return QCursor(Qt::ArrowCursor);
    case Shape::PointingHand: return QCursor(Qt::PointingHandCursor);
    case Shape::IBeam: return QCursor(Qt::IBeamCursor);
    case Shape::Crosshair: return QCursor(Qt::CrossCursor);
    case Shape::OpenHand: return QCursor(Qt::OpenHandCursor);
    case Shape::ClosedHand: return QCursor(Qt::ClosedHandCursor);
    case Shape::ResizeLeftRight: return QCursor(Qt::SizeHorCursor);
    case Shape::ResizeUpDown: return QCursor(Qt::SizeVerCursor);
    case Shape::ResizeNorthEastSouthWest: return QCursor(Qt::SizeBDiagCursor);
    case Shape::ResizeNorthWestSouthEast: return QCursor(Qt::SizeFDiagCursor);
    case Shape::OperationNotAllowed: return QCursor(Qt::ForbiddenCursor);
    case Shape::Custom: break;
  }
  if (!image_) return QCursor(Qt::ArrowCursor);
  if (!built_) {
    // Drawn at the density of the sharpest screen; the hot spot stays in points.
    const double scale = qGuiApp ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    QPixmap pm = QPixmap::fromImage(image_.toQImage(scale));
    pm.setDevicePixelRatio(scale);
    built_ = std::make_shared<QCursor>(pm, static_cast<int>(hotSpot_.x), static_cast<int>(hotSpot_.y));
  }
  return *built_;
}

void Cursor::set() const {
  if (g_pushed > 0) {
    QGuiApplication::changeOverrideCursor(toQCursor());
    return;
  }
  currentCursor() = *this;
  if (Application* app = Application::shared())
    for (Window* w : app->windows()) w->widget()->setCursor(toQCursor());
}

const Cursor* Cursor::current() { return currentCursor() ? &*currentCursor() : nullptr; }

void Cursor::push() const {
  QGuiApplication::setOverrideCursor(toQCursor());
  ++g_pushed;
}

void Cursor::pop() {
  if (g_pushed == 0) return;
  QGuiApplication::restoreOverrideCursor();
  --g_pushed;
}

void Cursor::hide() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  ++g_hidden;
}

void Cursor::unhide() {
  if (g_hidden == 0) return;
  QGuiApplication::restoreOverrideCursor();
  --g_hidden;
}

}  // namespace ui
