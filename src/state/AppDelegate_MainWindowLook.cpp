// The main window's dark look and the hover images and text colours of its buttons.
#include "kit/QVButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "state/MainWindowLook.h"

using namespace ui;

namespace MainWindowLook {

namespace {

View* superviewOf(View* v) { return v ? v->superview() : nullptr; }

void captionColour(TextField* f, const Color& c) {
  if (f) f->setTextColor(c);
}

unsigned long recorderStatus() { return AppDelegate::sharedInstance()->recordManager()->status; }

// The tool buttons' pair: an image each way, the text muted when the pointer is away and cyan over it.
void toolHover(QVButton* b, const std::string& normal, const std::string& on, bool redraw = false) {
  if (!b) return;
  b->setTextColor(mutedTextColour());
  b->mouseExitedBlock = [normal, redraw](QVButton& button, const Event&) {
    button.setImage(Image::imageNamed(normal));
    button.setTextColor(mutedTextColour());
    if (redraw) button.setNeedsDisplay();
  };
  b->mouseEnteredBlock = [on, redraw](QVButton& button, const Event&) {
    button.setImage(Image::imageNamed(on));
    button.setTextColor(Color::cyanColor());
    if (redraw) button.setNeedsDisplay();
  };
}

void recordPair(QVButton* b) {
  if (!b) return;
  b->mouseExitedBlock = recordExited;
  b->mouseEnteredBlock = recordEntered;
}

void pausePair(QVButton* b) {
  if (!b) return;
  b->mouseExitedBlock = pauseExited;
  b->mouseEnteredBlock = pauseEntered;
}

}  // namespace

void styleLayer(View* v, const OptionalColor& background, double cornerRadius, bool clips, double borderWidth,
                const Color& borderColor) {
  if (!v) return;
  v->setWantsLayer(true);
  Layer* l = v->layer();
  l->setBackgroundColor(background);
  l->setCornerRadius(cornerRadius);
  l->setMasksToBounds(clips);
  l->setBorderWidth(borderWidth);
  l->setBorderColor(borderColor);
}

void stylePopUp(PopUpButton* p) {
  if (!p) return;
  p->setBordered(false);
  p->setWantsLayer(true);
  p->setContentTintColor(Color::whiteColor());
}

void captionColours(AppDelegate& o) {
  for (TextField* f : {o.selectFramTitleBoxLabel, o.selectFpsTitleBoxLabel, o.selectCaptrueTitleBoxLabel,
                       o.selectAudioTitleBoxLabel, o.onlyAudio_AudioTypeTitle})
    captionColour(f, captionGrey());
}

void timeLabelBackgrounds(AppDelegate& o) {
  for (TextField* f : {o.recordFileSizelabel, o.audioFileSizeLabel, o.audioprogressLabel})
    captionColour(f, captionGrey());
  for (TextField* f : {o.recordCurrentTimelabel, o.captrueRecordTimeLabel})
    styleLayer(superviewOf(f), Color::blackColor(), 5, true);
}

void windowColours(AppDelegate& o) {
  if (Window* w = o.window()) {
    w->setBackgroundColor(panelColour());
    styleLayer(w->contentView(), bodyColour());
  }
  styleLayer(o.infoView, bodyColour());
  styleLayer(o.captrueRecordView, cameraStripColour(), 0, false, 0, cameraStripColour());
}

void popUpContainers(AppDelegate& o) {
  if (o.chooseViewItemBox) {
    View* box = o.chooseViewItemBox->superview();
    styleLayer(box, panelColour(), 5, true, 0.5, frameGrey());
    if (box)
      if (auto* mark = dynamic_cast<ImageView*>(box->viewWithTag(10))) {
        mark->setImage(Image::imageNamed("btnCombobox_Normal"));
        styleLayer(mark, panelColour());
      }
    styleLayer(o.chooseViewItemBox, panelColour());
  }
  for (PopUpButton* p : {o.frameItemBox, o.captrueItemBox, o.onlyAudio_AudioTypePopBtn})
    if (p) styleLayer(p->superview(), std::nullopt, 0, true);
  if (o.audioItemBox) styleLayer(o.audioItemBox->superview(), std::nullopt);
  if (o.fpstemBox) styleLayer(o.fpstemBox->superview(), std::nullopt, 5, true);
  if (o.audioExtensionBox) {
    View* box = o.audioExtensionBox->superview();
    if (box) {
      box->setWantsLayer(true);
      box->layer()->setMasksToBounds(true);
    }
    if (box)
      if (auto* mark = dynamic_cast<ImageView*>(box->viewWithTag(10))) {
        mark->setImage(Image::imageNamed("btnCombobox_Normal"));
        mark->setWantsLayer(true);
      }
  }
}

void sourceButtonsAndIcons(AppDelegate& o, bool isCaptrue) {
  struct Source {
    QVButton* button;
    const char* title;
    const char* image;
    EdgeInsets insets;
  };
  const Source sources[] = {
      {o.fullScreenBtn, "Main_Full_Screen", "btnMainRec_Screen_Normal", {10, 0, 10, 0}},
      {o.customAreaBtn, "Main_Custom_Area", "btnMainRec_Program_Normal", {10, 0, 10, 0}},
      {o.reginScreenBtn, "Main_App_Window", "btnMainRec_Program_Normal", {10, 0, 10, 0}},
      {o.capureBtn, "Main_Camera", "btnMainRec_Camera_Normal", {7, 5, 20, 20}},
      {o.audioBtn, "Main_Audio_Only", "btnMainRec_Audio_Normal", {7, 5, 20, 20}},
  };
  for (const Source& s : sources) {
    if (!s.button) continue;
    styleLayer(s.button, panelColour(), 10, true);
    s.button->canMouseCustomColor = true;
    s.button->setTextColor(Color::whiteColor());
    s.button->setTitle(LanguageManager::localizedStringForKey(s.title));
    s.button->setImage(Image::imageNamed(s.image));
    s.button->setImageEdgeInsets(s.insets);
  }
  if (o.framIm) o.framIm->setImage(Image::imageNamed("分辨率"));
  if (o.fpsIm) o.fpsIm->setImage(Image::imageNamed("zhenlv"));
  if (o.audioExtensionIm) o.audioExtensionIm->setImage(Image::imageNamed("zhenlv"));
  if (o.audioIm) o.audioIm->setImage(Image::imageNamed("btnNotRecordAudio_Normal"));
  if (o.captrueIm)
    o.captrueIm->setImage(Image::imageNamed(isCaptrue ? "btnMainRec_Camera_Normal" : "btnMainRec_NoCamera_Normal"));
}

void cameraPanel(AppDelegate& o) {
  for (PopUpButton* p : {o.captruesBox, o.systemAudioBox, o.micphoneBox})
    if (p) {
      styleLayer(p->superview(), fieldColour(), 5, true);
      p->setBordered(false);
      p->setContentTintColor(Color::whiteColor());
    }
  styleLayer(o.captrueContentVideoView, fieldColour(), 5, true, 1, frameGrey());
  // Opaque: the recording panel's controls under it must not show through.
  styleLayer(o.captrueInputView, bodyColour());
}

void recordingPanelHover(AppDelegate& o) {
  recordPair(o.recordBtn);
  pausePair(o.pauseOrReume);
  toolHover(o.timeSetsBtn, "btnTiming_Normal", "btnTiming_On");
  toolHover(o.splitSetsBtn, "btnSplitFile_Normal", "btnSplitFile_On");
  toolHover(o.fileListBtn, "btnFileList_Normal", "btnFileList_On");
  toolHover(o.pencilBtn, "btnDrawPad_Normal", "btnDrawPad_On");
  toolHover(o.screenShortBtn, "icon_image", "icon_image", true);
}

void timeStrip(AppDelegate& o) {
  if (TextField* t = o.recordCurrentTimelabel) {
    t->setTextColor(Color::whiteColor());
    styleLayer(t, Color::clearColor(), 10, true);
    t->setDrawsBackground(true);
    t->setBackgroundColor(Color::clearColor());
  }
  captionColour(o.captrueFilesizeLabel, Color::whiteColor());
  captionColour(o.captrueRecordTimeLabel, captionGrey());
  styleLayer(o.recordingTimeContentView, timeFillColour(), 10, true, 3, timeBorderColour());
}

void cameraStrip(AppDelegate& o) {
  styleLayer(o.captrueRecordView, cameraStripColour(), 0, false, 0, cameraStripColour());
}

void cameraPanelHover(AppDelegate& o) {
  if (o.captrueInputView) recordPair(dynamic_cast<QVButton*>(o.captrueInputView->viewWithTag(40)));
  recordPair(o.captureRecordStopBtn);
  pausePair(o.captruePauseOrResumeBtn);
}

void recordExited(QVButton& b, const Event&) {
  b.setImage(Image::imageNamed(recorderStatus() != 0 ? "btnStopRecord_Normal" : "btnStartRecrord_Normal"));
}

void recordEntered(QVButton& b, const Event&) {
  b.setImage(Image::imageNamed(recorderStatus() != 0 ? "btnStopRecord_On" : "btnStartRecrord_On"));
}

void pauseExited(QVButton& b, const Event&) {
  b.setImage(Image::imageNamed(recorderStatus() == 2 ? "btnContinueRecord_Normal" : "btnPauseRecord_Normal"));
}

void pauseEntered(QVButton& b, const Event&) {
  b.setImage(Image::imageNamed(recorderStatus() == 2 ? "btnContinueRecord_On" : "btnPauseRecord_On"));
}

}  // namespace MainWindowLook
