#pragma once
// The settings window: one scrolling page of sections (general, mouse, hot keys, watermark, recording and
// camera) with a column of section buttons that scroll to a section and follow the scroll position. Controls
// act at once on the shared state and the settings store; the split values reach the encoder wrapper when the
// window closes. Made once for the process (install() gives the main window's opener its maker).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/DialogControllers.h"

class QVButton;

namespace ui {
class Button;
class Control;
class Event;
class PopUpButton;
class ScrollView;
class Slider;
class View;
}  // namespace ui

namespace dialogs {

// The desktop's light or dark preference: the freedesktop portal's color-scheme where it answers, else the
// GTK theme (its dark preference or a name ending in "dark"), else dark.
bool systemAppearanceIsDark();

class QVSetsWindowController : public ::QVSetsWindowController, public ui::WindowDelegate, public ui::TextFieldDelegate {
 public:
  // Page geometry: the offsets of the sections below the page's top, and the page heights by watermark kind.
  static constexpr double kMouseOffset = 170, kHotKeysOffset = 290, kWatermarkOffset = 450;
  static constexpr double kTextPageHeight = 800, kImagePageHeight = 698, kNonePageHeight = 568;

  // Gives the main window's opener this window's maker.
  static void install();

  QVSetsWindowController();
  ~QVSetsWindowController() override;

  std::string windowNibName() const override { return "QVSetsWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;
  void keyDown(const ui::Event&) override {}

  // ---- Window and page (QVSetsWindowController.cpp)
  bool windowShouldClose(ui::Window& window) override;
  void boundsDidChangeNotification();
  void ChangeLoanguage();
  void refreshCheckButtonImage();
  void normalSetsAction(ui::Control& sender);
  void mouseAction(ui::Control& sender);
  void shortcutsetAction(ui::Control& sender);
  void watermarkSetsAction(ui::Control& sender);
  void recordscreenAction(ui::Control& sender);
  void captrueSetsAction(ui::Control& sender);
  void videoTypeChangeAction(ui::PopUpButton& sender);
  void frameChangeAction(ui::PopUpButton& sender);
  void fpsChangeAction(ui::PopUpButton& sender);
  void audioExpChangeAction(ui::PopUpButton& sender);
  void changemouseAction(ui::Control& sender);
  void captrueChangeAction(ui::Control& sender);
  void splitTimeSaveAction(ui::Control& sender);
  void splitSizeSaveAction(ui::Control& sender);
  void controlTextDidChange(ui::TextField& field) override;
  void controlTextDidEndEditing(ui::TextField& field) override;
  // The split buttons and fields as the store and the encoder wrapper have them now (at every opening).
  void reloadSplitControls();
  // The page height D and the visible height V.
  double pageHeight() const;
  double visibleHeight() const;
  void scrollPageTo(double y);

  // ---- Hot keys (QVSetsWindowController_HotKeys.cpp)
  void initMonitor() override;
  void removeMonitors();
  void resetEventAction(ui::Control& sender);
  void flagsChanged(const ui::Event& e);
  void keyUpMonitor(const ui::Event& e);
  void keyDownMonitor(const ui::Event& e);
  void fillHotKeyRows();

  // ---- Watermark (QVSetsWindowController_Watermark.cpp)
  void setUpWatermarkSection();
  void changeWatermarkType(ui::Control& sender);
  void changeWatermarkType(ui::Control& sender, bool needScroll);
  void textwatermarkType(ui::Control& sender);
  void timeWatermarkChangeAction(ui::PopUpButton& sender);
  void watermarkFontAction(ui::Control& sender);
  void changeFont();
  void watermarkColorActiion(ui::Control& sender);
  void selectColor();
  void changeColor();
  void watermarkAlphaAction(ui::Control& sender);
  void waterShadow(ui::Control& sender);
  void addwatermarkImageBtn(ui::Control& sender);
  // Reads the image file into the watermark; an unreadable file keeps the previous image and path (alerted).
  bool useWatermarkImageFile(const std::string& path);
  void preViewWatermarkAction(ui::Control& sender);
  // The custom text rendered into the stamped picture (when the watermark is a text).
  void renderTextWatermark();
  // The time-format pop-up filled from the styles of the language in force.
  void fillTimeFormatPopUp();

  // Page
  ui::ScrollView* scrollView = nullptr;
  ui::View* scrollContentView = nullptr;
  ui::View* topsetContentView = nullptr;
  // Section buttons
  QVButton* normalSetingsBtn = nullptr;
  QVButton* mouseSetingsBtn = nullptr;
  QVButton* shortcutSettingsBtn = nullptr;
  QVButton* watermarkSettingsBtn = nullptr;
  QVButton* recordScreenSettingsBtn = nullptr;
  QVButton* captrueSettingsBtn = nullptr;
  QVButton* selectedSetingsBtn = nullptr;
  // General
  ui::PopUpButton* videoTypeBox = nullptr;
  ui::PopUpButton* frameBox = nullptr;
  ui::PopUpButton* fpsBox = nullptr;
  ui::PopUpButton* audioExpBox = nullptr;
  // Mouse and countdown, split, camera
  ui::Button* mouseShowBtn = nullptr;
  ui::Button* mouseHight = nullptr;
  ui::Button* mouseclickEffect = nullptr;
  ui::Button* showtimeBtn = nullptr;
  ui::Button* splitTimeBtn = nullptr;
  ui::Button* splitSizeBtn = nullptr;
  ui::Button* captrueBtn = nullptr;
  // Hot keys
  ui::Button* startstopEventBtn = nullptr;
  ui::Button* resumepauseEventBtn = nullptr;
  ui::Button* onoffCaptrueEventBtn = nullptr;
  ui::Button* screenshotEventBtn = nullptr;
  ui::Button* selectEventBtn = nullptr;
  long eventResetTag = 0;
  uint64_t eventMonitorDown = 0, eventMonitorUp = 0, eventMonitorChange = 0;
  // Why the last key was not taken ("" when it was); shown under the rows.
  ui::TextField* hotKeyMessageLabel = nullptr;
  // Watermark
  ui::View* waterContentView = nullptr;
  ui::View* textwaterContentView = nullptr;
  ui::View* imagewaterContentView = nullptr;
  ui::Button* textWatermarkBtn = nullptr;
  ui::Button* imageWatermarkBtn = nullptr;
  ui::Button* noneWatermarkBtn = nullptr;
  ui::Button* customTextwatermarkBtn = nullptr;
  ui::Button* timeWwatermarkBtn = nullptr;
  ui::TextField* watermarkText = nullptr;
  ui::PopUpButton* timeFramTypeBtn = nullptr;
  QVButton* fontTypeBtn = nullptr;
  QVButton* fontColorBtn = nullptr;
  ui::TextField* alphaValueTextField = nullptr;
  ui::TextField* waterImagePathTextField = nullptr;
  QVButton* addwaterImageBtn = nullptr;
  QVButton* preViewWaterBtn = nullptr;
  QVButton* preViewTextWaterBtn = nullptr;
  ui::TextField* watermarkAlphaLabel = nullptr;
  ui::Slider* textWaterAlphaSlider = nullptr;
  ui::Slider* imageWaterAlphaSlider = nullptr;
  ui::Button* waterShadowBtn = nullptr;

  ui::TextField* titleLabel = nullptr;

 private:
  // Builders of the window's parts (QVSetsWindowController_Layout.cpp).
  void buildSectionButtons(ui::View& content);
  void buildGeneralSection(ui::View& page);
  void buildMouseSection(ui::View& page);
  void buildHotKeySection(ui::View& page);
  void buildWatermarkSection(ui::View& page);
  void buildRecordAndCameraSections(ui::View& page);
  void sectionClicked(QVButton& sender, double y, bool swallowNextScroll);
  void choosePopUp(ui::PopUpButton& sender, const char* key, std::atomic<long>& index, ui::PopUpButton* mainBox);
  ui::TextField* splitField(long tag) const;
  std::vector<QVButton*> sectionButtons() const;
  std::vector<ui::Button*> titledButtons() const;
  void relabelContainer(ui::View* container, const char* format, const std::vector<long>& dimTags);
  void applySplitFieldColours();
  std::unique_ptr<ui::View> ownedPage_;
  std::unique_ptr<ui::View> ownedTextPanel_;
  std::unique_ptr<ui::View> ownedImagePanel_;
  bool isNeedDisplay = true;
  // The split buttons are being set from the store (no choice of the user's), and whether the user changed a
  // split control since the window opened.
  bool reloadingSplit_ = false;
  bool splitTouched_ = false;
  std::string firstKey;
  bool hasFirstKey = false;
  std::string lastKey;
  foundation::ObserverToken boundsObserver_;
  foundation::ObserverToken languageObserver_;
};

}  // namespace dialogs
