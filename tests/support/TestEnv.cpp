#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

namespace testenv {
namespace {

std::string& homeStore() {
  static std::string h;
  return h;
}

bool socketAccepts(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) { ::close(fd); return false; }
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

const std::string& home() { return homeStore(); }

namespace {

std::string compositorPidFile() {
  const char* dir = std::getenv("SCREENTAKE_TEST_ENV");
  return dir && *dir ? std::string(dir) + "/xcompmgr.pid" : std::string();
}

}  // namespace

WithoutCompositor::WithoutCompositor() {
  const std::string file = compositorPidFile();
  if (file.empty()) return;
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return;
  long pid = 0;
  const bool read = std::fscanf(f, "%ld", &pid) == 1;
  std::fclose(f);
  if (!read || pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGTERM) != 0) return;
  // Gone from the process table (it is not our child: nothing to reap), its selection released by the server.
  for (int i = 0; i < 250 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i) ::usleep(20000);
  ::usleep(200000);
  stopped_ = true;
}

WithoutCompositor::~WithoutCompositor() {
  if (!stopped_) return;
  char arg0[] = "xcompmgr";
  char* argv[] = {arg0, nullptr};
  pid_t pid = 0;
  // Not on this test's output: ctest waits for every holder of it to close it, and the compositor outlives us.
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&io, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  const int spawned = ::posix_spawnp(&pid, "xcompmgr", &io, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&io);
  if (spawned != 0) return;
  if (std::FILE* f = std::fopen(compositorPidFile().c_str(), "w")) {
    std::fprintf(f, "%ld\n", static_cast<long>(pid));
    std::fclose(f);
  }
  ::usleep(500000);
}

void setHome(const std::string& h) { homeStore() = h; }

bool haveX11() {
  const char* d = std::getenv("DISPLAY");
  if (!d || d[0] != ':') return false;
  std::string num(d + 1);
  num = num.substr(0, num.find('.'));
  return socketAccepts("/tmp/.X11-unix/X" + num);
}

bool havePulse() {
  const char* s = std::getenv("PULSE_SERVER");
  if (!s) return false;
  std::string v(s);
  if (v.rfind("unix:", 0) == 0) v = v.substr(5);
  return socketAccepts(v);
}

void requireX11() {
  if (!haveX11())
    FAIL() << "this test needs the test environment's X display: run it under scripts/test-env.sh (make test)";
}

void requirePulse() {
  if (!havePulse())
    FAIL() << "this test needs the test environment's PulseAudio: run it under scripts/test-env.sh (make test)";
}

void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "screentake-test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

void runMainLoop(double seconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < static_cast<qint64>(seconds * 1000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
  }
}

RootPixel rootPixel(int qtX, int qtY) {
  const QScreen* s = QGuiApplication::screenAt(QPoint(qtX, qtY));
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return {qtX, qtY};
  const QPoint o = s->geometry().topLeft();
  const double k = s->devicePixelRatio();
  return {o.x() + static_cast<int>(std::lround((qtX - o.x()) * k)), o.y() + static_cast<int>(std::lround((qtY - o.y()) * k))};
}

double screenScale() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> words{"xdotool"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string what;
  for (const std::string& a : args) what += " " + a;
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "xdotool could not be started";
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  ADD_FAILURE() << "xdotool" << what << " failed";
  return false;
}

namespace {

int xrandr(const std::vector<std::string>& args) {
  std::vector<std::string> words{"xrandr"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xrandr", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool qtListsScreens(size_t count) {
  QElapsedTimer timer;
  timer.start();
  while (static_cast<size_t>(QGuiApplication::screens().size()) != count) {
    if (timer.elapsed() > 5000) return false;
    runMainLoop(0.05);
  }
  return true;
}

}  // namespace

TwoScreens::TwoScreens() {
  ok_ = xrandr({"--setmonitor", "st-left", "960/254x1080/286+0+0", "screen"}) == 0 &&
        xrandr({"--setmonitor", "st-right", "960/254x1080/286+960+0", "none"}) == 0 && qtListsScreens(2);
}

TwoScreens::~TwoScreens() {
  xrandr({"--delmonitor", "st-left"});
  xrandr({"--delmonitor", "st-right"});
  qtListsScreens(1);
}

bool movePointer(int x, int y) {
  return xdotool({"mousemove", std::to_string(x > 0 ? x - 1 : x + 1), std::to_string(y), "mousemove", "--sync",
                  std::to_string(x), std::to_string(y)});
}

}  // namespace testenv
