#pragma once
// Opening files and addresses with the desktop's default programs, and showing files in the file manager.
#include <functional>
#include <string>
#include <vector>

namespace ui {

class Workspace {
 public:
  static Workspace& sharedWorkspace();

  // An address (https:, mailto:, file:) with its default program; false when none took it.
  bool openURL(const std::string& url);
  // A file with the default program for its type. `application` is the design's program name: the desktop's
  // default is used for every file, whatever it names.
  bool openFile(const std::string& path, const std::string& application = "");
  // Shows the files selected in the file manager (org.freedesktop.FileManager1.ShowItems); without one,
  // opens the folder of the first file.
  bool activateFileViewerSelectingURLs(const std::vector<std::string>& paths);
  bool selectFile(const std::string& path, const std::string& rootedAtPath = "");

  // Tests: the handler gets each request ("openURL", "openFile", "reveal" with its arguments) instead of the
  // desktop, and answers its result.
  using Handler = std::function<bool(const std::string& verb, const std::vector<std::string>& args)>;
  static void setTestHandler(Handler handler);

 private:
  Workspace() = default;
};

}  // namespace ui
