#include "FontPanel.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "NativeHostView.h"
#include "Window.h"

namespace ui {
namespace {

FontPanel* g_panel = nullptr;

}  // namespace

// ---------------------------------------------------------------- FontManager

FontManager& FontManager::sharedFontManager() {
  static FontManager m;
  return m;
}

void FontManager::setSelectedFont(const Font& font, bool) {
  selected_ = font;
  if (FontPanel::sharedFontPanelExists()) FontPanel::sharedFontPanel().setPanelFont(font);
}

Font FontManager::convertFont(const Font& font) const {
  switch (last_) {
    case Change::Family: return font.withFamily(selected_.familyName());
    case Change::Weight: return font.withWeight(selected_.weight());
    case Change::Size: return font.withSize(selected_.pointSize());
    case Change::None: break;
  }
  return font;
}

void FontManager::orderFrontFontPanel() {
  FontPanel& p = FontPanel::sharedFontPanel();
  p.setPanelFont(selected_);
  p.orderFront();
}

void FontManager::userChoseFamily(const std::string& family) {
  selected_ = selected_.withFamily(family);
  changed(Change::Family);
}

void FontManager::userChoseWeight(FontWeight weight) {
  selected_ = selected_.withWeight(weight);
  changed(Change::Weight);
}

void FontManager::userChoseSize(double size) {
  selected_ = selected_.withSize(size);
  changed(Change::Size);
}

void FontManager::changed(Change c) {
  last_ = c;
  if (action_) {
    auto a = action_;  // the action may set another
    a(*this);
  }
}

// ---------------------------------------------------------------- FontPanel

struct FontPanel::Impl {
  std::unique_ptr<Panel> panel;
  QListWidget* families = nullptr;
  QListWidget* typefaces = nullptr;
  QListWidget* sizes = nullptr;
  bool showing = false;  // filling the lists from a font: no user change
};

const std::vector<std::pair<std::string, FontWeight>>& FontPanel::typefaces() {
  static const std::vector<std::pair<std::string, FontWeight>> t{
      {"Thin", FontWeight::Thin},       {"Light", FontWeight::Light}, {"Regular", FontWeight::Regular},
      {"Medium", FontWeight::Medium},   {"Semibold", FontWeight::Semibold}, {"Bold", FontWeight::Bold},
      {"Heavy", FontWeight::Heavy}};
  return t;
}

const std::vector<double>& FontPanel::sizes() {
  static const std::vector<double> s{9, 10, 11, 12, 13, 14, 18, 20, 24, 36, 48, 64, 72, 96};
  return s;
}

FontPanel& FontPanel::sharedFontPanel() {
  if (!g_panel) g_panel = new FontPanel();
  return *g_panel;
}

bool FontPanel::sharedFontPanelExists() { return g_panel != nullptr; }

FontPanel::FontPanel() : d_(std::make_unique<Impl>()) {}
FontPanel::~FontPanel() = default;

void FontPanel::build() {
  if (d_->panel) return;
  const Rect frame(0, 0, 460, 280);
  d_->panel = std::make_unique<Panel>(frame, WindowStyleMask::Titled | WindowStyleMask::Closable |
                                                 WindowStyleMask::Resizable | WindowStyleMask::UtilityWindow);
  d_->panel->setTitle("Fonts");
  d_->panel->setFloatingPanel(true);
  d_->panel->setMinSize(Size{300, 180});

  auto* content = new QWidget();
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(10, 8, 10, 10);
  grid->setHorizontalSpacing(8);
  const char* heads[] = {"Family", "Typeface", "Size"};
  for (int i = 0; i < 3; ++i) grid->addWidget(new QLabel(QString::fromLatin1(heads[i])), 0, i);
  d_->families = new QListWidget();
  for (const QString& f : QFontDatabase::families()) d_->families->addItem(f);
  d_->typefaces = new QListWidget();
  for (const auto& [name, weight] : typefaces()) d_->typefaces->addItem(QString::fromStdString(name));
  d_->sizes = new QListWidget();
  for (double s : sizes()) d_->sizes->addItem(QString::number(s));
  grid->addWidget(d_->families, 1, 0);
  grid->addWidget(d_->typefaces, 1, 1);
  grid->addWidget(d_->sizes, 1, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);

  Impl* d = d_.get();
  QObject::connect(d->families, &QListWidget::currentTextChanged, [d](const QString& t) {
    if (!d->showing && !t.isEmpty()) FontManager::sharedFontManager().userChoseFamily(t.toStdString());
  });
  QObject::connect(d->typefaces, &QListWidget::currentRowChanged, [d](int row) {
    if (!d->showing && row >= 0 && row < static_cast<int>(typefaces().size()))
      FontManager::sharedFontManager().userChoseWeight(typefaces()[row].second);
  });
  QObject::connect(d->sizes, &QListWidget::currentRowChanged, [d](int row) {
    if (!d->showing && row >= 0 && row < static_cast<int>(sizes().size()))
      FontManager::sharedFontManager().userChoseSize(sizes()[row]);
  });

  auto host = std::make_unique<detail::NativeHostView>(frame);
  host->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
  host->setHostedWidget(content);
  d_->panel->setContentView(std::move(host));
  d_->panel->center();
  setPanelFont(FontManager::sharedFontManager().selectedFont());
}

Panel& FontPanel::window() {
  build();
  return *d_->panel;
}

int FontPanel::level() const { return d_->panel ? d_->panel->level() : WindowLevel::Floating; }
void FontPanel::setLevel(int level) { window().setLevel(level); }
void FontPanel::setDelegate(WindowDelegate* d) { window().setDelegate(d); }
void FontPanel::orderFront() { window().orderFront(); }
void FontPanel::close() {
  if (d_->panel) d_->panel->close();
}
bool FontPanel::isVisible() const { return d_->panel && d_->panel->isVisible(); }

void FontPanel::setPanelFont(const Font& font) {
  if (!d_->panel) return;
  d_->showing = true;
  const QString family = QString::fromStdString(font.familyName());
  const auto found = d_->families->findItems(family, Qt::MatchExactly);
  if (!found.isEmpty()) d_->families->setCurrentItem(found.front());
  const auto& t = typefaces();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].second == font.weight()) d_->typefaces->setCurrentRow(static_cast<int>(i));
  const auto& s = sizes();
  d_->sizes->setCurrentRow(-1);
  for (size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i] - font.pointSize()) < 1e-6) d_->sizes->setCurrentRow(static_cast<int>(i));
  d_->showing = false;
}

}  // namespace ui
