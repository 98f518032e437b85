// The main window's layout: the home panel with the five source buttons, the recording panel (top bar, the
// choice tiles, the record controls, the tool row, the time strip, the sound-only display) and the camera
// panel. Frames are in the superview's coordinates, origin at the bottom left. Looks, texts and pop-up items
// are set by setWindow; the layout gives positions, fonts, image placement and actions.
#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/MainWindowLook.h"

using namespace ui;

namespace {

constexpr double kWidth = 628;
constexpr double kInfoHeight = 190;  // recording panel of a screen source: window height 220 - 30

View* plainView(View* parent, const ui::Rect& frame, long tag = 0) {
  auto v = std::make_unique<View>(frame);
  v->setTag(tag);
  return parent->addSubview(std::move(v));
}

// Made as a layout control, so it tracks the pointer for its hover callbacks.
QVButton* button(View* parent, const ui::Rect& frame, const std::string& image = "", long tag = 0) {
  Coder layout(frame);
  layout.tag = tag;
  layout.bordered = false;
  layout.imagePosition = CellImagePosition::ImageOnly;
  if (!image.empty()) layout.image = Image::imageNamed(image);
  return parent->addSubview(std::make_unique<QVButton>(layout));
}

TextField* label(View* parent, const ui::Rect& frame, double fontSize, TextAlignment alignment, long tag = 0) {
  auto field = TextField::labelWithString("");
  field->setFrame(frame);
  field->setFont(Font::systemFontOfSize(fontSize));
  field->setAlignment(alignment);
  field->setTag(tag);
  return parent->addSubview(std::move(field));
}

PopUpButton* popUp(View* parent, const ui::Rect& frame, double fontSize = 12) {
  auto p = std::make_unique<PopUpButton>(frame);
  p->setFont(Font::systemFontOfSize(fontSize));
  return parent->addSubview(std::move(p));
}

template <class F>
Control::Action popUpAction(AppDelegate& owner, F method) {
  return [&owner, method](Control& sender) { (owner.*method)(static_cast<PopUpButton*>(&sender)); };
}

template <class F>
Control::Action controlAction(AppDelegate& owner, F method) {
  return [&owner, method](Control& sender) { (owner.*method)(&sender); };
}

// A pop-up in a rounded box with the drop-down mark at its right end (the box's subview tagged 10). The pop-up
// reaches past the box, so that its own arrows are clipped away and the mark stands for them.
PopUpButton* boxedPopUp(View* parent, const ui::Rect& frame, double fontSize = 12) {
  View* box = plainView(parent, frame);
  MainWindowLook::styleLayer(box, MainWindowLook::panelColour(), 5, true, 0.5, MainWindowLook::frameGrey());
  PopUpButton* p = popUp(box, ui::Rect(0, 0, frame.size.width + 24, frame.size.height), fontSize);
  auto mark = std::make_unique<ImageView>(ui::Rect(frame.size.width - 20, (frame.size.height - 12) / 2, 12, 12));
  mark->setTag(10);
  mark->setImage(Image::imageNamed("btnCombobox_Normal"));
  box->addSubview(std::move(mark));
  return p;
}

// One choice tile, 100 x 90: its icon on top, below it the caption that shows the choice and the pop-up's
// arrows beside the caption (the pop-up's own title is too narrow to show).
struct Tile {
  View* view;
  QVButton* icon;
  TextField* caption;
  PopUpButton* popUp;
};

Tile choiceTile(View* parent, double x) {
  Tile t{};
  t.view = plainView(parent, ui::Rect(x, 0, 100, 90));
  t.icon = button(t.view, ui::Rect(30, 44, 40, 40));
  t.caption = label(t.view, ui::Rect(0, 6, 84, 32), 12, TextAlignment::Center);
  t.caption->cell()->setWraps(true);
  View* box = plainView(t.view, ui::Rect(80, 18, 20, 20));
  t.popUp = popUp(box, ui::Rect(0, -2, 22, 24));
  return t;
}

void buildHomePanel(AppDelegate& o, View* content) {
  o.homeView = plainView(content, ui::Rect(0, 0, kWidth, 169));
  QVButton** buttons[] = {&o.fullScreenBtn, &o.customAreaBtn, &o.reginScreenBtn, &o.capureBtn, &o.audioBtn};
  for (int i = 0; i < 5; ++i) {
    Coder layout(ui::Rect(18 + i * 122, 22, 104, 124));
    layout.tag = i;
    layout.bordered = false;
    layout.imagePosition = CellImagePosition::ImageAbove;
    layout.font = Font::systemFontOfSize(13);
    QVButton* b = o.homeView->addSubview(std::make_unique<QVButton>(layout));
    b->setAction(controlAction(o, &AppDelegate::fullScreenClicked));
    *buttons[i] = b;
  }
}

void buildTopBar(AppDelegate& o, View* info) {
  auto back = std::make_unique<Button>(ui::Rect(12, 152, 30, 28));
  back->setBordered(false);
  back->setImagePosition(CellImagePosition::ImageOnly);
  back->setImage(Image::imageNamed("btnBackHome_Normal"));
  back->setAction(controlAction(o, &AppDelegate::backHomeAction));
  o.backhomeBtn = info->addSubview(std::move(back));
  // The top bar stays along the top edge when the panel grows for the camera.
  const uint32_t top = AutoresizingMask::MinYMargin;
  o.backhomeBtn->setAutoresizingMask(top);

  o.chooseViewItemBox = boxedPopUp(info, ui::Rect(50, 153, 150, 26), 13);
  o.chooseViewItemBox->setAction(popUpAction(o, &AppDelegate::areaChangeAction));
  o.chooseViewItemBox->superview()->setAutoresizingMask(top);

  View* screenBox = plainView(info, ui::Rect(212, 153, 190, 26));
  screenBox->setAutoresizingMask(top);
  o.screenItempopBtn = popUp(screenBox, ui::Rect(0, 0, 190, 26));
  o.screenItempopBtn->setAction(popUpAction(o, &AppDelegate::screenItemChange));
  // Goes with the screen chooser: shown and hidden with the record source and the record state.
  o.screenItemBoxContentView = plainView(info, ui::Rect(410, 153, 0, 26));
  o.screenItemBoxContentView->setAutoresizingMask(top);
}

void buildChoiceRows(AppDelegate& o, View* info) {
  auto scroll = std::make_unique<ScrollView>(ui::Rect(0, 48, kWidth, 96));
  scroll->setDrawsBackground(false);
  o.infoContentView = info->addSubview(std::move(scroll));
  auto document = std::make_unique<View>(ui::Rect(0, 0, kWidth, 96));
  o.infoDocementView = document.get();
  o.infoContentView->setDocumentView(std::move(document));

  o.videoSetsView = plainView(o.infoDocementView, ui::Rect(0, 3, 392, 90));
  Tile quality = choiceTile(o.videoSetsView, 32);
  o.framIm = quality.icon;
  o.selectFramTitleBoxLabel = quality.caption;
  o.frameItemBox = quality.popUp;
  Tile rate = choiceTile(o.videoSetsView, 152);
  o.fpsIm = rate.icon;
  o.selectFpsTitleBoxLabel = rate.caption;
  o.fpstemBox = rate.popUp;
  Tile camera = choiceTile(o.videoSetsView, 272);
  o.captrueIm = camera.icon;
  o.selectCaptrueTitleBoxLabel = camera.caption;
  o.captrueItemBox = camera.popUp;

  o.audioSetsView = plainView(o.infoDocementView, ui::Rect(380, 3, 112, 90));
  Tile sound = choiceTile(o.audioSetsView, 12);
  o.audioIm = sound.icon;
  o.selectAudioTitleBoxLabel = sound.caption;
  o.audioItemBox = sound.popUp;

  o.framIm->setAction(controlAction(o, &AppDelegate::frameImAction));
  o.fpsIm->setAction(controlAction(o, &AppDelegate::FpsImAction));
  o.captrueIm->setAction(controlAction(o, &AppDelegate::CameraImAction));
  o.audioIm->setAction(controlAction(o, &AppDelegate::AudioExImAction));
  o.frameItemBox->setAction(popUpAction(o, &AppDelegate::frameChangeAction));
  o.fpstemBox->setAction(popUpAction(o, &AppDelegate::fpsChangeAction));
  o.captrueItemBox->setAction(popUpAction(o, &AppDelegate::captrueChangeAction));
  o.audioItemBox->setAction(popUpAction(o, &AppDelegate::audioChangeAction));
}

void buildRecordButtons(AppDelegate& o, View* info) {
  o.recordBtn = button(info, ui::Rect(506, 68, 64, 64), "btnStartRecrord_Normal");
  o.recordBtn->setImageScaling(ImageScaling::ProportionallyUpOrDown);
  o.recordBtn->setAction(controlAction(o, &AppDelegate::recordScreenClicked));
  o.pauseOrReume = button(info, ui::Rect(450, 78, 44, 44), "btnPauseRecord_Normal");
  o.pauseOrReume->setHidden(true);
  o.pauseOrReume->setAction(controlAction(o, &AppDelegate::pauseOrResumeAction));
}

void buildStartOptionsAndTools(AppDelegate& o, View* info) {
  // The start-options button opens the menu of a pop-up that is never shown itself.
  o.startSetsBtn = button(info, ui::Rect(593, 74, 22, 22), "btnStartSets_Normal");
  o.startSetsBtn->setAction(controlAction(o, &AppDelegate::startSetsItemAction));
  o.startSetsItemBox = popUp(info, ui::Rect(593, 74, 0, 22));
  o.startSetsItemBox->setHidden(true);
  o.startSetsItemBox->setAction(popUpAction(o, &AppDelegate::startSetsItemChangeAction));

  struct Tool {
    QVButton** outlet;
    const char* image;
    void (AppDelegate::*action)(Control*);
  };
  const Tool tools[] = {
      {&o.timeSetsBtn, "btnTiming_Normal", &AppDelegate::timeSetsAction},
      {&o.splitSetsBtn, "btnSplitFile_Normal", &AppDelegate::autoSplitSetsAction},
      {&o.fileListBtn, "btnFileList_Normal", &AppDelegate::enterFileListAction},
      {&o.pencilBtn, "btnDrawPad_Normal", &AppDelegate::showDoodleToolAction},
      {&o.screenShortBtn, "icon_image", &AppDelegate::screenshort},
      {&o.setsBtn, "btnSettings_Normal", &AppDelegate::settingAction},
  };
  double x = 16;
  for (const Tool& t : tools) {
    QVButton* b = button(info, ui::Rect(x, 8, 30, 30), t.image);
    b->setAction(controlAction(o, t.action));
    *t.outlet = b;
    x += 38;
  }
}

// Beside the camera tile while a screen recording runs, and in the band below the camera panel's preview.
void buildTimeStrip(AppDelegate& o) {
  o.recordingTimeBgViewStore = std::make_unique<View>(ui::Rect(24, 0, 176, 64));
  o.recordingTimeBgView = o.recordingTimeBgViewStore.get();
  o.recordingTimeContentView = plainView(o.recordingTimeBgView, ui::Rect(0, 0, 176, 64));
  View* timeBack = plainView(o.recordingTimeContentView, ui::Rect(12, 26, 152, 28));
  o.recordCurrentTimelabel = label(timeBack, ui::Rect(0, 2, 152, 24), 18, TextAlignment::Center);
  o.recordCurrentTimelabel->setStringValue("00:00:00");
  o.recordFileSizelabel = label(o.recordingTimeContentView, ui::Rect(12, 7, 152, 16), 11, TextAlignment::Center);
}

void buildSoundOnlyPanel(AppDelegate& o, View* info) {
  View* panel = plainView(info, ui::Rect(16, 48, 196, 96));
  o.onlyAudio_AudioTypeImStore = std::make_unique<QVButton>([] {
    Coder layout(ui::Rect(0, 52, 40, 40));
    layout.bordered = false;
    layout.imagePosition = CellImagePosition::ImageOnly;
    layout.image = Image::imageNamed("btnMainRec_Audio_Normal");
    return layout;
  }());
  o.onlyAudio_AudioTypeIm = o.onlyAudio_AudioTypeImStore.get();
  panel->addSubview(o.onlyAudio_AudioTypeIm);
  o.onlyAudio_AudioTypeIm->setAction(controlAction(o, &AppDelegate::AudioExImAction));
  o.onlyAudio_AudioTypeTitleStore = TextField::labelWithString("");
  o.onlyAudio_AudioTypeTitle = o.onlyAudio_AudioTypeTitleStore.get();
  o.onlyAudio_AudioTypeTitle->setFrame(ui::Rect(46, 46, 126, 34));
  o.onlyAudio_AudioTypeTitle->setFont(Font::systemFontOfSize(12));
  o.onlyAudio_AudioTypeTitle->cell()->setWraps(true);
  panel->addSubview(o.onlyAudio_AudioTypeTitle);
  View* popBox = plainView(panel, ui::Rect(174, 62, 20, 20));
  o.onlyAudio_AudioTypePopBtn = popUp(popBox, ui::Rect(0, -2, 22, 24));
  o.onlyAudio_AudioTypePopBtn->setAction(popUpAction(o, &AppDelegate::audioChangeAction));

  // The sound-format row lives in the sound-only panel, where sound files are made.
  o.audioExtensionView = plainView(panel, ui::Rect(0, 4, 196, 40));
  auto formatIcon = std::make_unique<ImageView>(ui::Rect(4, 4, 32, 32));
  o.audioExtensionIm = o.audioExtensionView->addSubview(std::move(formatIcon));
  o.audioExtensionBox = boxedPopUp(o.audioExtensionView, ui::Rect(46, 7, 96, 26));
  o.audioExtensionBox->setAction(popUpAction(o, &AppDelegate::audioExpChangeAction));

  auto wave = std::make_unique<ImageView>(ui::Rect(226, 70, 206, 68));
  o.voiceWaveView = info->addSubview(std::move(wave));
  MainWindowLook::styleLayer(o.voiceWaveView, MainWindowLook::timeFillColour(), 10, true);
  o.audioprogressLabel = label(info, ui::Rect(226, 48, 76, 18), 12, TextAlignment::Left);
  o.audioFileSizeLabel = label(info, ui::Rect(296, 48, 136, 18), 12, TextAlignment::Right);
  // Lies on the recording panel's pause button: both show the same image and send the same action.
  o.resumeAudioBtn = button(info, ui::Rect(450, 78, 44, 44), "btnPauseRecord_Normal");
  o.resumeAudioBtn->setHidden(true);
  o.resumeAudioBtn->setAction(controlAction(o, &AppDelegate::pauseOrResumeAction));
}

// The preview at the left, the camera and sound switches at the right, the record button (or, while recording,
// the record strip in its place) below them. The panel is opaque and lies over the recording panel's pause
// button and time strip, which a camera recording shows too: the record strip stands for them here.
void buildCameraPanel(AppDelegate& o, View* info) {
  o.captrueInputView = plainView(info, ui::Rect(0, 0, kWidth, 352));
  o.captrueInputView->setHidden(true);
  View* panel = o.captrueInputView;

  auto preview = std::make_unique<ImageView>(ui::Rect(16, 76, 400, 266));
  preview->setImageScaling(ImageScaling::ProportionallyUpOrDown);
  o.captrueContentVideoView = panel->addSubview(std::move(preview));

  label(panel, ui::Rect(432, 322, 180, 18), 13, TextAlignment::Left, 10);
  View* cameraBox = plainView(panel, ui::Rect(432, 290, 180, 28));
  o.captruesBox = popUp(cameraBox, ui::Rect(0, 0, 180, 28));
  o.captruesBox->setAction(popUpAction(o, &AppDelegate::captrueSwitchAction));

  label(panel, ui::Rect(432, 262, 180, 18), 13, TextAlignment::Left, 20);
  View* systemBox = plainView(panel, ui::Rect(432, 230, 168, 28));
  o.systemAudioBox = popUp(systemBox, ui::Rect(0, 0, 168, 28));
  o.systemAudioBox->setAction(popUpAction(o, &AppDelegate::systemAudioBoxChange));

  label(panel, ui::Rect(432, 202, 180, 18), 13, TextAlignment::Left, 30);
  View* micBox = plainView(panel, ui::Rect(432, 170, 168, 28));
  o.micphoneBox = popUp(micBox, ui::Rect(0, 0, 168, 28));
  o.micphoneBox->setAction(popUpAction(o, &AppDelegate::micphoneBoxChange));

  QVButton* record = button(panel, ui::Rect(506, 30, 64, 64), "btnStartRecrord_Normal", 40);
  record->setImageScaling(ImageScaling::ProportionallyUpOrDown);
  record->setAction(controlAction(o, &AppDelegate::recordScreenClicked));

  o.captrueRecordView = plainView(panel, ui::Rect(0, 52, 196, 66));
  o.captrueRecordView->setHidden(true);
  View* timeBack = plainView(o.captrueRecordView, ui::Rect(10, 32, 104, 26));
  o.captrueRecordTimeLabel = label(timeBack, ui::Rect(0, 3, 104, 20), 15, TextAlignment::Center);
  o.captrueRecordTimeLabel->setStringValue("00:00:00");
  o.captrueFilesizeLabel = label(o.captrueRecordView, ui::Rect(4, 10, 116, 16), 11, TextAlignment::Center);
  o.captruePauseOrResumeBtn = button(o.captrueRecordView, ui::Rect(118, 13, 36, 36), "btnPauseRecord_Normal");
  o.captruePauseOrResumeBtn->setAction(controlAction(o, &AppDelegate::pauseOrResumeAction));
  o.captureRecordStopBtn = button(o.captrueRecordView, ui::Rect(156, 13, 36, 36), "btnStopRecord_Normal");
  o.captureRecordStopBtn->setAction(controlAction(o, &AppDelegate::recordScreenClicked));
}

}  // namespace

void HomeMainWindow::loadLayout(AppDelegate& owner) {
  View* content = contentView();
  buildHomePanel(owner, content);
  auto info = std::make_unique<View>(ui::Rect(0, 0, kWidth, kInfoHeight));
  owner.infoView = content->addSubview(std::move(info));
  buildTopBar(owner, owner.infoView);
  buildChoiceRows(owner, owner.infoView);
  buildSoundOnlyPanel(owner, owner.infoView);
  buildRecordButtons(owner, owner.infoView);
  // Over the record and pause buttons, below the start-options button and the tools, which stay clickable
  // over it (the start-options button sits on it).
  buildCameraPanel(owner, owner.infoView);
  buildStartOptionsAndTools(owner, owner.infoView);
  buildTimeStrip(owner);
  owner.buildMainMenu();
}
