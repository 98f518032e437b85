#pragma once
// Modal alerts with one "OK" button (in the language in force) and a handler for the general forms.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"

class QVAlertBlocks : public ui::Alert {
 public:
  std::function<void(long response)> handler;

  // The alert the system shows: the message and one "OK" button. The title, when given, is the alert
  // window's title.
  static std::unique_ptr<QVAlertBlocks> showModleMessage(const std::string& message, const std::string& title = "");
  static std::unique_ptr<QVAlertBlocks> showModalMessage(const std::string& message, const std::string& informativeText,
                                                         ui::AlertStyle style, const std::vector<std::string>& buttonTitles,
                                                         std::function<void(long)> completionHandler);
  static QVAlertBlocks* showSheetModalForWindow(ui::Window* window, const std::string& message,
                                                const std::string& informativeText, ui::AlertStyle style,
                                                const std::vector<std::string>& buttonTitles,
                                                std::function<void(long)> completionHandler);
  void alertDidEnd(long returnCode);
};
