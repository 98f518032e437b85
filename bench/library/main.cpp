// The recordings window opened on a list of 5,000 entries (and 50,000 for the trend): the time from the opening
// (the list read from its file, the rows filled) to the first complete paint of the window, and the same with
// the list already in memory, and the time of one scroll step
// (a row's height) including its repaint. On the X display when there is one, offscreen otherwise. Runs in a
// temporary HOME: the user's own list is never read.
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "library/FileListWindowController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void writeList(size_t n) {
  foundation::PlistArray list;
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    FileListEntry e;
    e.name = "Screentake_" + std::to_string(20260000 + i) + (i % 5 == 4 ? ".png" : ".mp4");
    e.path = "/nowhere/" + e.name;
    e.duration = 30.0 + static_cast<double>(i % 600);
    e.size = 2.5e6 + static_cast<double>(i) * 1000;
    e.imageSize = 500000;
    e.isImage = i % 5 == 4;
    e.date = "2026/12/19 10:00:00";
    list.push_back(foundation::PlistValue(e.toDictionary()));
  }
  foundation::writePlistFile(AppDelegate::plistPath(), foundation::PlistValue(std::move(list)));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = fs::temp_directory_path() / ("bench-library-" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application app(argc, argv, "bench-library");
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("%10s %18s %18s %16s %16s %12s\n", "entries", "first paint ms", "(list in memory)",
              "scroll step ms", "worst step ms", "row views");
  for (size_t n : {size_t{5000}, size_t{50000}}) {
    writeList(n);
    double cold = 0, first = 1e18, step = 1e18, worst = 0;
    size_t views = 0;
    for (int round = 0; round < 3; ++round) {
      library::FileListWindowController controller;
      ui::Window* w = controller.window();
      QWidget* top = w->contentView()->widget()->window();
      const auto t0 = Clock::now();
      w->orderFront();
      controller.setUPData();
      top->repaint();
      QCoreApplication::processEvents();
      // The first round reads the file; later ones find the list in memory, as every opening after the first does.
      if (round == 0)
        cold = ms(t0, Clock::now());
      else
        first = std::min(first, ms(t0, Clock::now()));

      // Down through the list a row at a time, each step painted.
      ui::ClipView* clip = controller.tableView->itemScrollview->contentView();
      const int steps = 300;
      double y = clip->bounds().origin.y;
      const auto s0 = Clock::now();
      double roundWorst = 0;
      for (int i = 0; i < steps; ++i) {
        const auto a = Clock::now();
        y -= 44;
        clip->scrollToPoint({0, y});
        top->repaint();
        roundWorst = std::max(roundWorst, ms(a, Clock::now()));
      }
      step = std::min(step, ms(s0, Clock::now()) / steps);
      worst = round == 0 ? roundWorst : std::min(worst, roundWorst);
      views = controller.tableView->table()->rowViewCount();
      w->orderOut();
    }
    std::printf("%10zu %18.1f %18.1f %16.2f %16.2f %12zu\n", n, cold, first, step, worst, views);
  }
  fs::remove_all(home);
  return 0;
}
