#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"
#include "platform/ui/Event.h"
#include "support/TestEnv.h"

TEST(PointConversion, EdgesBelongByThePlatformRule) {
  // Two screens side by side, the right one taller.
  const std::vector<ui::Rect> frames = {ui::Rect(0, 0, 1920, 1080), ui::Rect(1920, 0, 1280, 1200)};
  struct Case { ui::Point p; int screen; };
  const Case cases[] = {{{1920, 500}, 1}, {{1919.5, 500}, 0}, {{0, 1080}, 0},  {{0, 0}, -1},
                        {{100, 0.5}, 0},  {{3200, 10}, -1},   {{2000, 1200}, 1}, {{-1, 10}, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(PointConversion::screenIndexForPoint(c.p, frames), c.screen) << c.p.x << "," << c.p.y;
}

TEST(StringExtension, SubstringsAndSizes) {
  EXPECT_TRUE(StringExtension::containsString("zh-Hant-TW", "zh-Hant"));
  EXPECT_FALSE(StringExtension::containsString("zh-hant", "zh-Hant"));
  EXPECT_FALSE(StringExtension::containsString("anything", ""));
  testenv::ensureGuiApplication();
  const ui::Font font = ui::Font::systemFontOfSize(14);
  EXPECT_EQ(StringExtension::caculateSizeWithFontType("", font).width, 0);
  EXPECT_GT(StringExtension::caculateSizeWithFontType("Press ESC key to exit", font).width, 50);
}

TEST(QVAlertBlocks, OneOkButtonInTheLanguageInForce) {
  testenv::ensureGuiApplication();
  std::vector<std::string> shown;
  std::vector<std::vector<std::string>> buttons;
  ui::Alert::setTestResponder([&](const ui::Alert& a) {
    shown.push_back(a.messageText);
    buttons.push_back(a.buttonTitles());
    return 1000L;
  });
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  d.setInteger(0, "AppLanguage");
  LanguageManager::setLanguage();
  QVAlertBlocks::showModleMessage("message one", "ignored title");
  d.setInteger(1, "AppLanguage");
  LanguageManager::setLanguage();
  QVAlertBlocks::showModleMessage("message two");
  foundation::Bundle::main().attachLanguageBundle(nullptr);

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "message one");
  ASSERT_EQ(buttons[0].size(), 1u);
  ASSERT_EQ(buttons[1].size(), 1u);
  EXPECT_EQ(buttons[0][0], "OK");
  EXPECT_NE(buttons[1][0], buttons[0][0]);

  long answered = -1;
  QVAlertBlocks::showModalMessage("m", "i", ui::AlertStyle::Informational, {"Yes", "No"},
                                  [&](long r) { answered = r; });
  ui::Alert::setTestResponder(nullptr);
  EXPECT_EQ(answered, 1000);
}

TEST(Copypast, OnlyCommandAloneWithTheFourKeys) {
  using namespace ui::ModifierFlag;
  struct Case { uint64_t flags; const char* key; bool taken; };
  const Case cases[] = {{Command, "c", true},          {Command, "x", true},           {Command, "v", true},
                        {Command, "a", true},          {Command | Shift, "c", false},  {Command | Option, "c", false},
                        {Command | CapsLock, "c", false}, {Command, "z", false},        {0, "c", false},
                        {Command | 0x100, "c", true}};  // device-dependent bits do not count
  for (const auto& c : cases) {
    ui::Event e;
    e.modifierFlags = c.flags;
    e.charactersIgnoringModifiers = c.key;
    // Taken keys go to the application's dispatch, which here has no key window: not handled.
    const std::optional<bool> answer = Copypast::performKeyEquivalent(e);
    EXPECT_EQ(answer.has_value(), c.taken) << c.flags << " " << c.key;
    if (answer) { EXPECT_FALSE(*answer); }
  }
}
