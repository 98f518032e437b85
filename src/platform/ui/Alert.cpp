#include "Alert.h"

#include <QMessageBox>
#include <QPushButton>

#include "Application.h"
#include "Internal.h"
#include "Window.h"

namespace ui {
namespace {

Alert::Responder& responder() {
  static Alert::Responder r;
  return r;
}

QMessageBox* makeBox(const Alert& a, QWidget* parent, std::vector<QAbstractButton*>* buttons) {
  auto* box = new QMessageBox(parent);
  box->setText(QString::fromStdString(a.messageText));
  box->setInformativeText(QString::fromStdString(a.informativeText));
  box->setWindowTitle(QString::fromStdString(a.windowTitle));
  box->setIcon(a.alertStyle == AlertStyle::Critical        ? QMessageBox::Critical
               : a.alertStyle == AlertStyle::Informational ? QMessageBox::Information
                                                           : QMessageBox::Warning);
  std::vector<std::string> titles = a.buttonTitles();
  if (titles.empty()) titles.push_back("OK");
  for (size_t i = 0; i < titles.size(); ++i) {
    QPushButton* b = box->addButton(QString::fromStdString(titles[i]), QMessageBox::AcceptRole);
    buttons->push_back(b);
    if (i == 0) box->setDefaultButton(b);
  }
  return box;
}

long answerOf(QMessageBox* box, const std::vector<QAbstractButton*>& buttons) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box->clickedButton() == buttons[i]) return ModalResponse::AlertFirstButtonReturn + static_cast<long>(i);
  return ModalResponse::AlertFirstButtonReturn;
}

}  // namespace

void Alert::setTestResponder(Responder r) { responder() = std::move(r); }

long Alert::runModal() {
  if (responder()) return responder()(*this);
  std::vector<QAbstractButton*> buttons;
  std::unique_ptr<QMessageBox> box(makeBox(*this, nullptr, &buttons));
  box->exec();
  return answerOf(box.get(), buttons);
}

void Alert::beginSheetModalForWindow(Window* window, std::function<void(long)> handler) {
  if (responder()) {
    const long answer = responder()(*this);
    if (handler) detail::postToMainLoop([handler, answer] { handler(answer); });
    return;
  }
  auto buttons = std::make_shared<std::vector<QAbstractButton*>>();
  QMessageBox* box = makeBox(*this, window ? window->widget() : nullptr, buttons.get());
  box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, [box, buttons, handler](int) {
    if (handler) handler(answerOf(box, *buttons));
  });
  box->open();
}

}  // namespace ui
