#pragma once
// The open panel: choose files or folders. Tests set a responder that chooses instead of a person.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Window;

class OpenPanel {
 public:
  static std::unique_ptr<OpenPanel> openPanel() { return std::make_unique<OpenPanel>(); }

  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  bool canCreateDirectories = false;
  // Extensions without the dot ("png", "jpg"); empty: any file.
  std::vector<std::string> allowedFileTypes;
  std::string directoryURL;  // a folder path to start in
  std::string message;
  std::string prompt;
  std::string title;

  // Answers ModalResponse::OK with the chosen paths in URLs(), or Cancel.
  long runModal();
  void beginSheetModalForWindow(Window* window, std::function<void(long response)> handler);
  const std::vector<std::string>& URLs() const { return urls_; }
  std::string URL() const { return urls_.empty() ? std::string() : urls_.front(); }

  // Tests: the responder answers the paths chosen, or none for Cancel.
  using Responder = std::function<std::optional<std::vector<std::string>>(const OpenPanel&)>;
  static void setTestResponder(Responder responder);

 private:
  std::vector<std::string> urls_;
};

}  // namespace ui
