#include "selection/QVClipWindow.h"

#include "engine/QVRecordManager.h"
#include "selection/OverlaySupport.h"
#include "state/AppDelegate.h"

QVClipWindow::QVClipWindow(const ui::Rect& contentRect, uint32_t styleMask) : ui::Panel(contentRect, styleMask) {
  setBackgroundColor(ui::Color::clearColor());
  setAlphaValue(1.0);
  setFloatingPanel(true);
  setMovableByWindowBackground(false);
  setOpaque(false);
  setHasShadow(false);
  hidesOnDeactivate = false;
  setLevel(kClipWindowLevel);
  overlay::prepareOverlayWindow(*this);
}

void QVClipWindow::mouseMoved(const ui::Event& e) {
  if (mouseDelegate) mouseDelegate->mouseMoved(e);
}

void QVClipWindow::mouseDown(const ui::Event& e) {
  if (mouseDelegate) mouseDelegate->mouseDown(e);
}

void QVClipWindow::mouseUp(const ui::Event& e) {
  if (mouseDelegate) mouseDelegate->mouseUp(e);
}

void QVClipWindow::mouseDragged(const ui::Event& e) {
  if (AppDelegate::sharedInstance()->recordManager()->recordVideoType == QVRecordVideoTypeWindow) return;
  if (mouseDelegate) mouseDelegate->mouseDragged(e);
}
