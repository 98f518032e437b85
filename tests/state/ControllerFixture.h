#pragma once
// The application controller as launched: a fresh settings store (first-run values), the shared state, the
// main-window instance as the application's delegate with its main window set up, fake audio hardware.
#include <gtest/gtest.h>

#include <filesystem>

#include "UiTest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::ensureApplication();
    std::filesystem::remove_all(testenv::home() + "/.config");
    foundation::UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
                   FakeAudioHardware::loopback(3), FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    ui::Application::shared()->setDelegate(&delegate_);
    // The drawing palette is another subsystem's: its toggles are counted.
    AppDelegate::doodleToolToggle() = [this](AppDelegate&) { ++paletteToggles_; };
    window_ = std::make_unique<HomeMainWindow>();
    window_->onLastWindowClosed = [] {};
    window_->loadLayout(delegate_);
    delegate_.setWindow(window_.get());
  }
  void TearDown() override {
    uitest::drain();
    ui::Event::removeMonitor(delegate_.eventGlobalMonitor);
    ui::Event::removeMonitor(delegate_.eventLocalMonitor);
    AppDelegate::doodleToolToggle() = nullptr;
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    foundation::UserDefaults::resetStandard();
    LanguageManager::setLanguage();
  }
  AppDelegate* shared() { return AppDelegate::sharedInstance(); }
  foundation::UserDefaults& store() { return foundation::UserDefaults::standard(); }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  int paletteToggles_ = 0;
};
