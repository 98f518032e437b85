#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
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

int runProgram(const std::vector<std::string>& argv, std::string* errors, double seconds) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (rc != 0) {
    ::close(pipe[0]);
    if (errors) *errors = argv[0] + ": cannot start";
    return -1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  bool ended = false;
  while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::string text;
  char buf[4096];
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(pipe[0]);
  if (!ended) text += argv[0] + " did not finish";
  if (errors) *errors = text;
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testenv
