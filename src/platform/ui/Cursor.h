#pragma once
// Mouse cursors.
#include <memory>

#include "Geometry.h"
#include "Image.h"

class QCursor;

namespace ui {

class Cursor {
 public:
  enum class Shape { Arrow, PointingHand, IBeam, Crosshair, OpenHand, ClosedHand, ResizeLeftRight, ResizeUpDown,
                     OperationNotAllowed, Custom, ResizeNorthEastSouthWest, ResizeNorthWestSouthEast };

  Cursor() = default;
  Cursor(const Image& image, Point hotSpot);

  static Cursor arrowCursor() { return Cursor(Shape::Arrow); }
  static Cursor pointingHandCursor() { return Cursor(Shape::PointingHand); }
  static Cursor IBeamCursor() { return Cursor(Shape::IBeam); }
  static Cursor crosshairCursor() { return Cursor(Shape::Crosshair); }
  static Cursor openHandCursor() { return Cursor(Shape::OpenHand); }
  static Cursor closedHandCursor() { return Cursor(Shape::ClosedHand); }
  static Cursor resizeLeftRightCursor() { return Cursor(Shape::ResizeLeftRight); }
  static Cursor resizeUpDownCursor() { return Cursor(Shape::ResizeUpDown); }
  static Cursor operationNotAllowedCursor() { return Cursor(Shape::OperationNotAllowed); }
  // The diagonal resize cursors of a selection's corners.
  static Cursor resizeNorthEastSouthWestCursor() { return Cursor(Shape::ResizeNorthEastSouthWest); }
  static Cursor resizeNorthWestSouthEastCursor() { return Cursor(Shape::ResizeNorthWestSouthEast); }

  Shape shape() const { return shape_; }
  const Image& image() const { return image_; }
  Point hotSpot() const { return hotSpot_; }

  // Makes this the current cursor over the application's windows, until another is set or the pointer enters
  // or leaves a view's cursor rectangle (which then decides). Inside a push it changes the pushed cursor.
  void set() const;
  // push/pop: a stack of cursors over everything else, cursor rectangles included.
  void push() const;
  static void pop();
  static void hide();
  static void unhide();
  // The cursor last made current by set(), else none.
  static const Cursor* current();

  // An image cursor is built once, at the screens' pixel density.
  QCursor toQCursor() const;
  friend bool operator==(const Cursor& a, const Cursor& b) {
    return a.shape_ == b.shape_ && a.image_ == b.image_ && a.hotSpot_ == b.hotSpot_;
  }

 private:
  explicit Cursor(Shape s) : shape_(s) {}
  Shape shape_ = Shape::Arrow;
  Image image_;
  Point hotSpot_;
  mutable std::shared_ptr<QCursor> built_;  // shared by copies
};

}  // namespace ui
