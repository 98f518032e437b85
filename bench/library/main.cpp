// The recordings window opened on lists of 5,000, 50,000 and 200,000 entries. The first opening reads the
// list file (off the main thread when it is long): the time the opening holds the main thread, the longest
// the main thread is held until the rows are in (the event loop runs meanwhile), and the time until the rows
// are in and painted. Then the first complete paint with the list already in memory (every later opening),
// and the time of one scroll step (a row's height) including its repaint. On the X display when there is
// one, offscreen otherwise. Each size runs in a process of its own, in a temporary HOME: the user's own list
// is never read.
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library/FileListWindowController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"

extern char** environ;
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


// One size in a process of its own, so that no list of an earlier size is kept or freed meanwhile.
void runSize(size_t n) {
  writeList(n);
  double opening = 0, hold = 0, rowsIn = 0, first = 1e18, step = 1e18, worst = 0;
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
    if (round == 0) {
      // The first round reads the file; the event loop runs until its rows are in, each turn timed.
      auto last = Clock::now();
      opening = ms(t0, last);
      hold = opening;
      while (controller.tableContents.size() < n) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto now = Clock::now();
        hold = std::max(hold, ms(last, now));
        last = now;
        if (controller.tableContents.size() < n) usleep(1000);
      }
      top->repaint();
      rowsIn = ms(t0, Clock::now());
    } else {
      // Later rounds find the list in memory, as every opening after the first does.
      first = std::min(first, ms(t0, Clock::now()));
    }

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
  std::printf("%10zu %14.1f %14.1f %14.1f %18.1f %16.2f %16.2f %12zu %10s\n", n, opening, hold, rowsIn, first, step,
              worst, views, qPrintable(QGuiApplication::platformName()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--entries") {
    const fs::path home = fs::temp_directory_path() / ("bench-library-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::Application app(argc, argv, "bench-library");
    runSize(static_cast<size_t>(std::strtoul(argv[2], nullptr, 10)));
    fs::remove_all(home);
    return 0;
  }
  std::printf("%10s %14s %14s %14s %18s %16s %16s %12s %10s\n", "entries", "opening ms", "longest hold",
              "rows in ms", "(list in memory)", "scroll step ms", "worst step ms", "row views", "platform");
  std::fflush(stdout);
  for (const char* n : {"5000", "50000", "200000"}) {
    const char* args[] = {argv[0], "--entries", n, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(args), environ) != 0) return 1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
