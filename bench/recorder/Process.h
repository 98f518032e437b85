#pragma once
// Child processes of the benchmark: started from an argument list (no shell), stopped by their pid, their
// CPU time taken when they are reaped. Peak memory is the child's own VmHWM, read from /proc while it runs:
// wait4's ru_maxrss of a child started by posix_spawn carries the parent's high-water mark across the exec.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct PeakSampler;

struct Child {
  pid_t pid = -1;
  std::shared_ptr<PeakSampler> peak;
  explicit operator bool() const { return pid > 0; }
};

struct Usage {
  bool exitedOk = false;
  double cpuSeconds = 0;
  double maxRssMB = 0;
};

// Starts argv[0] (looked up on PATH) with extra environment settings ("NAME=value"); stdout and stderr go
// to the files given (empty: inherited).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& stdoutPath = {}, const std::string& stderrPath = {});
// Waits for the child and answers its resource use.
Usage reap(Child& c);
// SIGTERM (SIGKILL after a grace period), then reaps.
Usage stop(Child& c, double graceSeconds = 3);

double selfCpuSeconds();
// CPU seconds of each live thread of this process, by thread id, with its name.
struct ThreadCpu {
  std::string name;
  double seconds = 0;
};
std::map<long, ThreadCpu> threadCpuSeconds();
// What each thread name took between two readings, largest first: "name 0.123, ...".
std::string threadCpuText(const std::map<long, ThreadCpu>& before, const std::map<long, ThreadCpu>& after);
std::string readFile(const std::string& path);
// The path of this program, for starting its other modes.
std::string selfPath();

}  // namespace bench
