#pragma once
// Modal alerts: a message, an informative text and buttons (one "OK" unless others are added). Tests set a
// responder that answers an alert instead of a person, and read what it showed.
#include <functional>
#include <string>
#include <vector>

#include "Image.h"

namespace ui {

class Window;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

class Alert {
 public:
  Alert() = default;
  virtual ~Alert() = default;

  std::string messageText;
  std::string informativeText;
  AlertStyle alertStyle = AlertStyle::Warning;
  // Shown as the alert window's title where there is one.
  std::string windowTitle;
  Image icon;

  void addButtonWithTitle(const std::string& title) { buttons_.push_back(title); }
  const std::vector<std::string>& buttonTitles() const { return buttons_; }

  // Shows the alert and waits for a button; answers 1000 + the button's index (the first one: 1000).
  long runModal();
  // Shows the alert over a window and returns at once; the handler gets the answer.
  void beginSheetModalForWindow(Window* window, std::function<void(long response)> handler);

  // Tests: the responder answers every alert instead of it being shown.
  using Responder = std::function<long(const Alert&)>;
  static void setTestResponder(Responder responder);

 private:
  std::vector<std::string> buttons_;
};

}  // namespace ui
