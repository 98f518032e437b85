// The application object, modal loops, images by name, the status item's menu without a tray, the workspace
// and sounds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "UiTest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Sound.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"
#include "support/TestEnv.h"

using namespace ui;

TEST(ImageTest, NamedImagesComeFromTheResources) {
  const Image record = Image::imageNamed("btnStartRecrord_Normal");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record.isVector());
  EXPECT_EQ(record.size(), (Size{44, 44}));
  EXPECT_TRUE(Image::imageNamed("btnStartRecrord_Normal").isSameImage(record)) << "cached by name";
  EXPECT_TRUE(Image::imageNamed("分辨率")) << "names outside ASCII";
  EXPECT_FALSE(Image::imageNamed("no such image"));
  // Pixels and PNG bytes round-trip.
  const std::vector<uint8_t> png = record.pngData();
  ASSERT_GT(png.size(), 8u);
  const Image back = Image::imageWithData(png);
  EXPECT_EQ(back.pixelsWide(), 44);
  uint8_t bgra[4 * 2 * 2] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  const Image tiny = Image::imageWithBGRA(bgra, 2, 2, 8, 2.0);
  EXPECT_EQ(tiny.size(), (Size{1, 1})) << "two pixels per point";
  EXPECT_EQ(tiny.toQImage(2.0).pixelColor(0, 0), QColor(0, 0, 255));
}

TEST(ApplicationTest, TerminateAsksTheDelegateAndModalLoopsReturnTheirCode) {
  Application* app = Application::shared();
  ASSERT_NE(app, nullptr);
  struct Delegate : ApplicationDelegate {
    TerminateReply reply = TerminateReply::Cancel;
    int asked = 0, will = 0;
    TerminateReply applicationShouldTerminate(Application&) override {
      ++asked;
      return reply;
    }
    void applicationWillTerminate(Application&) override { ++will; }
  } d;
  app->setDelegate(&d);
  app->terminate();
  EXPECT_EQ(d.asked, 1);
  EXPECT_EQ(d.will, 0);
  EXPECT_FALSE(app->isTerminating());
  app->setDelegate(nullptr);

  Window dialog(Rect(100, 100, 200, 100), WindowStyleMask::Titled);
  auto stop = Timer::scheduledTimer(0.01, false, [&](Timer&) {
    EXPECT_EQ(app->modalWindow(), &dialog);
    app->stopModalWithCode(ModalResponse::OK);
  });
  EXPECT_EQ(app->runModalForWindow(dialog), ModalResponse::OK);
  EXPECT_EQ(app->modalWindow(), nullptr);
  EXPECT_TRUE(dialog.isVisible()) << "stopping the loop leaves the window to its owner";
  const auto windows = app->windows();
  EXPECT_NE(std::find(windows.begin(), windows.end(), &dialog), windows.end());
}

TEST(StatusItemTest, TheMenuWorksWithoutATray) {
  auto item = StatusBar::systemStatusBar().statusItemWithLength(SquareStatusItemLength);
  item->setImage(Image::imageNamed("icon_18"));
  auto menu = std::make_unique<Menu>("Menu_State");
  int chosen = 0;
  menu->addItemWithTitle("Start", [&](MenuItem&) { ++chosen; }, "1");
  menu->addItemWithTitle("Pause", {}, "2");
  item->setMenu(std::move(menu));
  EXPECT_EQ(item->menu()->numberOfItems(), 2);
  EXPECT_FALSE(item->menu()->itemAtIndex(1)->isEffectivelyEnabled());
  item->menu()->performActionForItemAtIndex(0);
  item->menu()->performActionForItemAtIndex(1);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(StatusBar::systemStatusBar().items().size(), 1u);
  // The badge shows in the tool tip of the tray icon.
  Application::shared()->setBadgeLabel("00:01:02");
  EXPECT_EQ(Application::shared()->badgeLabel(), "00:01:02");
  Application::shared()->setBadgeLabel("");
  item.reset();
  EXPECT_TRUE(StatusBar::systemStatusBar().items().empty()) << "the item goes with its last owner";
}

// The tray icon is shown only once it has an image (Qt warns and shows an empty slot otherwise).
TEST(StatusItemTest, ShownOnlyWithAnImage) {
  static std::vector<std::string> warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text.toStdString()); });
  auto item = StatusBar::systemStatusBar().statusItemWithLength(SquareStatusItemLength);
  item->setVisible(true);
  item->setImage(Image::imageNamed("icon_18"));
  item->setVisible(false);
  item->setVisible(true);
  item.reset();
  qInstallMessageHandler(previous);
  for (const std::string& w : warnings) EXPECT_EQ(w.find("No Icon set"), std::string::npos) << w;
}

TEST(WorkspaceTest, RequestsReachTheHandlerAndBadAddressesAreRefused) {
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  Workspace::setTestHandler([&](const std::string& verb, const std::vector<std::string>& args) {
    seen.push_back({verb, args});
    return true;
  });
  Workspace& ws = Workspace::sharedWorkspace();
  EXPECT_TRUE(ws.openFile("/videos/a.mp4", "QuickTime Player.app"));
  EXPECT_TRUE(ws.activateFileViewerSelectingURLs({"/videos/a.mp4"}));
  EXPECT_FALSE(ws.activateFileViewerSelectingURLs({}));
  Workspace::setTestHandler({});
  EXPECT_FALSE(ws.openURL("not an address")) << "no scheme";
  EXPECT_FALSE(ws.openFile(testenv::home() + "/missing.mp4"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::string, std::vector<std::string>>{"openFile", {"/videos/a.mp4"}}));
  EXPECT_EQ(seen[1].first, "reveal");
}

TEST(OpenPanelTest, TheResponderChooses) {
  OpenPanel::setTestResponder([](const OpenPanel& p) -> std::optional<std::vector<std::string>> {
    if (p.allowedFileTypes.empty()) return std::nullopt;
    return std::vector<std::string>{"/pictures/mark.png"};
  });
  auto panel = OpenPanel::openPanel();
  EXPECT_EQ(panel->runModal(), ModalResponse::Cancel);
  panel->allowedFileTypes = {"png", "jpg"};
  EXPECT_EQ(panel->runModal(), ModalResponse::OK);
  EXPECT_EQ(panel->URL(), "/pictures/mark.png");
  OpenPanel::setTestResponder({});
}

namespace {

// A short silent WAV file (16-bit mono).
std::string writeWav(const std::string& path, int frames) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(frames * 2);
  for (int i = 0; i < frames; ++i) u16(0);
  return path;
}

}  // namespace

TEST(SoundTest, NamedSoundsNeedAResourceAndAFilePlaysToItsEnd) {
  testenv::requirePulse();
  EXPECT_EQ(Sound::soundNamed("no such sound"), nullptr);
  auto sound = Sound::soundWithContentsOfFile(writeWav(testenv::home() + "/click.wav", 2205));
  ASSERT_NE(sound, nullptr);
  bool finished = false, ok = false;
  sound->didFinishPlaying = [&](Sound&, bool played) {
    finished = true;
    ok = played;
  };
  ASSERT_TRUE(sound->play());
  EXPECT_TRUE(sound->isPlaying());
  for (int i = 0; i < 100 && !finished; ++i) uitest::drain(50);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(sound->isPlaying());
}
