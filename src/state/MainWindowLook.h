#pragma once
// The main window's dark look: its palette, the styles construction applies, and the hover callbacks of its
// buttons (AppDelegate_MainWindowLook.cpp).
#include "kit/QVButton.h"
#include "platform/ui/Color.h"

class AppDelegate;
namespace ui {
class PopUpButton;
class View;
}

namespace MainWindowLook {

inline ui::Color captionGrey() { return ui::Color::rgb255(232, 232, 232); }
inline ui::Color panelColour() { return ui::Color::rgb255(47, 55, 65); }
inline ui::Color bodyColour() { return ui::Color::rgb255(31, 31, 40); }
inline ui::Color cameraStripColour() { return ui::Color::rgb255(27, 25, 34); }
inline ui::Color frameGrey() { return ui::Color::rgb255(136, 136, 136); }
inline ui::Color fieldColour() { return ui::Color::rgb255(49, 49, 61); }
inline ui::Color mutedTextColour() { return ui::Color::rgb255(151, 160, 168); }
inline ui::Color timeBorderColour() { return ui::Color::rgb255(21, 25, 29); }
inline ui::Color timeFillColour() { return ui::Color::rgb255(31, 37, 43); }

// Layer-backed with a background; optional border, corner radius and clipping.
void styleLayer(ui::View* v, const ui::OptionalColor& background, double cornerRadius = 0, bool clips = false,
                double borderWidth = 0, const ui::Color& borderColor = ui::Color::blackColor());
// A filled pop-up's look: layer-backed, borderless, white content.
void stylePopUp(ui::PopUpButton* p);

// The steps of construction that set looks (each skips the controls the layout lacks).
void captionColours(AppDelegate& o);
void timeLabelBackgrounds(AppDelegate& o);
void windowColours(AppDelegate& o);
void popUpContainers(AppDelegate& o);
void sourceButtonsAndIcons(AppDelegate& o, bool isCaptrue);
void cameraPanel(AppDelegate& o);
void recordingPanelHover(AppDelegate& o);
void timeStrip(AppDelegate& o);
void cameraStrip(AppDelegate& o);
void cameraPanelHover(AppDelegate& o);

// The hover pairs: each takes the button the pointer left or entered.
void recordExited(QVButton& b, const ui::Event&);
void recordEntered(QVButton& b, const ui::Event&);
void pauseExited(QVButton& b, const ui::Event&);
void pauseEntered(QVButton& b, const ui::Event&);

}  // namespace MainWindowLook
