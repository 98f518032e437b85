// Controls driven by synthetic input at the window, as the display delivers it: press tracking and actions,
// states, pop-up choices, editing, sliders, tracking areas, key equivalents, monitors, timers and alerts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "UiTest.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Fixture : ::testing::Test {
  Window window{Rect(50, 50, 400, 300), WindowStyleMask::Titled};
  void SetUp() override { window.orderFront(); }
  template <class T>
  T* add(std::unique_ptr<T> v) {
    return window.contentView()->addSubview(std::move(v));
  }
};

// Records the hover events of a tracking area's owner.
class Hover : public View {
 public:
  using View::View;
  std::vector<EventType> seen;
  void mouseEntered(const Event& e) override { seen.push_back(e.type); }
  void mouseExited(const Event& e) override { seen.push_back(e.type); }
  void mouseMoved(const Event& e) override { seen.push_back(e.type); }
};

// A view that takes keys as first responder.
class KeyTaker : public View {
 public:
  using View::View;
  std::vector<uint16_t> codes;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const Event& e) override { codes.push_back(e.keyCode); }
};

}  // namespace

using ButtonTest = Fixture;

TEST_F(ButtonTest, ActionRunsOnAReleaseInsideOnly) {
  auto* b = add(std::make_unique<Button>(Rect(10, 10, 80, 30)));
  int actions = 0;
  b->setAction([&](Control& sender) {
    EXPECT_EQ(&sender, b);
    ++actions;
  });
  uitest::click(*b);
  EXPECT_EQ(actions, 1);
  uitest::press(*b, uitest::centerOf(*b));
  uitest::drag(*b, Point{200, 15});
  uitest::release(*b, Point{200, 15});
  uitest::drain();
  EXPECT_EQ(actions, 1) << "released outside";
  EXPECT_FALSE(b->isHighlighted());
  b->setEnabled(false);
  uitest::click(*b);
  EXPECT_EQ(actions, 1) << "disabled";
}

TEST_F(ButtonTest, StatesFollowTheButtonType) {
  struct Case {
    ButtonType type;
    std::vector<int> statesAfterClicks;
  } cases[] = {
      {ButtonType::MomentaryPushIn, {0, 0}},
      {ButtonType::Switch, {1, 0}},
      {ButtonType::PushOnPushOff, {1, 0}},
      {ButtonType::Toggle, {1, 0}},
      {ButtonType::Radio, {1, 1}},
  };
  for (const Case& c : cases) {
    auto* b = add(std::make_unique<Button>(Rect(10, 10, 80, 30)));
    b->setButtonType(c.type);
    for (int expected : c.statesAfterClicks) {
      uitest::click(*b);
      EXPECT_EQ(b->state(), expected) << "type " << static_cast<int>(c.type);
    }
    b->removeFromSuperview();
  }
}

TEST_F(ButtonTest, RadioButtonsOfOneSuperviewFormAGroup) {
  auto* a = add(std::make_unique<Button>(Rect(10, 10, 80, 20)));
  auto* b = add(std::make_unique<Button>(Rect(10, 40, 80, 20)));
  a->setButtonType(ButtonType::Radio);
  b->setButtonType(ButtonType::Radio);
  uitest::click(*a);
  uitest::click(*b);
  EXPECT_EQ(a->state(), ControlStateValueOff);
  EXPECT_EQ(b->state(), ControlStateValueOn);
}

TEST_F(ButtonTest, KeyEquivalentClicksTheButton) {
  auto* b = add(std::make_unique<Button>(Rect(10, 10, 80, 30)));
  b->setKeyEquivalent("\r");
  int actions = 0;
  b->setAction([&](Control&) { ++actions; });
  uitest::key(window, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(actions, 1);
}

using PopUpTest = Fixture;

TEST_F(PopUpTest, IndexRuleAndShownTitle) {
  auto* p = add(std::make_unique<PopUpButton>(Rect(10, 10, 150, 24)));
  p->addItemsWithTitles({"", "Full", "Area", "Window"});
  EXPECT_EQ(p->indexOfSelectedItem(), 0) << "a pop-up with items has one selected";
  p->selectItemAtIndex(2);
  EXPECT_EQ(p->titleOfSelectedItem(), "Area");
  EXPECT_EQ(p->shownTitle(), "Area");
  p->setTitle("Window");
  EXPECT_EQ(p->indexOfSelectedItem(), 3) << "setTitle selects the item of that title";
  p->setTitle("Not an item");
  EXPECT_EQ(p->indexOfSelectedItem(), 3);
  EXPECT_EQ(p->shownTitle(), "Not an item");
  p->removeAllItems();
  EXPECT_EQ(p->indexOfSelectedItem(), -1);
  EXPECT_EQ(p->titleOfSelectedItem(), "");
}

TEST_F(PopUpTest, DuplicateTitlesKeepTheSelection) {
  auto* p = add(std::make_unique<PopUpButton>(Rect(10, 10, 150, 24)));
  p->addItemsWithTitles({"Select", "Cam", "Cam"});
  p->selectItemAtIndex(2);
  p->setTitle(p->titleOfSelectedItem());
  EXPECT_EQ(p->indexOfSelectedItem(), 2);
}

TEST_F(PopUpTest, AClickChoosesAnItemAndSendsTheAction) {
  auto* p = add(std::make_unique<PopUpButton>(Rect(10, 10, 150, 24)));
  p->addItemsWithTitles({"", "A", "B"});
  int sent = 0, own = 0;
  p->setAction([&](Control& c) {
    EXPECT_EQ(static_cast<PopUpButton&>(c).indexOfSelectedItem(), 2);
    ++sent;
  });
  Menu::setTestPopUpResponder([](Menu& m) {
    EXPECT_EQ(m.numberOfItems(), 3);
    return 2;
  });
  uitest::click(*p);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(p->shownTitle(), "B");
  // An item with its own action sends that instead, and is still selected.
  p->itemAtIndex(1)->setAction([&](MenuItem&) { ++own; });
  Menu::setTestPopUpResponder([](Menu&) { return 1; });
  uitest::click(*p);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(p->indexOfSelectedItem(), 1);
  Menu::setTestPopUpResponder({});
}

TEST(MenuTest, ItemsWithoutAnActionAreDisabledAndKeyEquivalentsChoose) {
  Menu menu("Menu_State");
  int chosen = -1;
  MenuItem* a = menu.addItemWithTitle("Start", [&](MenuItem& i) { chosen = static_cast<int>(i.tag()); }, "1");
  a->setTag(5);
  MenuItem* b = menu.addItemWithTitle("Pause", {}, "2");
  EXPECT_TRUE(a->isEffectivelyEnabled());
  EXPECT_FALSE(b->isEffectivelyEnabled()) << "an item without an action shows disabled";
  Event e;
  e.type = EventType::KeyDown;
  e.modifierFlags = ModifierFlag::Command;
  e.charactersIgnoringModifiers = "1";
  EXPECT_TRUE(menu.performKeyEquivalent(e));
  EXPECT_EQ(chosen, 5);
  e.modifierFlags = 0;
  EXPECT_FALSE(menu.performKeyEquivalent(e)) << "the modifier is part of the equivalent";
  e.modifierFlags = ModifierFlag::Command;
  e.charactersIgnoringModifiers = "2";
  EXPECT_FALSE(menu.performKeyEquivalent(e)) << "a disabled item is not chosen";
  auto sub = std::make_unique<Menu>("一级目录");
  sub->addItemWithTitle("3 s", [&](MenuItem&) { chosen = 3; });
  MenuItem* parent = menu.addItemWithTitle("Countdown");
  parent->setSubmenu(std::move(sub));
  EXPECT_TRUE(parent->isEffectivelyEnabled()) << "an item with a submenu is enabled";
  EXPECT_EQ(parent->submenu()->supermenuItem(), parent);
}

using TextFieldTest = Fixture;

TEST_F(TextFieldTest, EditingRunsInTheWindowsFieldEditor) {
  auto* f = add(std::make_unique<TextField>(Rect(10, 10, 120, 24)));
  f->setEditable(true);
  f->setStringValue("12");
  struct Delegate : TextFieldDelegate {
    int began = 0, ended = 0;
    void controlTextDidBeginEditing(TextField&) override { ++began; }
    void controlTextDidEndEditing(TextField&) override { ++ended; }
  } d;
  f->setDelegate(&d);
  int actions = 0;
  f->setAction([&](Control&) { ++actions; });
  uitest::click(*f);
  ASSERT_NE(f->currentEditor(), nullptr);
  EXPECT_EQ(window.firstResponder(), f->currentEditor());
  EXPECT_EQ(d.began, 1);
  QLineEdit* editor = f->currentEditor()->lineEdit();
  editor->setText("345");
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(editor, &ret);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(f->stringValue(), "345");
  // A click elsewhere does not end the edit; giving up the first responder does.
  auto* other = add(std::make_unique<View>(Rect(200, 200, 50, 50)));
  uitest::click(*other);
  EXPECT_NE(f->currentEditor(), nullptr);
  window.makeFirstResponder(nullptr);
  EXPECT_EQ(f->currentEditor(), nullptr);
  EXPECT_EQ(d.ended, 1);
  EXPECT_EQ(f->integerValue(), 345);
}

TEST_F(TextFieldTest, LabelsPassPressesToTheWindow) {
  window.setMovableByWindowBackground(true);
  auto* label = add(TextField::labelWithString("drag me"));
  label->setFrameOrigin(Point{20, 20});
  const Rect before = window.frame();
  uitest::press(*label, Point{5, 5});
  uitest::drag(*label, Point{25, 15});
  uitest::release(*label, Point{25, 15});
  uitest::drain();
  EXPECT_EQ(label->currentEditor(), nullptr);
  EXPECT_EQ(window.frame().origin.x, before.origin.x + 20) << "moved by its background";
  EXPECT_EQ(window.frame().origin.y, before.origin.y - 10) << "a label is flipped: y grows down";
}

TEST(NumberFormatterTest, PartialAndFinalStrings) {
  NumberFormatter f;
  f.minimum = 0;
  f.maximum = 59;
  f.allowsFloats = false;
  f.minimumIntegerDigits = 2;
  struct Case {
    std::string s;
    bool partial;
    std::optional<double> value;
  } cases[] = {{"", true, std::nullopt}, {"5", true, 5}, {"59", true, 59}, {"60", false, std::nullopt},
               {"-1", false, std::nullopt}, {"4a", false, std::nullopt}, {"1.5", false, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.isPartialStringValid(c.s), c.partial) << c.s;
    EXPECT_EQ(f.numberFromString(c.s), c.value) << c.s;
  }
  EXPECT_EQ(f.stringFromNumber(5), "05");
}

using SliderTest = Fixture;

TEST_F(SliderTest, DragSetsTheValueAndStepperWraps) {
  auto* s = add(std::make_unique<Slider>(Rect(10, 10, 216, 20)));
  s->setMinValue(1);
  s->setMaxValue(11);
  s->setContinuous(true);
  std::vector<double> values;
  s->setAction([&](Control& c) { values.push_back(c.doubleValue()); });
  uitest::press(*s, Point{8, 10});  // the knob's half width from the left end: the minimum
  uitest::drag(*s, Point{108, 10});
  uitest::release(*s, Point{208, 10});
  uitest::drain();
  ASSERT_FALSE(values.empty());
  EXPECT_DOUBLE_EQ(values.front(), 6);
  EXPECT_DOUBLE_EQ(s->doubleValue(), 11);
  s->setNumberOfTickMarks(3);
  s->setAllowsTickMarkValuesOnly(true);
  s->setDoubleValue(7.9);
  EXPECT_DOUBLE_EQ(s->doubleValue(), 6);

  auto* st = add(std::make_unique<Stepper>(Rect(300, 10, 19, 27)));
  st->setMaxValue(59);
  st->setDoubleValue(59);
  uitest::click(*st, Point{9, 5});  // upper half (flipped)
  EXPECT_EQ(st->intValue(), 0) << "wraps to the minimum";
  uitest::click(*st, Point{9, 22});
  EXPECT_EQ(st->intValue(), 59);
}

using TrackingTest = Fixture;

TEST_F(TrackingTest, EnteredMovedExitedFollowTheArea) {
  auto* h = add(std::make_unique<Hover>(Rect(100, 100, 50, 50)));
  h->addTrackingArea(std::make_shared<TrackingArea>(
      Rect(0, 0, 50, 50), TrackingArea::MouseEnteredAndExited | TrackingArea::MouseMoved | TrackingArea::ActiveAlways, h));
  uitest::hover(window, Point{10, 10});
  uitest::hover(window, Point{120, 120});
  uitest::hover(window, Point{125, 125});
  uitest::hover(window, Point{300, 10});
  uitest::hover(window, Point{120, 120});
  uitest::leave(window);
  EXPECT_EQ(h->seen, (std::vector<EventType>{EventType::MouseEntered, EventType::MouseMoved, EventType::MouseMoved,
                                             EventType::MouseExited, EventType::MouseEntered, EventType::MouseMoved,
                                             EventType::MouseExited}));
  // An area of a hidden view sends nothing; a replaced area that assumes inside sends no second entry.
  h->seen.clear();
  h->setHidden(true);
  uitest::hover(window, Point{120, 120});
  EXPECT_TRUE(h->seen.empty());
}

TEST_F(TrackingTest, KeysGoToTheFirstResponderAndLocalMonitorsSeeThemFirst) {
  auto* k = add(std::make_unique<KeyTaker>(Rect(0, 0, 10, 10)));
  ASSERT_TRUE(window.makeFirstResponder(k));
  std::vector<uint16_t> monitored;
  bool drop = false;
  const uint64_t token = EventMonitor::addLocalMonitorForEventsMatchingMask(
      EventMaskBit::KeyDown | EventMaskBit::LeftMouseDown, [&](const Event& e) -> const Event* {
        if (e.type == EventType::KeyDown) monitored.push_back(e.keyCode);
        return drop ? nullptr : &e;
      });
  uitest::key(window, Qt::Key_1, Qt::NoModifier, "1");
  uitest::key(window, Qt::Key_Escape);
  drop = true;
  uitest::key(window, Qt::Key_Return, Qt::NoModifier, "\r");
  EventMonitor::removeMonitor(token);
  uitest::key(window, Qt::Key_5, Qt::NoModifier, "5");
  EXPECT_EQ(monitored, (std::vector<uint16_t>{18, 53, 36}));
  EXPECT_EQ(k->codes, (std::vector<uint16_t>{18, 53, 23})) << "the dropped Return never arrived";
}

TEST(GlobalMonitorTest, DeliveredEventsReachMatchingMonitorsOnly) {
  std::vector<EventType> seen;
  const uint64_t keys = EventMonitor::addGlobalMonitorForEventsMatchingMask(
      EventMaskBit::KeyDown, [&](const Event& e) { seen.push_back(e.type); });
  Event click;
  click.type = EventType::LeftMouseDown;
  Event key;
  key.type = EventType::KeyDown;
  EventMonitor::deliverGlobalEvent(click);
  EventMonitor::deliverGlobalEvent(key);
  EventMonitor::removeMonitor(keys);
  EventMonitor::deliverGlobalEvent(key);
  EXPECT_EQ(seen, (std::vector<EventType>{EventType::KeyDown}));
}

TEST(TimerTest, OneShotRepeatingAndInvalidate) {
  int once = 0, repeat = 0;
  std::weak_ptr<Timer> weakOnce = Timer::scheduledTimer(0, false, [&](Timer&) { ++once; });
  auto rep = Timer::scheduledTimer(0.005, true, [&](Timer& t) {
    if (++repeat == 3) t.invalidate();
  });
  // Waits for the firings themselves (a loaded machine runs the loop late), then a while longer: the
  // invalidated timer must stay silent and the one-shot fire only once.
  QElapsedTimer waited;
  waited.start();
  while ((once < 1 || repeat < 3) && waited.elapsed() < 10000) uitest::drain(5);
  uitest::drain(50);
  EXPECT_EQ(once, 1);
  EXPECT_TRUE(weakOnce.expired()) << "the loop lets go of a fired one-shot timer";
  EXPECT_EQ(repeat, 3);
  EXPECT_FALSE(rep->isValid());
}

TEST(AlertTest, TheResponderAnswersAndSeesWhatWasShown) {
  std::string shown;
  size_t buttons = 0;
  Alert::setTestResponder([&](const Alert& a) {
    shown = a.messageText;
    buttons = a.buttonTitles().size();
    return ModalResponse::AlertFirstButtonReturn;
  });
  Alert alert;
  alert.messageText = "No camera";
  alert.addButtonWithTitle("OK");
  EXPECT_EQ(alert.runModal(), 1000);
  EXPECT_EQ(shown, "No camera");
  EXPECT_EQ(buttons, 1u);
  Alert::setTestResponder({});
}

using ColorWellTest = Fixture;

TEST_F(ColorWellTest, TheActiveWellFollowsThePanel) {
  auto* a = add(std::make_unique<ColorWell>(Rect(10, 10, 40, 24)));
  auto* b = add(std::make_unique<ColorWell>(Rect(60, 10, 40, 24)));
  int sent = 0;
  a->setAction([&](Control&) { ++sent; });
  uitest::click(*a);
  EXPECT_TRUE(a->isActive());
  ColorPanel::sharedColorPanel().userPickedColor(Color::redColor());
  EXPECT_EQ(a->color(), Color::redColor());
  EXPECT_EQ(sent, 1);
  uitest::click(*b);
  EXPECT_FALSE(a->isActive());
  ColorPanel::sharedColorPanel().userPickedColor(Color::blueColor());
  EXPECT_EQ(a->color(), Color::redColor());
  EXPECT_EQ(b->color(), Color::blueColor());
  ColorPanel::sharedColorPanel().close();
}
