#include "state/QVAlertBlocks.h"

#include "platform/foundation/Bundle.h"
#include "state/AppDelegate.h"

namespace {

// The hot keys rest while a modal alert waits for its answer, as they do while a dialog is open; the gate is
// given back as it was.
long runWithHotKeysOff(ui::Alert& alert) {
  AppDelegate* shared = AppDelegate::sharedInstance();
  const bool before = shared->isCanKeyEvent.exchange(false);
  const long response = alert.runModal();
  if (before) shared->isCanKeyEvent = true;
  return response;
}

}  // namespace

std::unique_ptr<QVAlertBlocks> QVAlertBlocks::showModleMessage(const std::string& message, const std::string& title) {
  auto alert = std::make_unique<QVAlertBlocks>();
  alert->messageText = message;
  alert->alertStyle = ui::AlertStyle::Warning;
  alert->windowTitle = title;
  // Through the main bundle, so that the button follows a language switch of this run at once.
  alert->addButtonWithTitle(foundation::Bundle::main().localizedStringForKey("OK", ""));
  runWithHotKeysOff(*alert);
  return alert;
}

std::unique_ptr<QVAlertBlocks> QVAlertBlocks::showModalMessage(const std::string& message,
                                                               const std::string& informativeText,
                                                               ui::AlertStyle style,
                                                               const std::vector<std::string>& buttonTitles,
                                                               std::function<void(long)> completionHandler) {
  auto alert = std::make_unique<QVAlertBlocks>();
  alert->messageText = message;
  alert->informativeText = informativeText;
  alert->alertStyle = style;
  for (const auto& t : buttonTitles) alert->addButtonWithTitle(t);
  alert->handler = std::move(completionHandler);
  const long response = runWithHotKeysOff(*alert);
  if (alert->handler) alert->handler(response);
  return alert;
}

QVAlertBlocks* QVAlertBlocks::showSheetModalForWindow(ui::Window* window, const std::string& message,
                                                      const std::string& informativeText, ui::AlertStyle style,
                                                      const std::vector<std::string>& buttonTitles,
                                                      std::function<void(long)> completionHandler) {
  // The alert lives until its sheet ends.
  auto* alert = new QVAlertBlocks;
  alert->messageText = message;
  alert->informativeText = informativeText;
  alert->alertStyle = style;
  for (const auto& t : buttonTitles) alert->addButtonWithTitle(t);
  alert->handler = std::move(completionHandler);
  alert->beginSheetModalForWindow(window, [alert](long response) {
    alert->alertDidEnd(response);
    delete alert;
  });
  return alert;
}

void QVAlertBlocks::alertDidEnd(long returnCode) {
  if (handler) handler(returnCode);
}
