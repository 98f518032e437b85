#pragma once
// Child processes of the benchmark: started from an argument list (no shell), stopped by their pid, their
// CPU time and peak memory taken when they are reaped.
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct Child {
  pid_t pid = -1;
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
std::string readFile(const std::string& path);
// The path of this program, for starting its other modes.
std::string selfPath();

}  // namespace bench
