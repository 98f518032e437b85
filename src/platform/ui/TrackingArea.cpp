#include "TrackingArea.h"

#include "Responder.h"

namespace ui {

TrackingArea::TrackingArea(const Rect& rect, uint32_t options, Responder* owner)
    : rect_(rect), options_(options), owner_(owner) {}

Responder* TrackingArea::owner() const { return owner_.get(); }

}  // namespace ui
