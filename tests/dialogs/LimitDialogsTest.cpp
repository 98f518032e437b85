// The auto-split, auto-stop and recording-duration dialogs filled with good and bad values: what each stores,
// what the encoder wrapper and the shared state the recorder's per-second step reads receive, what the dialogs
// show when they open, the number fields' rules, and pictures of each dialog in English and Chinese.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "UiTest.h"
#include "dialogs/AutoSplitSetsWindow.h"
#include "dialogs/AutoTimeSetWindow.h"
#include "dialogs/LimitDialogSupport.h"
#include "dialogs/LimitDialogs.h"
#include "dialogs/TimeEndWindowColler.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

using foundation::UserDefaults;

namespace {

class LimitDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::ensureApplication();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
                   FakeAudioHardware::loopback(3), FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    shared_ = AppDelegate::sharedInstance();
    encoder_ = shared_->encodeManager();
    encoder_->splitTime = 20;
    encoder_->splitSize = 10;
    ui::Alert::setTestResponder([this](const ui::Alert& a) {
      alerts_.push_back(a.messageText);
      return 1000L;
    });
    dialogs::installLimitDialogs();
  }
  void TearDown() override {
    uitest::drain(50);
    ui::Alert::setTestResponder(nullptr);
    DialogMakers::autoSplitSetsWindow = nullptr;
    DialogMakers::autoTimeSetWindow = nullptr;
    DialogMakers::timeEndWindowColler = nullptr;
    d().setInteger(0, "AppLanguage");
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  static UserDefaults& d() { return UserDefaults::standard(); }
  static std::optional<int64_t> stored(const char* key) {
    return d().hasKey(key) ? std::optional<int64_t>(d().integerForKey(key)) : std::nullopt;
  }
  static bool on(const ui::Button* b) { return b->state() == ui::ControlStateValueOn; }
  // As typed: the text, then the field's change notice.
  template <class Dialog>
  static void type(Dialog& dialog, ui::TextField* field, const std::string& text) {
    field->setStringValue(text);
    dialog.controlTextDidChange(*field);
  }
  template <class Dialog>
  std::unique_ptr<Dialog> open(std::unique_ptr<Dialog> dialog) {
    dialog->window()->makeKeyAndOrderFront();
    uitest::drain(350);  // the fields' delayed enabling
    return dialog;
  }
  std::unique_ptr<dialogs::AutoSplitSetsWindow> split() {
    return open(std::make_unique<dialogs::AutoSplitSetsWindow>());
  }
  std::unique_ptr<dialogs::AutoTimeSetWindow> autoStop(bool sizeField = false) {
    auto dialog = std::make_unique<dialogs::AutoTimeSetWindow>();
    dialog->setFinshTypeSize(sizeField);
    return open(std::move(dialog));
  }
  std::unique_ptr<dialogs::TimeEndWindowColler> duration() {
    return open(std::make_unique<dialogs::TimeEndWindowColler>());
  }
  void switchLanguage(long language) {
    d().setInteger(language, "AppLanguage");
    d().setBool(true, "isLanguageChanged");
    foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
    uitest::drain(50);
  }
  void picture(ui::Window& w, const std::string& name) {
    uitest::drain(50);
    const QImage image = uitest::render(w);
    EXPECT_FALSE(image.isNull());
    uitest::savePng(image, "screens/" + name + ".png");
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate* shared_ = nullptr;
  EncodeManager* encoder_ = nullptr;
  std::vector<std::string> alerts_;
};

}  // namespace

TEST(LimitNumbers, WholeNumbersInRangeOnly) {
  const struct {
    const char* text;
    std::optional<int64_t> limit;
  } cases[] = {{"3", 3},        {"600", 600},        {"007", 7},         {"2147483647", 2147483647},
               {"", {}},        {"0", {}},           {"000", {}},        {"-5", {}},
               {"12a3", {}},    {"abc", {}},         {" 5", {}},         {"2147483648", {}},
               {"99999999999999999999999", {}}};
  for (const auto& c : cases) EXPECT_EQ(dialogs::limitValue(c.text), c.limit) << '"' << c.text << '"';
  EXPECT_EQ(dialogs::clampedDigits("99999999999999999999999", 60), 60);
  EXPECT_EQ(dialogs::clampedDigits("", 60), std::nullopt);
}

TEST_F(LimitDialogsTest, SplitOpensWithTheArmedRuleShown) {
  const struct {
    int64_t type, always;
    bool check, byTime, bySize, once, every, timeOpen, sizeOpen;
  } cases[] = {
      {0, 0, false, true, false, true, false, false, false},
      {1, 0, true, true, false, true, false, true, false},  // a once-only split stays armed when shown
      {2, 1, true, false, true, false, true, false, true},
      {0, 1, false, true, false, false, true, false, false},
      {7, 1, false, true, false, false, true, false, false},  // no such split
  };
  encoder_->splitTime = 45;
  encoder_->splitSize = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.always);
    d().setInteger(c.type, "SplitType");
    d().setInteger(c.always, "SplitAlway");
    auto dialog = split();
    EXPECT_EQ(on(dialog->checkBox), c.check);
    EXPECT_EQ(on(dialog->timeRadio), c.byTime);
    EXPECT_EQ(on(dialog->sizeRadio), c.bySize);
    EXPECT_EQ(on(dialog->onceRadio), c.once);
    EXPECT_EQ(on(dialog->everyRadio), c.every);
    EXPECT_EQ(dialog->timeField->isEnabled(), c.timeOpen);
    EXPECT_EQ(dialog->sizeField->isEnabled(), c.sizeOpen);
    EXPECT_EQ(dialog->timeField->stringValue(), "45");
    EXPECT_EQ(dialog->sizeField->stringValue(), "300");
    EXPECT_EQ(dialog->onceRadio->isEnabled(), c.check);
    // OK over what it showed keeps the rule as it was.
    uitest::click(*dialog->okBtn);
    EXPECT_EQ(stored("SplitType"), (c.type == 1 || c.type == 2) ? c.type : 0);
    EXPECT_EQ(shared_->isAutoSplitOnce, c.check && c.once);
  }
}

TEST_F(LimitDialogsTest, SplitOkStoresGoodValuesAndRefusesBadOnes) {
  struct Case {
    const char* name;
    bool check;
    int by;  // 1 duration, 2 size
    const char *time, *size;
    bool every;
    bool refused;
    std::optional<int64_t> type, splitTime, splitSize, always;
    int32_t wrapperTime, wrapperSize;
    bool once;
  };
  const Case cases[] = {
      {"3 s, next recording", true, 1, "3", "10", false, false, 1, 3, 10, 0, 3, 10, true},
      {"50 MB, every recording", true, 2, "20", "50", true, false, 2, 20, 50, 1, 20, 50, false},
      {"the largest limit", true, 1, "2147483647", "10", true, false, 1, 2147483647, 10, 1, 2147483647, 10, false},
      {"a bad unused field keeps its value", true, 1, "30", "", true, false, 1, 30, 10, 1, 30, 10, false},
      {"empty duration", true, 1, "", "10", false, true, {}, {}, {}, {}, 20, 10, false},
      {"zero duration", true, 1, "0", "10", false, true, {}, {}, {}, {}, 20, 10, false},
      {"zero size", true, 2, "20", "000", false, true, {}, {}, {}, {}, 20, 10, false},
      {"overlong size", true, 2, "20", "99999999999", false, true, {}, {}, {}, {}, 20, 10, false},
      {"off, edited fields are dropped", false, 1, "5", "5", false, false, 0, {}, {}, {}, 20, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d().removeObjectForKey("SplitType");
    for (const char* key : {"SplitTime", "SplitSize", "SplitAlway"}) d().removeObjectForKey(key);
    encoder_->splitTime = 20;
    encoder_->splitSize = 10;
    alerts_.clear();
    shared_->isCanKeyEvent = false;
    auto dialog = split();
    if (c.check) uitest::click(*dialog->checkBox);
    uitest::click(c.by == 2 ? *dialog->sizeRadio : *dialog->timeRadio);
    type(*dialog, dialog->timeField, c.time);
    type(*dialog, dialog->sizeField, c.size);
    if (c.every) uitest::click(*dialog->everyRadio);
    uitest::click(*dialog->okBtn);
    EXPECT_EQ(alerts_.size(), c.refused ? 1u : 0u);
    EXPECT_EQ(dialog->window()->isVisible(), c.refused) << "a refused OK keeps the dialog open";
    EXPECT_EQ(shared_->isCanKeyEvent, !c.refused);
    EXPECT_EQ(stored("SplitType"), c.type);
    EXPECT_EQ(stored("SplitTime"), c.splitTime);
    EXPECT_EQ(stored("SplitSize"), c.splitSize);
    EXPECT_EQ(stored("SplitAlway"), c.always);
    EXPECT_EQ(encoder_->splitTime, c.wrapperTime);
    EXPECT_EQ(encoder_->splitSize, c.wrapperSize);
    if (!c.refused) {
      EXPECT_EQ(shared_->isAutoSplitOnce, c.once);
    }
  }
}

TEST_F(LimitDialogsTest, SplitControlsBehaveAsRadiosAndFilterDigits) {
  auto dialog = split();
  for (ui::TextField* f : {static_cast<ui::TextField*>(dialog->timeField), dialog->secondLabel, dialog->mbLabel})
    EXPECT_EQ(f->textColor(), dialogs::disabledText()) << "greyed while splitting is off";
  uitest::click(*dialog->sizeRadio);
  EXPECT_FALSE(on(dialog->sizeRadio)) << "off while splitting is off";
  uitest::click(*dialog->checkBox);
  uitest::click(*dialog->sizeRadio);
  uitest::click(*dialog->sizeRadio);
  EXPECT_TRUE(on(dialog->sizeRadio)) << "a second click keeps it on";
  EXPECT_FALSE(on(dialog->timeRadio));
  EXPECT_TRUE(dialog->sizeField->isEnabled());
  EXPECT_FALSE(dialog->timeField->isEnabled());
  uitest::click(*dialog->everyRadio);
  uitest::click(*dialog->everyRadio);
  EXPECT_TRUE(on(dialog->everyRadio));
  EXPECT_FALSE(on(dialog->onceRadio));
  for (const auto& [typed, left] : std::map<std::string, std::string>{{"12a3", "123"}, {"1x5", "15"}, {"abc", "0"},
                                                                       {"-5", "5"}, {"40", "40"}, {"", ""}}) {
    type(*dialog, dialog->sizeField, typed);
    EXPECT_EQ(dialog->sizeField->stringValue(), left) << typed;
  }
  // Cancel and the close strip store nothing and turn the hot keys back on.
  d().removeObjectForKey("SplitType");
  shared_->isCanKeyEvent = false;
  uitest::click(*dialog->cancelBtn);
  EXPECT_TRUE(shared_->isCanKeyEvent);
  auto again = split();
  uitest::click(*again->checkBox);
  shared_->isCanKeyEvent = false;
  again->window()->performClose();
  EXPECT_TRUE(shared_->isCanKeyEvent);
  EXPECT_FALSE(d().hasKey("SplitType"));
}

TEST_F(LimitDialogsTest, AutoStopOpensWithTheStateAndTheArmedRule) {
  const struct {
    double time, size;
    bool bySize;
    int64_t isAutoStop;
    bool every;
    int64_t finish;
    const char *timeText, *sizeText;
    bool check;
    int shownFinish;
  } cases[] = {
      {0, 0, false, 0, false, 0, "600", "100", false, 1},
      {90.7, 250.7, true, 1, false, 2, "90", "250", true, 2},  // a once-only stop stays armed when shown
      {30, 5, false, 1, true, 7, "30", "5", true, 2},           // a finish index past the items shows the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeText);
    shared_->recordEndTimeDuration = c.time;
    shared_->recordEndFileSize = c.size;
    shared_->isRecordEndSizeType = c.bySize;
    d().setInteger(c.isAutoStop, "IsAutoStop");
    d().setBool(c.every, "AutoStop_EveryTime");
    d().setInteger(c.finish, "AutoStop_FinshIndex");
    auto dialog = autoStop(c.bySize);
    EXPECT_EQ(dialog->timeField->stringValue(), c.timeText);
    EXPECT_EQ(dialog->sizeField->stringValue(), c.sizeText);
    EXPECT_EQ(on(dialog->checkBox), c.check);
    EXPECT_EQ(on(dialog->sizeRadio), c.bySize);
    EXPECT_EQ(on(dialog->timeRadio), !c.bySize);
    EXPECT_EQ(on(dialog->everyRadio), c.every);
    EXPECT_EQ(on(dialog->onceRadio), !c.every);
    EXPECT_EQ(dialog->finshpopBtn->indexOfSelectedItem(), c.shownFinish);
    EXPECT_EQ(dialog->finshSelectTitlelabel->stringValue(), dialog->finshpopBtn->itemTitleAtIndex(c.shownFinish));
    EXPECT_EQ(dialog->sizeField->isEnabled(), c.check && c.bySize);
    EXPECT_EQ(dialog->timeField->isEnabled(), c.check && !c.bySize);
    if (c.check) {
      EXPECT_EQ(dialog->window()->firstResponder() != nullptr, true) << "the rule's field has the focus";
    }
    // OK over what it showed keeps an armed rule armed.
    uitest::click(*dialog->okBtn);
    EXPECT_EQ(stored("IsAutoStop"), c.check ? 1 : 0);
  }
}

TEST_F(LimitDialogsTest, AutoStopOkStoresGoodValuesAndRefusesBadOnes) {
  struct Case {
    const char* name;
    bool check, bySize;
    const char *time, *size;
    bool every;
    int finish;  // the item chosen, -1 none
    bool refused;
    std::optional<int64_t> isAutoStop;
    double endTime, endSize;
    bool stopOnce, everyTime;
    long finshpopIndex;
  };
  const Case cases[] = {
      {"2 s, next recording, then quit", true, false, "2", "100", false, 2, false, 1, 2, 100, true, false, 2},
      {"50 MB, every recording", true, true, "600", "50", true, -1, false, 1, 600, 50, false, true, 1},
      {"the empty finish item", true, false, "60", "100", true, 0, false, 1, 60, 100, false, true, 0},
      {"a bad unused field keeps its value", true, true, "abc", "7", false, -1, false, 1, 300, 7, true, false, 1},
      {"empty duration", true, false, "", "100", false, -1, true, {}, 300, 40, false, false, 1},
      {"zero duration", true, false, "0", "100", false, -1, true, {}, 300, 40, false, false, 1},
      {"zero size", true, true, "600", "0", false, -1, true, {}, 300, 40, false, false, 1},
      {"overlong duration", true, false, "123456789012", "100", false, -1, true, {}, 300, 40, false, false, 1},
      {"off", false, false, "5", "5", false, -1, false, 0, 300, 40, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"IsAutoStop", "AutoStop_Time", "AutoStop_FileSize", "AutoStop_Type", "AutoStop_FinshIndex",
                            "AutoStop_EveryTime"})
      d().removeObjectForKey(key);
    shared_->recordEndTimeDuration = 300;
    shared_->recordEndFileSize = 40;
    shared_->isRecordEndSizeType = false;
    shared_->isAutoStop = false;
    shared_->isAutoStopOnce = false;
    shared_->finshpopIndex = 1;
    shared_->autoStop_withTime = false;
    alerts_.clear();
    auto dialog = autoStop();
    if (c.check) uitest::click(*dialog->checkBox);
    if (c.bySize) uitest::click(*dialog->sizeRadio);
    type(*dialog, dialog->timeField, c.time);
    type(*dialog, dialog->sizeField, c.size);
    if (c.every) uitest::click(*dialog->everyRadio);
    if (c.finish >= 0) dialog->finshpopBtn->chooseItemAtIndex(c.finish);
    uitest::click(*dialog->okBtn);
    EXPECT_EQ(alerts_.size(), c.refused ? 1u : 0u);
    EXPECT_EQ(dialog->window()->isVisible(), c.refused);
    EXPECT_EQ(stored("IsAutoStop"), c.isAutoStop);
    EXPECT_EQ(shared_->recordEndTimeDuration, c.endTime);
    EXPECT_EQ(shared_->recordEndFileSize, c.endSize);
    EXPECT_EQ(shared_->isAutoStop, c.isAutoStop == 1) << "what the per-second step acts on";
    EXPECT_EQ(shared_->autoStop_withTime, c.isAutoStop == 1);
    EXPECT_EQ(shared_->isAutoStopOnce, c.stopOnce);
    EXPECT_EQ(shared_->everyTime, c.everyTime);
    EXPECT_EQ(shared_->finshpopIndex, c.finshpopIndex);
    if (c.isAutoStop == 1) {
      EXPECT_EQ(d().doubleForKey("AutoStop_Time"), c.endTime);
      EXPECT_EQ(d().doubleForKey("AutoStop_FileSize"), c.endSize);
      EXPECT_EQ(d().boolForKey("AutoStop_Type"), c.bySize);
      EXPECT_EQ(stored("AutoStop_FinshIndex"), c.finshpopIndex);
      EXPECT_EQ(d().boolForKey("AutoStop_EveryTime"), c.everyTime);
      EXPECT_EQ(shared_->isRecordEndSizeType, c.bySize);
    } else {
      EXPECT_FALSE(d().hasKey("AutoStop_Time"));
      EXPECT_FALSE(d().hasKey("AutoStop_FinshIndex"));
      EXPECT_EQ(d().hasKey("AutoStop_EveryTime"), c.isAutoStop == 0);
    }
  }
  // The empty finish item stored as 0 opens as the first real item.
  d().setInteger(0, "AutoStop_FinshIndex");
  EXPECT_EQ(autoStop()->finshpopBtn->indexOfSelectedItem(), 1);
}

TEST_F(LimitDialogsTest, DurationChoicesTakeEffectOnOkOnly) {
  struct Case {
    const char* name;
    long storedType;
    double storedDuration;
    long radio;  // tag clicked, 0 none
    const char *h, *m, *s;
    bool ok;
    long type;
    double seconds;
  };
  const Case cases[] = {
      {"30 minutes kept", 1, 1800, 0, nullptr, nullptr, nullptr, true, 1, 1800},
      {"60 minutes", 0, 0, 30, nullptr, nullptr, nullptr, true, 2, 3600},
      {"custom 01:30:15", 0, 0, 40, "01", "30", "15", true, 3, 5415},
      {"custom 00:00:05", 0, 0, 40, "00", "00", "5", true, 3, 5},
      {"custom 00:00:00 is no limit", 2, 3600, 40, "00", "00", "00", true, 0, 0},
      {"no limit", 1, 1800, 10, nullptr, nullptr, nullptr, true, 0, 0},
      {"closed without OK keeps the stored choice", 0, 600, 30, nullptr, nullptr, nullptr, false, 0, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shared_->endTimeType = c.storedType;
    shared_->recordEndTimeDuration = c.storedDuration;
    shared_->isCanKeyEvent = false;
    auto dialog = duration();
    ui::Button* radios[] = {dialog->noTimeBtn, dialog->time_30Btn, dialog->time_60Btn, dialog->customTimeBtn};
    for (long i = 0; i < 4; ++i) EXPECT_EQ(on(radios[i]), i == c.storedType);
    EXPECT_EQ(dialog->hourTime->isEnabled(), c.storedType == 3);
    if (c.radio) uitest::click(*radios[c.radio / 10 - 1]);
    if (c.radio == 40) {
      EXPECT_NE(dialog->hourTime->currentEditor(), nullptr) << "the caret in the cleared hour field";
      EXPECT_EQ(dialog->hourTime->stringValue(), "");
      type(*dialog, dialog->hourTime, c.h);
      type(*dialog, dialog->minTime, c.m);
      type(*dialog, dialog->secTime, c.s);
    }
    EXPECT_EQ(shared_->endTimeType, c.storedType) << "nothing is stored before OK";
    if (c.ok)
      uitest::click(*dialog->okBtn);
    else
      dialog->window()->performClose();
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_EQ(shared_->endTimeType, c.type);
    EXPECT_EQ(shared_->recordEndTimeDuration, c.seconds);
    EXPECT_TRUE(shared_->isCanKeyEvent);
  }
}

TEST_F(LimitDialogsTest, DurationFieldsHoldZeroToFiftyNine) {
  shared_->endTimeType = 3;
  auto dialog = duration();
  const struct {
    const char *typed, *left, *ended;
  } cases[] = {{"75", "59", "59"}, {"60", "59", "59"}, {"5a", "", "00"},
               {"", "00", "00"},   {"005", "005", "005"}, {"99999999999999999999", "59", "59"}};
  for (const auto& c : cases) {
    type(*dialog, dialog->minTime, c.typed);
    EXPECT_EQ(dialog->minTime->stringValue(), c.left) << c.typed;
    dialog->controlTextDidEndEditing(*dialog->minTime);
    EXPECT_EQ(dialog->minTime->stringValue(), c.ended) << c.typed;
  }
  // A cover starts editing its own field: cleared, with the caret in it.
  dialog->secTime->setStringValue("42");
  uitest::click(*dialog->secCover);
  EXPECT_TRUE(dialog->secCover->isHidden());
  EXPECT_EQ(dialog->secTime->stringValue(), "");
  EXPECT_NE(dialog->secTime->currentEditor(), nullptr);
}

TEST_F(LimitDialogsTest, DurationDialogIsOneAtATimeAndSaysWhatIsRecorded) {
  int made = 0;
  dialogs::TimeEndWindowColler* last = nullptr;
  DialogMakers::timeEndWindowColler = [&] {
    ++made;
    auto dialog = std::make_unique<dialogs::TimeEndWindowColler>();
    last = dialog.get();
    return dialog;
  };
  shared_->recordManager()->recordVideoType = QVRecordVideoTypeAudioOnly;
  shared_->timeSetsAction();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->messageLabel->stringValue(), LanguageManager::localizedStringForKey("TM_MessageLabel_Audio"));
  EXPECT_TRUE(last->window()->isVisible());
  EXPECT_EQ(ui::Application::shared()->modalWindow(), nullptr) << "not modal";
  shared_->timeSetsAction();
  EXPECT_EQ(made, 1) << "the open dialog is brought forward";
  last->window()->performClose();
  shared_->recordManager()->recordVideoType = QVRecordVideoTypeFullScreen;
  shared_->timeSetsAction();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(last->messageLabel->stringValue(), LanguageManager::localizedStringForKey("TM_MessageLabel_Video"));
  last->window()->performClose();
}

TEST_F(LimitDialogsTest, PicturesInEnglishAndChinese) {
  d().setInteger(1, "SplitType");
  d().setInteger(0, "SplitAlway");
  d().setInteger(1, "IsAutoStop");
  d().setInteger(2, "AutoStop_FinshIndex");
  shared_->recordEndTimeDuration = 120;
  shared_->endTimeType = 3;
  auto splitDialog = split();
  auto stopDialog = autoStop();
  auto timeDialog = duration();
  timeDialog->hourTime->setStringValue("00");
  timeDialog->minTime->setStringValue("02");
  timeDialog->secTime->setStringValue("00");
  for (const auto& [language, name] : {std::pair<long, const char*>{0, "en"}, {1, "zh-Hans"}}) {
    switchLanguage(language);
    EXPECT_EQ(splitDialog->titleLabel->stringValue(), LanguageManager::localizedStringForKey("Auto_Title"));
    EXPECT_EQ(timeDialog->okBtn->title(), LanguageManager::localizedStringForKey("TM_OK"));
    EXPECT_EQ(stopDialog->finshSelectTitlelabel->stringValue(), LanguageManager::localizedStringForKey("chCtrl4"));
    picture(*splitDialog->window(), std::string("autosplit-armed-") + name);
    picture(*stopDialog->window(), std::string("autostop-armed-") + name);
    picture(*timeDialog->window(), std::string("recordingduration-custom-") + name);
  }
  // Off: everything but the check box greyed.
  d().setInteger(0, "SplitType");
  picture(*split()->window(), "autosplit-off-zh-Hans");
}
