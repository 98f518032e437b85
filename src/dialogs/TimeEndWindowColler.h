#pragma once
// The recording-duration dialog: no limit, 30 minutes, 60 minutes or a custom time in hours, minutes and
// seconds. Shown without a modal loop from the main window's timer button; its OK sets the shared state's
// `endTimeType` and `recordEndTimeDuration`, which the per-second step stops a recording by.
#include <memory>

#include "kit/QVButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "state/DialogControllers.h"

namespace dialogs {

class TimeEndWindowColler final : public ::TimeEndWindowColler,
                                  public ui::WindowDelegate,
                                  public ui::TextFieldDelegate {
 public:
  static constexpr double kWidth = 360;
  static constexpr double kHeight = 250;

  TimeEndWindowColler();
  ~TimeEndWindowColler() override;

  std::string windowNibName() const override { return "TimeEndWindowColler"; }
  void loadWindow() override;
  void windowDidLoad() override;

  void ChangeLoanguage();
  // A radio (tags 10, 20, 30, 40: no limit, 30 min, 60 min, custom) was chosen; stored only on OK.
  void itemChangeAction(ui::Button& radio);
  // A cover button over a time field (tags 10, 20, 30: hours, minutes, seconds) starts editing that field.
  void textBecomeAction(ui::Button& cover);
  void controlTextDidChange(ui::TextField& field) override;
  void controlTextDidEndEditing(ui::TextField& field) override;
  void okBtnAction();
  bool windowShouldClose(ui::Window& window) override;

  // The choice the radios show, `endTimeType` once confirmed.
  long chosenType() const { return chosenType_; }

  ui::TextField* messageLabel = nullptr;
  ui::Button* noTimeBtn = nullptr;
  ui::Button* time_30Btn = nullptr;
  ui::Button* time_60Btn = nullptr;
  ui::Button* customTimeBtn = nullptr;
  ui::View* customTimeField = nullptr;
  QVButton* okBtn = nullptr;
  ui::TextField* titleLabel = nullptr;
  ui::Button* hourCover = nullptr;
  ui::Button* minCover = nullptr;
  ui::Button* secCover = nullptr;

 private:
  void setTimeFieldsEnabled(bool enabled);
  long chosenType_ = 0;
  foundation::ObserverToken languageObserver_;
};

}  // namespace dialogs
