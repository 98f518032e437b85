#pragma once
// The auto-split dialog: splitting on or off, by duration (seconds) or size (MB), the limit, and whether it
// holds for the next recording only or for every recording. Run modally by the main window's split button;
// its OK stores "SplitType", "SplitTime", "SplitSize" and "SplitAlway" and hands the limits to the encoder
// wrapper.
#include <memory>

#include "kit/QVButton.h"
#include "kit/SmallWidgets.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/DialogControllers.h"

namespace dialogs {

class AutoSplitSetsWindow final : public ::AutoSplitSetsWindow,
                                  public ui::WindowDelegate,
                                  public ui::TextFieldDelegate {
 public:
  static constexpr double kWidth = 420;
  static constexpr double kHeight = 250;

  AutoSplitSetsWindow();
  ~AutoSplitSetsWindow() override;

  std::string windowNibName() const override { return "AutoSplitSetsWindow"; }
  void loadWindow() override;
  void windowDidLoad() override;

  void ChangeLoanguage();
  void autoSPlitRecordBtnChange(ui::Button& checkBox);
  void setsAction(ui::Button& radio);
  void onlyonceAction(ui::Button& radio);
  void everyTimeAction(ui::Button& radio);
  void refreshCheckBtn();
  void controlTextDidChange(ui::TextField& field) override;
  void okBtnAction();
  void cancelBtnAction();
  bool windowShouldClose(ui::Window& window) override;

  ui::TextField* titleLabel = nullptr;
  // The controls by their tags: check box 100, radios 1 / 2 (duration / size), fields 1000 / 2000, unit labels
  // 3 / 4, radios 200 / 300 (next recording / every recording), OK 10 and Cancel 20.
  ui::Button* checkBox = nullptr;
  ui::Button* timeRadio = nullptr;
  ui::Button* sizeRadio = nullptr;
  RDTextField* timeField = nullptr;
  RDTextField* sizeField = nullptr;
  ui::TextField* secondLabel = nullptr;
  ui::TextField* mbLabel = nullptr;
  ui::Button* onceRadio = nullptr;
  ui::Button* everyRadio = nullptr;
  QVButton* okBtn = nullptr;
  QVButton* cancelBtn = nullptr;

 private:
  bool isOn(const ui::Button* b) const;
  void enableFields();
  void finish();
  foundation::ObserverToken languageObserver_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace dialogs
