// A recording process for the crash and disk-full tests: records one file and reports on stdout.
//   encoder_record_child PATH SECONDS [--realtime] [--noise] [--fsize-limit BYTES] [--limit-seconds N]
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Recording.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  recording::Spec spec;
  spec.path = argv[1];
  spec.seconds = std::atof(argv[2]);
  const std::string ext = spec.path.substr(spec.path.find_last_of('.'));
  spec.video = ext != ".mp3" && ext != ".wav" && ext != ".m4a";
  for (int i = 3; i < argc; i++) {
    if (!std::strcmp(argv[i], "--realtime")) spec.speed = 1;
    if (!std::strcmp(argv[i], "--noise")) spec.noise = true;
    if (!std::strcmp(argv[i], "--limit-seconds") && i + 1 < argc) spec.limitSeconds = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--fsize-limit") && i + 1 < argc) {
      // Writes past the limit fail with EFBIG, as writes to a full disk fail with ENOSPC.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{};
      lim.rlim_cur = lim.rlim_max = std::strtoull(argv[++i], nullptr, 10);
      setrlimit(RLIMIT_FSIZE, &lim);
    }
  }
  int frames = 0;
  recording::Result r = recording::record(spec, [&](MediaEncoder*, int frame) {
    frames = frame + 1;
    std::printf("frame %d\n", frame);
    std::fflush(stdout);
  });
  std::printf("encode %d firstFailed %d after %d succeeded %d frames %d done %d close %d size %lld\n", r.encode,
              r.firstFailedFrame, r.pushesAfterFailure, r.successesAfterFailure, frames, r.done ? 1 : 0, r.close,
              static_cast<long long>(r.fileSize));
  return 0;
}
