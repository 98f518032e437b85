#pragma once
// A PulseAudio daemon of the test's own, in a temporary folder, for the cases that stop, pause or replace
// the server (the test environment's server must stay up for the other tests).
#include <string>
#include <sys/types.h>
#include <vector>

namespace testaudio {

class PrivatePulse {
 public:
  PrivatePulse();
  ~PrivatePulse();
  // Starts the daemon with the given modules (each one "-L" argument) on the same socket as before; true
  // once it answers.
  bool start(const std::vector<std::string>& modules = {});
  void stop();
  void kill();    // SIGKILL: the server dies at once, as in a crash
  void pause();   // SIGSTOP: the server keeps its socket but answers nothing
  void resume();
  std::string server() const { return "unix:" + dir_ + "/native"; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  bool paused_ = false;
};

// Runs a program with an argument vector and extra environment entries ("NAME=value"); its exit status, or
// -1 when it could not run or did not end within the time-out (it is killed then).
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, double timeoutSeconds,
               std::string* output = nullptr);

}  // namespace testaudio
