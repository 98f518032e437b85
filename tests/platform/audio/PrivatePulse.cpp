#include "PrivatePulse.h"

#include "PulseProbe.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testaudio {
namespace {

std::vector<char*> cStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == key;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool waitExit(pid_t pid, double seconds, int* status) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

PrivatePulse::PrivatePulse() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "screentake-pulse.XXXXXX").string();
  if (::mkdtemp(tmpl.data())) dir_ = tmpl;
  for (const char* sub : {"runtime", "state", "home"}) std::filesystem::create_directories(dir_ + "/" + sub);
}

PrivatePulse::~PrivatePulse() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool PrivatePulse::start(const std::vector<std::string>& modules) {
  stop();
  std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                   "--use-pid-file=no", "--system=false", "--log-target=stderr",
                                   "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/native"};
  for (const std::string& m : modules) {
    argv.push_back("-L");
    argv.push_back(m);
  }
  std::vector<std::string> env = environmentWith({"HOME=" + dir_ + "/home", "PULSE_RUNTIME_PATH=" + dir_ + "/runtime",
                                                  "PULSE_STATE_PATH=" + dir_ + "/state",
                                                  "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "DISPLAY="});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = dir_ + "/pulse.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> a = cStrings(argv), e = cStrings(env);
  int rc = posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(dir_ + "/native") && PulseProbe(server()).connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PrivatePulse::stop() {
  if (pid_ <= 0) return;
  resume();
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!waitExit(pid_, 5, &status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void PrivatePulse::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  paused_ = false;
}

void PrivatePulse::pause() {
  if (pid_ > 0 && !paused_) ::kill(pid_, SIGSTOP);
  paused_ = true;
}

void PrivatePulse::resume() {
  if (pid_ > 0 && paused_) ::kill(pid_, SIGCONT);
  paused_ = false;
}

int runProgram(const std::vector<std::string>& argvIn, const std::vector<std::string>& extraEnv,
               double timeoutSeconds, std::string* output) {
  std::vector<std::string> argv = argvIn;
  std::vector<std::string> env = environmentWith(extraEnv);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> a = cStrings(argv), e = cStrings(env);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (output) *output = text;
  int status = 0;
  double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
  if (!waitExit(pid, std::max(left, 0.1), &status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testaudio
