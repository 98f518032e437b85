#pragma once
// The record-region controller: runs the choice of a recording's region on one screen and starts the recording
// once it is confirmed. The recorder makes one per screen at every full-screen, area or window start and is
// their delegate; the controller covers its screen with an overlay holding a selection view, snaps the
// rectangle to the window under the pointer, confirms with Return or the OK button, cancels with Escape, shows
// the countdown and starts the recorder.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/QVRecordManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Weak.h"
#include "selection/CircleCounterView.h"
#include "selection/QVClipView.h"
#include "selection/QVClipWindow.h"

namespace selection {

class QVRecordScreenWindowController final : public ::QVRecordScreenWindowController,
                                             public ui::Responder,
                                             public QVClipViewDelegate,
                                             public CircleCounterViewDelegate {
 public:
  // initWithDelegate: no window yet.
  explicit QVRecordScreenWindowController(QVRecordScreenWindowControllerDelegate* delegate);
  ~QVRecordScreenWindowController() override;

  // Makes this class the recorder's region controller.
  static void install();

  unsigned long status = 0;
  uint64_t eventMonitor = 0;
  std::vector<ui::Window*> shadeWindows;
  std::optional<ScreenDescription> selectedScreen;
  ui::Rect lastWindowRect;
  ui::Rect selectedRegion;
  std::shared_ptr<ui::Timer> timerDuration;

  QVClipWindow* window() const { return window_.get(); }
  QVClipView* recordScreenView() const { return recordScreenView_.get(); }

  // ---- What the recorder drives
  void startRecorderScreen(const ScreenDescription& screen) override;
  void cleanup() override;
  void removeEventMonitor() override;
  void orderOutWindow() override;
  void makeWindowKeyAndOrderFront() override;
  void removeRecordScreenViewFromSuperview() override;

  // ---- The selection view's and the ring's messages
  bool respondsToClipViewMouseMoved() const override { return true; }
  void clipViewMouseMoved(const ui::Event* event) override;
  void recordViewDidShowToolBar(QVClipView& view) override;
  std::optional<ui::Size> recordedSizeOfContentFrame(const QVClipView& view, const ui::Rect& frame) const override;
  void recordStartNote() override;
  void cancelClip() override;
  void counterDownFinished(CircleCounterView& counter) override;

  void ChooseWindowRectInScreen(const std::vector<foundation::PlistDict>& windows);
  void showCircleDownCounter();
  void startRecording();
  void timerDurationTimeOut();
  // Nothing sends these; pausing, resuming and stopping go to the recorder.
  void pauseRecording();
  void resumeRecording();
  void stopRecording();

  // ---- The rules, as values
  // Rectangles of the overlay are in its points; the sizes that are rounded are those in device pixels, `scale`
  // pixels a point: what is recorded.
  // The whole screen as the overlay first shows it: each side a multiple of 4 pixels.
  static ui::Rect wholeScreenRect(ui::Size screen, double scale = 1);
  // A candidate rectangle kept on its screen and made a multiple of 4 pixels on each side it was cut.
  static ui::Rect clampedCandidate(const ui::Rect& r, ui::Size screen, double scale = 1);
  // The confirmed region of a content frame, in device pixels of its screen (origin at the bottom left): on the
  // screen, origin rounded up and size down to even numbers, less 2 (a frame smaller than 2 x 2 pixels gives an
  // empty region). The encoder's size, the capture rectangle, the overlay's cut-out and an area's size label
  // all come from it.
  static ui::Rect selectedRegionForContentFrame(const ui::Rect& frame, ui::Size screen, double scale = 1);
  // The countdown ring's side: half the shorter side of the content, at most 200.
  static int ringSide(ui::Size contentBounds);
  // The countdown length of a stored value: whole seconds; 3 when absent, not above 0 or not a number.
  static float countdownSeconds(const foundation::PlistValue& stored);
  static long videoBitrateForQuality(long framItemIndex);
  static std::string timeLabelText(long seconds);
  static std::string sizeLabelText(double bytes, const std::string& freeSpace);
  // The window under the point in a window list (front to back, window-server bounds): the frontmost layer-0
  // window, else the last window under the point; its rectangle in screen space.
  struct Snap {
    bool found = false;
    ui::Rect rect;
    int64_t windowNumber = 0;
    std::string windowName;
  };
  static Snap snapWindow(const std::vector<foundation::PlistDict>& windows, ui::Point p, double baseScreenHeight);

  // The pointer in the recorder's screen space: device pixels, origin at the bottom left of the main screen, as
  // the recorder's screens and the window list have it (tests replace it).
  static std::function<ui::Point()> mouseLocation;
  // The overlay's frame, in points, over a screen of the recorder (device pixels).
  static ui::Rect overlayFrameForScreen(const ScreenDescription& screen);

 private:
  QVRecordManager* recorder() const;
  std::optional<ScreenDescription> screenUnderPointer() const;
  std::optional<ScreenDescription> chosenScreen() const;
  QVClipView* targetView() const { return recordScreenView_.get(); }
  // Device pixels per point of the overlay.
  double scale() const;
  void takeCandidate(const ui::Rect& windowRectInScreen);
  const ui::Event* keyHandler(const ui::Event& e);
  void dropFromRecorder(::QVRecordScreenWindowController* controller, bool orderOut);
  void refuseRegion(const std::string& why);
  // The encoder refused the start (an unwritable folder).
  void refuseStart();
  // A start that does not happen: the overlay closes, the keyboard and the main window's controls come back,
  // the alert tells why.
  void abandonStart(const std::string& message);

  std::unique_ptr<QVClipWindow> window_;
  std::unique_ptr<QVClipView> recordScreenView_;
  ui::Weak<CircleCounterView> ring_;  // the content view owns it
  // The window under the pointer as a window recording records it (device pixels); none over bare desktop.
  std::optional<ui::Size> snappedWindowSize_;
};

}  // namespace selection
