#include "library/VideoCell.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/Font.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

namespace {

constexpr double kLabelHeight = 18;

std::unique_ptr<ui::TextField> rowLabel(double x, double width, double rowHeight) {
  auto label = ui::TextField::labelWithString("");
  label->setFrame(ui::Rect(x, (rowHeight - kLabelHeight) / 2, width, kLabelHeight));
  label->setEditable(false);
  label->setSelectable(false);  // clicks go on to the row
  label->setBordered(false);
  label->setDrawsBackground(false);
  label->setAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::fontWithName(".AppleSystemUIFont", 13));
  return label;
}

const foundation::PlistValue& value(const foundation::PlistDict& d, const char* key) {
  static const foundation::PlistValue none;
  auto it = d.find(key);
  return it == d.end() ? none : it->second;
}

}  // namespace

VideoCell::VideoCell(const ui::Rect& frame) : ui::View(frame) {
  const double h = frame.height();
  nameLabel = addSubview(rowLabel(0, 218, h));
  durationLabel = addSubview(rowLabel(230, 116, h));
  sizeLabel = addSubview(rowLabel(350, 90, h));
  dateLabel = addSubview(rowLabel(476, 148, h));
  durationLabel->setStringValue(LanguageManager::localizedStringForKey("SourceLabelTitle"));
  applyTextColour();
  enabele = true;
}

std::string VideoCell::durationText(double seconds) {
  const unsigned long s = seconds > 0 ? static_cast<unsigned long>(std::trunc(seconds)) : 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lu:%02lu:%02lu", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

std::string VideoCell::sizeText(double bytes) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f M", static_cast<double>(static_cast<int64_t>(bytes)) / 1000000.0);
  return buf;
}

void VideoCell::setFileData(const foundation::PlistDict& entry) {
  fileData_ = entry;
  nameLabel->setStringValue(value(entry, "name").toString());
  durationLabel->setStringValue(durationText(value(entry, "duration").toDouble()));
  sizeLabel->setStringValue(missing_ ? LanguageManager::localizedStringForKey("FileMissing")
                                     : sizeText(value(entry, "size").toDouble()));
  dateLabel->setStringValue(value(entry, "date").toString());
  durationLabel->setHidden(value(entry, "isImage").toBool());
  setNeedsDisplay();
  setNeedsLayout();
}

void VideoCell::setMissing(bool missing) {
  if (missing_ == missing) return;
  missing_ = missing;
  applyTextColour();
  sizeLabel->setStringValue(missing_ ? LanguageManager::localizedStringForKey("FileMissing")
                                     : sizeText(value(fileData_, "size").toDouble()));
}

void VideoCell::applyTextColour() {
  const ui::Color c = ui::Color::rgb255(215, 214, 217, missing_ ? 0.3 : 0.7);
  for (ui::TextField* l : {nameLabel, durationLabel, sizeLabel, dateLabel}) l->setTextColor(c);
}

void VideoCell::setSelected(bool selected) {
  selected_ = selected;
  if (SelectedBlock) SelectedBlock(*this, selected);
  setNeedsDisplay();
  setNeedsLayout();
}

void VideoCell::showSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setNeedsDisplay();
}

void VideoCell::mouseDown(const ui::Event& e) {
  const double now = AppDelegate::getNowTimeTimestamp();
  if (now - clickTime_ < 0.2) {
    if (MouseDoubleClickDownBlock) MouseDoubleClickDownBlock(*this);
    clickTime_ = AppDelegate::getNowTimeTimestamp();
    setNeedsDisplay();
    return;
  }
  clickTime_ = now;
  if (!enabele || selected_) return;
  if (MouseDownBlock) MouseDownBlock(*this);
  setNeedsDisplay();
}

void VideoCell::mouseUp(const ui::Event&) { setNeedsDisplay(); }

void VideoCell::drawRect(const ui::Rect&, ui::GraphicsContext& ctx) {
  const ui::OptionalColor& fill = selected_ ? sBackGroundColor : nBackGroundColor;
  const ui::Image& image = selected_ ? sBackGroundImage : nBackGroundImage;
  if (fill) ctx.fillRect(bounds(), *fill);
  if (image) ctx.drawImage(image, bounds());
}
