#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace bench {

// Reads the child's VmHWM every 20 ms until it has exited (a zombie lists no memory).
struct PeakSampler {
  explicit PeakSampler(pid_t pid) : pid(pid), thread([this] { run(); }) {}
  ~PeakSampler() { finish(); }
  void finish() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  void run() {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    while (!done) {
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) {
          const double mb = std::stod(line.substr(6)) / 1024.0;
          if (mb > peakMB) peakMB = mb;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const pid_t pid;
  std::atomic<bool> done{false};
  std::atomic<double> peakMB{0};
  std::thread thread;
};

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

Usage usageOf(Child& c, int status, const rusage& r) {
  Usage u;
  u.exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  u.cpuSeconds = seconds(r.ru_utime) + seconds(r.ru_stime);
  if (c.peak) {
    c.peak->finish();
    u.maxRssMB = c.peak->peakMB.load();
    c.peak.reset();
  }
  c.pid = -1;
  return u;
}

}  // namespace

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& stdoutPath,
            const std::string& stderrPath) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : env)
      if (x.substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) envStore.push_back(entry);
  }
  for (const auto& x : env) envStore.push_back(x);
  std::vector<char*> envp, args;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore = argv;
  for (auto& a : argStore) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Child c;
  const int rc = posix_spawnp(&c.pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) c.pid = -1;
  if (c.pid > 0) c.peak = std::make_shared<PeakSampler>(c.pid);
  return c;
}

Usage reap(Child& c) {
  if (c.pid <= 0) return {};
  int status = 0;
  rusage r{};
  // The last samples are taken while the child is a zombie: its figures stay readable until it is reaped.
  siginfo_t info{};
  while (waitid(P_PID, c.pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (c.peak) c.peak->finish();
  while (wait4(c.pid, &status, 0, &r) < 0 && errno == EINTR) {
  }
  return usageOf(c, status, r);
}

Usage stop(Child& c, double graceSeconds) {
  if (c.pid <= 0) return {};
  kill(c.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
  int status = 0;
  rusage r{};
  for (;;) {
    siginfo_t info{};
    info.si_pid = 0;
    if (waitid(P_PID, c.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == c.pid && c.peak) c.peak->finish();
    const pid_t got = wait4(c.pid, &status, WNOHANG, &r);
    if (got == c.pid) break;
    if (got < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(c.pid, SIGKILL);
      wait4(c.pid, &status, 0, &r);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return usageOf(c, status, r);
}

double selfCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return seconds(r.ru_utime) + seconds(r.ru_stime);
}

std::map<long, ThreadCpu> threadCpuSeconds() {
  std::map<long, ThreadCpu> out;
  const double tick = double(::sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string stat = readFile((e.path() / "stat").string());
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    // Fields 3..15 of stat(5): utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && rest >> field; i++) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    out[std::atol(e.path().filename().c_str())] = {stat.substr(open + 1, close - open - 1), double(utime + stime) / tick};
  }
  return out;
}

std::string threadCpuText(const std::map<long, ThreadCpu>& before, const std::map<long, ThreadCpu>& after) {
  std::map<std::string, double> byName;
  for (const auto& [tid, t] : after) {
    auto it = before.find(tid);
    byName[t.name] += t.seconds - (it == before.end() ? 0 : it->second.seconds);
  }
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [name, sec] : byName)
    if (sec > 0) rows.push_back({sec, name});
  std::sort(rows.rbegin(), rows.rend());
  std::string text;
  char part[96];
  for (const auto& [sec, name] : rows) {
    std::snprintf(part, sizeof part, "%s%s %.2f", text.empty() ? "" : ", ", name.c_str(), sec);
    text += part;
  }
  return text.empty() ? "none" : text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string selfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "bench_recorder";
  buf[n] = 0;
  return buf;
}

}  // namespace bench
