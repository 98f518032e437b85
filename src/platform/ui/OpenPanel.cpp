#include "OpenPanel.h"

#include <QFileDialog>

#include "Application.h"
#include "Internal.h"
#include "Window.h"

namespace ui {
namespace {

OpenPanel::Responder& responder() {
  static OpenPanel::Responder r;
  return r;
}

QFileDialog* makeDialog(const OpenPanel& p, QWidget* parent) {
  auto* d = new QFileDialog(parent, QString::fromStdString(p.title.empty() ? p.message : p.title),
                            QString::fromStdString(p.directoryURL));
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  if (!p.canCreateDirectories) d->setOption(QFileDialog::ReadOnly, true);
  if (p.canChooseDirectories && !p.canChooseFiles) {
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    d->setFileMode(p.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!p.allowedFileTypes.empty()) {
    QStringList patterns;
    for (const auto& t : p.allowedFileTypes) patterns << QStringLiteral("*.") + QString::fromStdString(t);
    d->setNameFilter(patterns.join(' '));
  }
  if (!p.prompt.empty()) d->setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt));
  return d;
}

std::vector<std::string> chosen(QFileDialog* d) {
  std::vector<std::string> out;
  for (const QString& f : d->selectedFiles()) out.push_back(f.toStdString());
  return out;
}

}  // namespace

void OpenPanel::setTestResponder(Responder r) { responder() = std::move(r); }

long OpenPanel::runModal() {
  urls_.clear();
  if (responder()) {
    auto answer = responder()(*this);
    if (!answer) return ModalResponse::Cancel;
    urls_ = *answer;
    return ModalResponse::OK;
  }
  std::unique_ptr<QFileDialog> d(makeDialog(*this, nullptr));
  if (d->exec() != QDialog::Accepted) return ModalResponse::Cancel;
  urls_ = chosen(d.get());
  return urls_.empty() ? ModalResponse::Cancel : ModalResponse::OK;
}

void OpenPanel::beginSheetModalForWindow(Window* window, std::function<void(long)> handler) {
  urls_.clear();
  if (responder()) {
    auto answer = responder()(*this);
    if (answer) urls_ = *answer;
    const long r = answer ? ModalResponse::OK : ModalResponse::Cancel;
    if (handler) detail::postToMainLoop([handler, r] { handler(r); });
    return;
  }
  QFileDialog* d = makeDialog(*this, window ? window->widget() : nullptr);
  d->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  d->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(d, &QFileDialog::finished, [this, d, handler](int result) {
    if (result == QDialog::Accepted) urls_ = chosen(d);
    if (handler) handler(result == QDialog::Accepted && !urls_.empty() ? ModalResponse::OK : ModalResponse::Cancel);
  });
  d->open();
}

}  // namespace ui
