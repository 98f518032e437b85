#pragma once
// The shared colour panel and colour wells. A well that is active follows the panel: a colour picked there
// becomes the well's colour and the well sends its action. The panel is a ui::Panel of the application, so it
// takes a level (a palette over a full-screen canvas puts it at shielding + 3) and a delegate like any window.
#include <functional>
#include <memory>

#include "Color.h"
#include "Control.h"

class QColorDialog;

namespace ui {

class Panel;
class WindowDelegate;

// The pickers of the platform's panel; Qt's colour picker has one look, so the mode is kept and reported only.
enum class ColorPanelMode { None = -1, Gray = 0, RGB = 1, CMYK = 2, HSB = 3, CustomPalette = 4, ColorList = 5,
                            Wheel = 6, Crayon = 7 };

class ColorPanel {
 public:
  static ColorPanel& sharedColorPanel();
  static bool sharedColorPanelExists();

  const Color& color() const { return color_; }
  // Sets the colour shown; sends no action.
  void setColor(const Color& c);
  bool showsAlpha() const { return showsAlpha_; }
  void setShowsAlpha(bool s);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  void setAction(std::function<void(ColorPanel&)> action) { action_ = std::move(action); }

  ColorPanelMode mode() const { return mode_; }
  void setMode(ColorPanelMode m) { mode_ = m; }
  int level() const;
  void setLevel(int level);
  void setDelegate(WindowDelegate* d);
  // The panel's window (made on first use).
  Panel& window();

  void orderFront();
  void makeKeyAndOrderFront() { orderFront(); }
  void close();
  bool isVisible() const;

  // A colour the user picked in the panel: it becomes the panel's colour and the action runs.
  void userPickedColor(const Color& c);

 private:
  ColorPanel();
  ~ColorPanel();
  QColorDialog* dialog();
  std::unique_ptr<Panel> panel_;
  ColorPanelMode mode_ = ColorPanelMode::Wheel;
  Color color_ = Color::whiteColor();
  bool showsAlpha_ = true;
  bool continuous_ = true;
  bool updating_ = false;
  std::function<void(ColorPanel&)> action_;
  QColorDialog* dialog_ = nullptr;
};

class ColorWell : public Control {
 public:
  explicit ColorWell(const Rect& frame = Rect());
  explicit ColorWell(const Coder& coder);
  ~ColorWell() override;

  const Color& color() const { return color_; }
  void setColor(const Color& c);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b);
  bool isActive() const { return active_; }
  // Becomes the well the colour panel works for (the only one) and shows the panel with its colour.
  void activate(bool exclusive = true);
  void deactivate();

  void mouseDown(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  Color color_ = Color::whiteColor();
  bool bordered_ = true;
  bool active_ = false;
};

}  // namespace ui
