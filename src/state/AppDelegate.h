#pragma once
// The application delegate. Two objects of this class exist: the main-window instance (the application's
// delegate, owner of the main window's controls) and the shared state returned by sharedInstance() (settings
// mirrors, run-time state, the recorder, copies of most controls). The implementation is split by concern:
// AppDelegate.cpp (shared state and set-up), AppDelegate_Paths.cpp (output paths, dates, clock), ...
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

#include "engine/QVRecordManager.h"
#include "platform/ui/Application.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"

namespace ui {
class Button;
class Sound;
class Control;
class Event;
class MenuItem;
class ImageView;
class Menu;
class PopUpButton;
class ScrollView;
class StatusItem;
class TextField;
class TitleBar;
class View;
class Window;
}  // namespace ui
class CaptrueVideoInputWindowController;
class DrawSettingsWindowController;
class FileListWindowController;
class HomeMainWindow;
class NSVertProgressView;
class QVButton;
class QVSetsWindowController;
class VLVoiceWaveView;
class AutoTimeSetWindow;
class AutoSplitSetsWindow;
class TimeEndWindowColler;

class AppDelegate : public QVRecordAudioManagerDelegate, public ui::ApplicationDelegate {
 public:
  static AppDelegate* sharedInstance();
  // Tests: drop the shared state so that the next sharedInstance() runs the set-up again.
  static void resetSharedInstanceForTesting();

  AppDelegate();
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The microphone test of the start-up: names first, then the loop-back device or name endings.
  static bool hasMicrophone(const std::vector<SonyxDevice>& inputDevices);

  // ---- Output paths, dates and the clock
  static std::string createoutputPath(bool isVideo);
  static std::string getFileNameForNowTime();
  static std::string dateToString(double secondsSince1970);
  static std::string plistPath();
  static double getNowTimeTimestamp();
  // Elapsed-time clock for frame time stamps and timed stops (monotonic).
  static double getElapsedClock();

  // ---- The application (main-window instance)
  // Builds the main window and hands it to the shared state.
  void setWindow(HomeMainWindow* window);
  HomeMainWindow* window() const { return window_; }
  void applicationDidFinishLaunching(ui::Application&) override;
  void applicationWillTerminate(ui::Application&) override;
  bool applicationShouldHandleReopen(ui::Application&, bool hasVisibleWindows) override;
  // Shows the main window when it is hidden, hides it when it is shown (alpha 1 and mouse events, or alpha 0).
  void showHomeMainWindow();
  // One item: "hideMain" while the main window is shown, "showMain" otherwise.
  std::unique_ptr<ui::Menu> applicationDockMenu();

  // ---- The main window: record modes, pop-ups, the start-options menu, look and hover
  // (AppDelegate_MainWindow*.cpp)
  void fullScreenClicked(ui::Control* sender);
  void backHomeAction(ui::Control* sender);
  void areaChangeAction(ui::PopUpButton* sender);
  void screenItemChange(ui::PopUpButton* sender);
  void frameChangeAction(ui::PopUpButton* sender);
  void fpsChangeAction(ui::PopUpButton* sender);
  void audioExpChangeAction(ui::PopUpButton* sender);
  EncodeManager* encodeManager();
  // Fills one pop-up by the index rule: an empty item 0, then the titles; selects `selected`, shows its title
  // and hides item 0 from the popped-up menu (it is never a choice).
  static void fillPopUp(ui::PopUpButton* popUp, const std::vector<std::string>& titles, long selected);
  // The pop-ups construction fills: the recording panel's, and the camera panel's two switches.
  void fillMainWindowPopUps();
  void fillCameraPanelPopUps();
  void addStartSetsMenu();
  void addStopSetsMenu();
  void startSetsItemAction(ui::Control* sender);
  void frameImAction(ui::Control* sender);
  void FpsImAction(ui::Control* sender);
  void CameraImAction(ui::Control* sender);
  void AudioExImAction(ui::Control* sender);
  // Resizes the main window to 628 x height about its centre, then lays out the recording panel and the title
  // strip for that height.
  void resizeMainWindow(double height);
  // The level views' side of the metering, installed on the recorder with the views.
  metering::LevelContext levelContext();
  void applyLevelUpdate(const metering::LevelUpdate& update);
  // The custom title strip along the top of the main window; its menu button opens the main menu.
  void buildTitleBar();
  // The application's main menu: its items carry the text keys as identifiers and the commands' tags. Made
  // with the window's layout; installed as the application's menu (its key equivalents work while the
  // application has the focus).
  void buildMainMenu();
  // The action of the main menu's tagged items.
  void showHelp(ui::MenuItem* sender);
  // Outlets the main window's custom title bar and monitors use (main-window instance).
  std::unique_ptr<ui::TitleBar> windTitleBg;
  std::unique_ptr<ui::TextField> windTitleContent;
  uint64_t eventGlobalMonitor = 0, eventLocalMonitor = 0;
  // Held by the main-window instance (the layout hands them over).
  std::unique_ptr<ui::View> recordingTimeBgViewStore;
  std::unique_ptr<QVButton> onlyAudio_AudioTypeImStore;
  std::unique_ptr<ui::TextField> onlyAudio_AudioTypeTitleStore;

  // ---- Actions of other concerns that the main window's controls send (their own files define them)
  void captrueChangeAction(ui::PopUpButton* sender);
  void captrueSwitchAction(ui::PopUpButton* sender);
  void refreshStateMenuItem();
  void generateMemoryInfo();
  std::string systemFreeSpace();
  void eventMonitorHandler(const ui::Event& event);
  void showDoodleToolAction(ui::Control* sender);

  // ---- A run that ended without quitting (killed, the power cut)
  // At launch, unless another instance runs: the default devices it switched are given back, and the
  // recordings it left unfinished in the recordings folder are finished (off the main thread) and listed.
  void recoverUnfinishedRun();

  // ---- Quitting
  // Ends an open recording (its list entry is written and the file finished), turns capture off, destroys
  // the two aggregate devices and gives back the default devices found before the first switch.
  void quitSequence();
  // The quit sequence, then the process ends with status 0. Both run it on the shared state, whichever
  // object receives them, so the platform's quit and the last window's close end in the same state.
  void applicationShouldTerminateAfterLastWindowClosed();
  void applicationWillTerminate();
  // The camera window's close (installed by the camera window's controller).
  std::function<void()> closeCameraWindow;
  // Ends the process (std::exit; tests replace it).
  static std::function<void(int status)> exitProcess;
  // Empties the camera window's picture when that window exists (installed by the camera window).
  std::function<void()> clearCameraWindowPicture;

  // ---- Record control (AppDelegate_RecordControl.cpp). Senders are not read.
  // The record/stop entry: drops a timed stop and the countdown request, then toggles.
  void recordScreenClicked(ui::Control* sender = nullptr);
  // Starts the chosen record source when the recorder is stopped, otherwise runs the stop sequence.
  void recordAfterScreenClicked(ui::Control* sender = nullptr);
  void recordVideo();
  void recordAudio();
  // The controls that change what a recording records (source, back, screen, quality, frame rate, sound,
  // format, camera): disabled from a start to its stop, for every source.
  void setRecordingChoicesEnabled(bool enabled);
  // A start the recorder refused (the region controller's too): logged, the user told, the choices enabled
  // again; nothing is listed.
  void recordStartRefused();
  void pauseOrResumeAction(ui::Control* sender = nullptr);
  void OnorOffCaptrueCamera(ui::Control* sender = nullptr);
  // The last whole second for which the labels were refreshed.
  std::atomic<int32_t> recordProgressNum{0};

  // ---- Progress and automatic stop (AppDelegate_Progress.cpp)
  void recordScreenTimeDuration(int32_t seconds) override;
  // "%02lu:%02lu:%02lu" of whole seconds.
  static std::string timeText(int32_t seconds);
  // "%.2f MB / <free space>" of a size in bytes.
  std::string sizeText(double bytes);

  // ---- Sound source (AppDelegate_SoundSource.cpp)
  void audioChangeAction(ui::PopUpButton* sender);
  void systemAudioBoxChange(ui::PopUpButton* sender);
  void micphoneBoxChange(ui::PopUpButton* sender);
  // The sound-source choice's own microphone test (the loop-back device does not count).
  static bool soundSourceHasMicrophone(const std::vector<SonyxDevice>& inputDevices);

  // ---- Start menu and openers (AppDelegate_StartMenu.cpp)
  void startSetsItemChangeAction(ui::PopUpButton* sender);
  void countDownAction(ui::MenuItem* sender);
  void autoStopSetsAction(ui::MenuItem* sender);
  void autoSplitSetsAction(ui::Control* sender = nullptr);
  void timeSetsAction(ui::Control* sender = nullptr);
  void settingAction(ui::Control* sender = nullptr);
  void enterFileListAction(ui::Control* sender = nullptr);
  void changeRecordEndTimeDuration(float hours, float minutes, float seconds) {}

  // ---- Permissions and screenshots (AppDelegate_Permissions.cpp, AppDelegate_Screenshot.cpp)
  bool canRecordScreen();
  void showScreenRecordingPrompt();
  bool checkCapture(bool alert);
  bool checkCaptureAudio();
  void openSetting(capture::MediaType mediaType, std::function<void()> completed);
  QImage getmainDesktopImage();
  // Writes the PNG beside the recordings and lists it; answers the path, empty when nothing was written.
  std::string saveImage(const QImage& image);
  // The shutter sound, then the screenshot.
  void screenshort(ui::Control* sender = nullptr);
  // The drawing palette's opener and closer, installed by the drawing tools; without it the palette toggle
  // (showDoodleToolAction) only logs.
  static std::function<void(AppDelegate&)>& doodleToolToggle();

  // ---- Hot keys and the click monitor (AppDelegate_HotKeys.cpp): eventMonitorHandler runs for every event of
  // the two monitors that setWindow installs.
  // The settings key of the first stored hot key the key press matches (key code and the modifiers its text
  // names), in the order start/stop, drawing palette, camera, pause/resume, screenshot; empty when none does.
  static std::string matchingHotKey(const ui::Event& e);

  // ---- Main-menu dispatcher and language (AppDelegate_MainMenu.cpp, AppDelegate_Language.cpp)
  // showHelp(sender) reads the item's tag: help page, language, record, pause, screenshot, camera.
  void showHelp(long tag);
  // Stores the language (0 English, 1 Simplified, 2 Traditional Chinese), puts it into force, tells every
  // window and relabels the main menu and the main window.
  void setLange(long index);
  void changeLanguage();

  // ---- Status-bar menu and disk space (AppDelegate_StatusMenu.cpp)
  // refreshStateMenuItem, generateMemoryInfo and systemFreeSpace (the free space in decimal units: "%.2f G"
  // above 1 GB, else "%.2f MB") are declared with the main window's actions.
  void addStatusItem();
  static std::string freeSpaceText(double freeSpaceGB);
  void statusOnClick();

  // ---- Camera choice and camera window (AppDelegate_Camera.cpp; captrueChangeAction and captrueSwitchAction
  // are declared with the main window's actions)
  // The camera picture from the recorder: for the camera window, or for the main window's camera panel.
  void showCameraPicture(const QImage& picture, bool inMainWindow);
  // Appends the built-in camera's entry to the camera-device list unless the camera is listed already, under
  // its own name or either of the texts the list shows it by: one entry per camera.
  static void listBuiltInCameraOnce(ui::PopUpButton* list);

  // ---- The recorder, made on first use
  QVRecordManager* recordManager();

  // What the recorder asks of the platform and of these settings (made once, with the recorder).
  void installRecorderEnvironment(QVRecordManager* recorder);

  // The time styles for the language in force (three in English, five otherwise).
  void rebuildTimeFramStyles();
  // The title of the main window's sound-format pop-up: the extension of a new sound file.
  std::function<std::string()> audioExtensionTitle;

  // ---- Settings mirrors
  std::atomic<long> framItemIndex{0};
  std::atomic<long> fpsItemIndex{0};
  std::atomic<long> videoTypeBoxIndex{0};
  std::atomic<long> audioExtensionIndex{0};
  std::atomic<bool> isShowMouse{false};
  std::atomic<bool> isMouseHight{false};
  std::atomic<bool> isMouseClickEffect{false};
  std::atomic<bool> isShowReverseTime{false};
  std::atomic<bool> isCaptrueMirror{false};
  std::atomic<unsigned long> watermarkType{0};
  foundation::Shared<std::string> watermarkTextString;
  // The picture stamped on every frame (text rendered into an image, or the image file), and the text
  // watermark's attributes.
  foundation::Shared<QImage> watermarkImage;
  foundation::Shared<QFont> textWatermarkFont;
  foundation::Shared<QColor> textWatermarkColor;
  std::atomic<float> watermarkAlpha{0};
  std::atomic<bool> isWatermarkShadow{false};
  std::atomic<long> timeFramStyleIndex{0};
  std::atomic<double> recordEndTimeDuration{0};
  std::atomic<double> recordEndFileSize{0};
  std::atomic<bool> isRecordEndSizeType{false};
  std::atomic<bool> everyTime{false};
  std::atomic<long> finshpopIndex{0};
  std::atomic<bool> autoStop_withTime{false};
  std::atomic<long> endTimeType{0};
  std::vector<std::string> videoTypes;
  std::vector<std::string> audioExtensions;
  std::vector<std::string> fpsTitles;
  foundation::Shared<std::vector<std::string>> timeFramStyles;

  // ---- Recording choices set at run time
  std::atomic<float> fps{0};
  std::vector<std::string> frameTitles() const;
  std::atomic<bool> isCaptrue{false};
  foundation::Shared<std::string> outputPath;
  std::atomic<bool> isTimeTextWatermark{false};
  std::atomic<long> startSetsItemIndex{0};
  std::atomic<long> selectedWindowNumber{0};
  foundation::Shared<std::string> selectedWindowName;
  foundation::Shared<Rect> lastWindowRect;

  // ---- Recording state
  std::atomic<bool> recording{false};
  std::atomic<double> fileDuration{0};  // seconds
  std::atomic<double> fileSize{0};      // bytes
  std::atomic<bool> isAutoStop{false};
  std::atomic<bool> isAutoStopOnce{false};
  std::atomic<bool> isAutoSplitOnce{false};
  std::atomic<double> autoStop_StartTime{0};
  std::atomic<double> autoStop_Duration{0};

  // ---- Hot-key gating
  std::atomic<bool> isCanKeyEvent{false};
  std::atomic<bool> isResetEventMonitor{false};

  // ---- Devices and disk
  std::vector<SonyxDevice> inputDevices;
  std::vector<SonyxDevice> outputDevices;
  double freeSpace = 0;
  double totalSpace = 0;

  // ---- Components and windows
  QVRecordScreenWindowController* recordWC = nullptr;
  CaptrueVideoInputWindowController* captrueVideoInputImageVC = nullptr;
  VLVoiceWaveView* voiceContentView = nullptr;
  // The open drawing palette, its only owner.
  std::shared_ptr<DrawSettingsWindowController> drawWindow;
  std::vector<QColor> linecolors;  // the palette's 14 line colours, filled by the palette's opener
  ui::Window* homeMainWindow = nullptr;
  ui::StatusItem* statusItem = nullptr;
  FileListWindowController* fileListVC = nullptr;
  QVSetsWindowController* setsWindowController = nullptr;

  // ---- Main window controls (weak; the window owns them)
  ui::Menu* mainMenu = nullptr;
  ui::View* homeView = nullptr;
  QVButton *fullScreenBtn = nullptr, *customAreaBtn = nullptr, *reginScreenBtn = nullptr, *capureBtn = nullptr,
           *audioBtn = nullptr;
  ui::View* infoView = nullptr;
  ui::ScrollView* infoContentView = nullptr;
  ui::View* infoDocementView = nullptr;
  ui::PopUpButton* chooseViewItemBox = nullptr;
  ui::View* screenItemBoxContentView = nullptr;
  ui::PopUpButton* screenItempopBtn = nullptr;
  ui::PopUpButton* frameItemBox = nullptr;
  QVButton* framIm = nullptr;
  ui::PopUpButton* fpstemBox = nullptr;
  QVButton* fpsIm = nullptr;
  ui::PopUpButton* captrueItemBox = nullptr;
  QVButton* captrueIm = nullptr;
  ui::PopUpButton* audioItemBox = nullptr;
  QVButton* audioIm = nullptr;
  ui::TextField *selectFramTitleBoxLabel = nullptr, *selectFpsTitleBoxLabel = nullptr,
                *selectCaptrueTitleBoxLabel = nullptr, *selectAudioTitleBoxLabel = nullptr;
  ui::View* audioExtensionView = nullptr;
  ui::PopUpButton* audioExtensionBox = nullptr;
  ui::ImageView* audioExtensionIm = nullptr;
  ui::View *videoSetsView = nullptr, *audioSetsView = nullptr;
  QVButton* startSetsBtn = nullptr;
  ui::PopUpButton* startSetsItemBox = nullptr;
  QVButton *recordBtn = nullptr, *pauseOrReume = nullptr;
  ui::Button* backhomeBtn = nullptr;
  ui::View *recordingTimeBgView = nullptr, *recordingTimeContentView = nullptr;
  ui::TextField *recordCurrentTimelabel = nullptr, *recordFileSizelabel = nullptr;
  NSVertProgressView* progressView = nullptr;
  QVButton *setsBtn = nullptr, *timeSetsBtn = nullptr, *splitSetsBtn = nullptr, *fileListBtn = nullptr,
           *screenShortBtn = nullptr, *pencilBtn = nullptr;
  ui::ImageView* voiceWaveView = nullptr;
  QVButton* onlyAudio_AudioTypeIm = nullptr;
  ui::TextField* onlyAudio_AudioTypeTitle = nullptr;
  ui::PopUpButton* onlyAudio_AudioTypePopBtn = nullptr;
  ui::TextField *audioprogressLabel = nullptr, *audioFileSizeLabel = nullptr;
  QVButton* resumeAudioBtn = nullptr;
  ui::View* captrueInputView = nullptr;
  ui::ImageView* captrueContentVideoView = nullptr;
  ui::PopUpButton* captruesBox = nullptr;
  ui::PopUpButton *systemAudioBox = nullptr, *micphoneBox = nullptr;
  NSVertProgressView *systemProgress = nullptr, *micphoneProgress = nullptr;
  ui::View* captrueRecordView = nullptr;
  ui::TextField *captrueRecordTimeLabel = nullptr, *captrueFilesizeLabel = nullptr;
  QVButton *captruePauseOrResumeBtn = nullptr, *captureRecordStopBtn = nullptr;

 private:
  static AppDelegate* makeSharedInstance();
  void loadSettings();
  // The object whose controls the record commands change: the main-window instance when the application's
  // delegate is one, else this.
  AppDelegate* controls();
  // The stop sequence; the quit runs it without opening the list or running the after-stop action.
  void stopRecordingSequence(bool forQuit);
  // The start of a camera or sound recording from the window and its recording layout.
  void startFromWindow(bool isVideo);
  void installRecordControlHooks(QVRecordManager* recorder);
  void refreshProgress(int32_t seconds, const std::string& timeText, uint64_t recordingNumber);
  void stopForWriteFailure(uint64_t recordingNumber);
  // Counts recordings: a refresh or a stop queued for one that has ended is dropped.
  std::atomic<uint64_t> recordingNumber_{0};
  std::unique_ptr<QVSetsWindowController> setsWindow_;
  std::unique_ptr<FileListWindowController> fileListWindow_;
  std::unique_ptr<TimeEndWindowColler> timeEndWindow_;
  // Work queued on the main queue does nothing once this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<ui::Sound> shutterSound_;

  std::unique_ptr<QVRecordManager> recordManager_;
  std::shared_ptr<dispatch::SerialQueue> recoveryQueue_;  // finishes what a killed run left unfinished
  std::shared_ptr<ui::StatusItem> statusItemOwner_;
  std::unique_ptr<ui::Menu> mainMenuStore_;  // the main menu while no application holds it
  HomeMainWindow* window_ = nullptr;
};
