#include "state/QVAlertBlocks.h"

#include "platform/foundation/Bundle.h"

std::unique_ptr<QVAlertBlocks> QVAlertBlocks::showModleMessage(const std::string& message, const std::string& title) {
  auto alert = std::make_unique<QVAlertBlocks>();
  alert->messageText = message;
  alert->alertStyle = ui::AlertStyle::Warning;
  alert->windowTitle = title;
  // Through the main bundle, so that the button follows a language switch of this run at once.
  alert->addButtonWithTitle(foundation::Bundle::main().localizedStringForKey("OK", ""));
  alert->runModal();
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
  const long response = alert->runModal();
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
