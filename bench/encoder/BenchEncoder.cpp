// libMediaEncoder against the ffmpeg command line: 1920x1080 BGRA frames and stereo 32-bit sound, paced
// in real time, the same frames and sound to both, the same codec, preset and bit rates. Prints figures.
//   bench_encoder [seconds]        (default 20)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "encoder/MediaEncoder.h"

extern char** environ;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 44100;
constexpr double kVideoKbps = 8000;
constexpr const char* kPreset = "veryfast";  // the library's preset
using Clock = std::chrono::steady_clock;

double cpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// A desktop-like picture: a fixed gradient, a scrolling band of "text" and a moving window.
class FrameSource {
 public:
  FrameSource() : base_(size_t(kWidth) * kHeight), frame_(base_.size()) {
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++)
        base_[size_t(y) * kWidth + x] = 0xff000000u | uint32_t((x / 8) & 255) << 16 | uint32_t((y / 5) & 255) << 8 | 0x60;
  }
  const uint8_t* frame(int n) {
    std::memcpy(frame_.data(), base_.data(), base_.size() * 4);
    for (int y = 200; y < 400; y++)
      for (int x = 0; x < kWidth; x++)
        if (((x + n * 6) / 7 + y / 9) % 5 == 0) frame_[size_t(y) * kWidth + x] = 0xff101010u;
    const int wx = (n * 9) % (kWidth - 400), wy = 500 + (n * 3) % 400;
    for (int y = wy; y < wy + 160; y++)
      for (int x = wx; x < wx + 400; x++) frame_[size_t(y) * kWidth + x] = 0xffe0e0f0u ^ uint32_t((x ^ y) & 15);
    return reinterpret_cast<const uint8_t*>(frame_.data());
  }

 private:
  std::vector<uint32_t> base_, frame_;
};

void tone(std::vector<int32_t>& out, int64_t first, int samples) {
  out.resize(size_t(samples) * 2);
  for (int i = 0; i < samples; i++) {
    const auto v = static_cast<int32_t>(std::sin(2 * M_PI * 440 * double(first + i) / kRate) * 5e8);
    out[2 * i] = v;
    out[2 * i + 1] = -v;
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

struct LibraryRun {
  int frames = 0, drops = 0, failures = 0;
  double wall = 0, cpu = 0;
  std::vector<double> pushMs, pushCpuMs, audioPushMs;
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum class Pace { RealTime, Retry };

// RealTime: frames are pushed at the frame rate. Retry: as fast as the library takes them, a dropped frame
// pushed again after 1 ms (the sustained rate).
LibraryRun runLibrary(const std::string& path, double fps, double seconds, Pace pace, FrameSource& src) {
  LibraryRun r;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = Clock::now();
  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetAudioSrcContext(h, 2, kRate, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  apiEncoderSetAudioBitrate(h, 12800);
  apiEncoderSetAudioEncodeContext(h, 2, kRate);
  apiEncoderSetImageSize(h, kWidth, kHeight);
  apiEncoderSetImageFormat(h, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
  apiEncoderSetOutputSize(h, kWidth, kHeight);
  apiEncoderSetFps(h, fps);
  apiEncoderSetVideoBitrate(h, kVideoKbps);
  apiEncoderSetLimitTime(h, 0);
  apiEncoderSetLimitSize(h, 0);
  if (apiEncoderEncode(h) < 0) {
    std::fprintf(stderr, "bench_encoder: the library would not start\n");
    std::exit(1);
  }
  std::vector<int32_t> sound;
  int64_t samples = 0;
  const int frames = static_cast<int>(std::lround(seconds * fps));
  for (int i = 0; i < frames; i++) {
    if (pace == Pace::RealTime)
      std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
    VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, kWidth, kHeight, kWidth * 4, const_cast<uint8_t*>(src.frame(i)),
                   kWidth * kHeight * 4, 0};
    int rc;
    for (;;) {
      const auto s = Clock::now();
      const double c = threadCpuMs();
      rc = apiEncoderPushVideo(h, &p, static_cast<int64_t>(i * 1000 / fps));
      r.pushMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      r.pushCpuMs.push_back(threadCpuMs() - c);
      if (rc != 1 || pace != Pace::Retry) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (rc == 1) r.drops++;
    if (rc < 0) r.failures++;
    const int64_t due = std::llround((i + 1) * kRate / fps);
    tone(sound, samples, static_cast<int>(due - samples));
    samples = due;
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(sound.data()), int32_t(sound.size() * 4), 0};
    const auto s = Clock::now();
    if (apiEncoderPushAudio(h, &a) < 0) r.failures++;
    r.audioPushMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
  }
  apiEncodePushVideoTrailer(h);
  apiEncodePushAudioTrailer(h);
  while (apiEncodeIsDone(h) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  apiEncoderClose(h);
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  getrusage(RUSAGE_SELF, &after);
  r.cpu = cpuSeconds(after) - cpuSeconds(before);
  r.frames = frames;
  return r;
}

bool writeAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

struct CliRun {
  bool ok = false;
  double wall = 0, cpu = 0;
  long maxRssKb = 0;
};

// The same frames and sound through ffmpeg: pictures on its stdin, sound on fd 3.
CliRun runCli(const std::string& path, double fps, double seconds, FrameSource& src) {
  CliRun r;
  int videoPipe[2], audioPipe[2];
  if (::pipe(videoPipe) || ::pipe(audioPipe)) return r;
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::string rate = std::to_string(fps);
  const std::string gop = std::to_string(static_cast<int>(std::lround(2 * fps)));
  const std::string vbit = std::to_string(static_cast<int>(kVideoKbps)) + "k";
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", rate, "-i", "pipe:0",
                                   "-f", "s32le", "-ar", std::to_string(kRate), "-ac", "2", "-i", "pipe:3",
                                   "-c:v", "libx264", "-preset", kPreset, "-b:v", vbit, "-g", gop,
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, videoPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, audioPipe[0], 3);
  for (int fd : {videoPipe[0], videoPipe[1], audioPipe[0], audioPipe[1]})
    if (fd != 0 && fd != 3) posix_spawn_file_actions_addclose(&fa, fd);
  pid_t pid = -1;
  const auto t0 = Clock::now();
  int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(videoPipe[0]);
  ::close(audioPipe[0]);
  if (rc != 0) {
    ::close(videoPipe[1]);
    ::close(audioPipe[1]);
    std::fprintf(stderr, "bench_encoder: cannot run ffmpeg\n");
    return r;
  }
  const int frames = static_cast<int>(std::lround(seconds * fps));
  std::thread audio([&] {
    std::vector<int32_t> sound;
    int64_t samples = 0;
    for (int i = 0; i < frames; i++) {
      std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
      const int64_t due = std::llround((i + 1) * kRate / fps);
      tone(sound, samples, static_cast<int>(due - samples));
      samples = due;
      if (!writeAll(audioPipe[1], sound.data(), sound.size() * 4)) break;
    }
    ::close(audioPipe[1]);
  });
  for (int i = 0; i < frames; i++) {
    std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
    if (!writeAll(videoPipe[1], src.frame(i), size_t(kWidth) * kHeight * 4)) break;
  }
  ::close(videoPipe[1]);
  audio.join();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = cpuSeconds(usage);
  r.maxRssKb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

long selfMaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/bench_encoder.XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  FrameSource src;
  const long baseRss = selfMaxRssKb();

  std::printf("1920x1080 BGRA at 30 fps + stereo 44.1 kHz, %.0f s, H.264 %s %.0f kbit/s + AAC 128 kbit/s\n", seconds,
              kPreset, kVideoKbps);
  const LibraryRun lib = runLibrary((dir / "lib30.mp4").string(), 30, seconds, Pace::RealTime, src);
  const long libRss = selfMaxRssKb();
  const double libCpu = lib.cpu / seconds;
  std::printf("library:  CPU %.3f s per recorded second; frame push p50 %.2f ms, p99 %.2f ms (target < 4; on the CPU "
              "p99 %.2f ms), sound push p99 %.2f ms; peak memory %.0f MB (+%.0f MB over the frame source); dropped "
              "%d, failed %d\n",
              libCpu, percentile(lib.pushMs, 0.5), percentile(lib.pushMs, 0.99), percentile(lib.pushCpuMs, 0.99),
              percentile(lib.audioPushMs, 0.99), libRss / 1024.0, (libRss - baseRss) / 1024.0, lib.drops, lib.failures);

  const CliRun cli = runCli((dir / "cli30.mp4").string(), 30, seconds, src);
  if (cli.ok) {
    const double cliCpu = cli.cpu / seconds;
    std::printf("ffmpeg:   CPU %.3f s per recorded second, peak memory %.0f MB\n", cliCpu, cli.maxRssKb / 1024.0);
    std::printf("ratio:    library / ffmpeg CPU = %.2f (target <= 1.00)\n", libCpu / cliCpu);
  } else {
    std::printf("ffmpeg:   run failed\n");
  }

  const LibraryRun fast = runLibrary((dir / "fast.mp4").string(), 30, std::min(seconds, 10.0), Pace::Retry, src);
  std::printf("sustained: %.1f frames/s through the library (%d frames as fast as it takes them)\n",
              fast.frames / fast.wall, fast.frames);

  const LibraryRun lib60 = runLibrary((dir / "lib60.mp4").string(), 60, std::min(seconds, 10.0), Pace::RealTime, src);
  std::printf("1080p60:  dropped %d of %d frames (target 0), push p99 %.2f ms, CPU %.3f s per recorded second\n",
              lib60.drops, lib60.frames, percentile(lib60.pushMs, 0.99), lib60.cpu / std::min(seconds, 10.0));

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
