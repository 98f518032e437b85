#pragma once
// The auto-stop dialog: a recording stops by itself after a duration (seconds) or at a file size (MB), for the
// next recording only or for every recording, and afterwards either as usual or by quitting. Run modally from
// the start menu; its OK stores the "AutoStop_*" keys and "IsAutoStop".
#include <memory>
#include <string>

#include "kit/QVButton.h"
#include "kit/SmallWidgets.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PopUpButton.h"
#include "state/DialogControllers.h"

namespace dialogs {

class AutoTimeSetWindow final : public ::AutoTimeSetWindow, public ui::WindowDelegate, public ui::TextFieldDelegate {
 public:
  static constexpr double kWidth = 420;
  static constexpr double kHeight = 290;

  AutoTimeSetWindow();
  ~AutoTimeSetWindow() override;

  void setFinshTypeSize(bool sizeField) override { finshTypeSize = sizeField; }

  std::string windowNibName() const override { return "AutoTimeSetWindow"; }
  void loadWindow() override;
  void windowDidLoad() override;

  void ChangeLoanguage();
  void autoStopRecordBtnChange(ui::Button& checkBox);
  void setsAction(ui::Button& radio);
  void onlyonceAction(ui::Button& radio);
  void everyTimeAction(ui::Button& radio);
  void refreshCheckBtn();
  void finshpopBtnAction(ui::PopUpButton& popUp);
  void controlTextDidChange(ui::TextField& field) override;
  void okBtnAction();
  void cancelBtnAction();
  bool windowShouldClose(ui::Window& window) override;

  ui::PopUpButton* finshpopBtn = nullptr;
  ui::TextField* finshSelectTitlelabel = nullptr;
  QVButton* okBtn = nullptr;
  QVButton* cancelBtn = nullptr;
  std::string finshpopTitle;
  long finshpopIndex = 1;
  bool finshTypeSize = false;
  ui::TextField* titleLabel = nullptr;
  // The controls by their tags: check box 100, radios 1 / 2 (duration / size), fields 1000 / 2000, labels 3
  // (finish caption), 4 and 5 (units), radios 200 / 300 (next recording / every recording).
  ui::Button* checkBox = nullptr;
  ui::Button* timeRadio = nullptr;
  ui::Button* sizeRadio = nullptr;
  RDTextField* timeField = nullptr;
  RDTextField* sizeField = nullptr;
  ui::TextField* finishLabel = nullptr;
  ui::TextField* secondLabel = nullptr;
  ui::TextField* mbLabel = nullptr;
  ui::Button* onceRadio = nullptr;
  ui::Button* everyRadio = nullptr;

 private:
  bool isOn(const ui::Button* b) const;
  void enableFields();
  void finish();
  foundation::ObserverToken languageObserver_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace dialogs
