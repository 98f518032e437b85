#pragma once
// Boxes: a titled group, a separator line, or a custom box with fill, border and corner radius. A box's content
// view lies inside its margins.
#include <string>

#include "View.h"

namespace ui {

enum class BoxType { Primary = 0, Separator = 2, Custom = 4 };
enum class TitlePosition { NoTitle = 0, AboveTop = 1, AtTop = 2, BelowTop = 3 };

class Box : public View {
 public:
  explicit Box(const Rect& frame = Rect());
  explicit Box(const Coder& coder);

  BoxType boxType() const { return type_; }
  void setBoxType(BoxType t);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t);
  TitlePosition titlePosition() const { return titlePosition_; }
  void setTitlePosition(TitlePosition p);
  const Font& titleFont() const { return titleFont_; }
  void setTitleFont(const Font& f);
  const Color& fillColor() const { return fill_; }
  void setFillColor(const Color& c);
  const Color& borderColor() const { return border_; }
  void setBorderColor(const Color& c);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  double cornerRadius() const { return radius_; }
  void setCornerRadius(double r);
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool t);
  Size contentViewMargins() const { return margins_; }
  void setContentViewMargins(Size m);
  View* contentView() const { return content_; }

  void setFrame(const Rect& frame) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  Rect contentRect() const;
  BoxType type_ = BoxType::Primary;
  std::string title_;
  TitlePosition titlePosition_ = TitlePosition::AtTop;
  Font titleFont_ = Font::systemFontOfSize(11);
  Color fill_ = Color::clearColor();
  Color border_ = Color(0, 0, 0, 0.25);
  double borderWidth_ = 1;
  double radius_ = 0;
  bool transparent_ = false;
  Size margins_{5, 5};
  View* content_ = nullptr;
};

}  // namespace ui
