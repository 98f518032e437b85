#include "Cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

namespace ui {
namespace {

int g_pushed = 0;
int g_hidden = 0;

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
    case Shape::OperationNotAllowed: return QCursor(Qt::ForbiddenCursor);
    case Shape::Custom: break;
  }
  if (!image_) return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(image_.toQImage(1.0)), static_cast<int>(hotSpot_.x),
                 static_cast<int>(hotSpot_.y));
}

void Cursor::set() const {
  if (g_pushed > 0)
    QGuiApplication::changeOverrideCursor(toQCursor());
  else
    push();
}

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
