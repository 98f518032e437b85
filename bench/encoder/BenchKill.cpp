// What a SIGKILL loses: a child process records in real time (1280x720 at 30 fps, 3 Mbit/s, stereo sound)
// and is killed at a random moment; the recording it leaves is finished the way the next launch finishes
// it (apiEncoderRecoverFolder), read back, and its end compared with what the child had pushed. The loss is
// what was pushed and is not in the file, in the stream that lost more.
//   bench_encoder_kill [runs per container] [folder]      (default 5, in $TMPDIR or /tmp)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "encoder/MediaEncoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kRate = 44100;

// The child: records until killed, writing the milliseconds pushed so far (pictures and sound) after each
// frame.
[[noreturn]] void record(const std::string& path, bool video, int out) {
  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetAudioSrcContext(h, 2, kRate, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  apiEncoderSetAudioBitrate(h, 12800);
  apiEncoderSetAudioEncodeContext(h, 2, kRate);
  if (video) {
    apiEncoderSetImageSize(h, kWidth, kHeight);
    apiEncoderSetImageFormat(h, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
    apiEncoderSetOutputSize(h, kWidth, kHeight);
    apiEncoderSetFps(h, kFps);
    apiEncoderSetVideoBitrate(h, 3000);
  }
  apiEncoderSetOutputPath(h, path.c_str());
  if (apiEncoderEncode(h) < 0) std::_Exit(3);
  std::vector<uint32_t> px(size_t(kWidth) * kHeight);
  std::vector<int32_t> sound;
  int64_t samples = 0;
  const auto t0 = Clock::now();
  for (int i = 0;; i++) {
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t(i) * 1000000 / kFps));
    if (video) {
      // A moving picture, as a screen with something going on.
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
          px[size_t(y) * kWidth + x] = 0xff000000u | uint32_t((x + 4 * i) & 255) << 16 | uint32_t((y + i) & 255) << 8 |
                                       uint32_t((x ^ y) & 255);
      VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, kWidth, kHeight, kWidth * 4,
                     reinterpret_cast<uint8_t*>(px.data()), int32_t(px.size() * 4), 0};
      apiEncoderPushVideo(h, &p, int64_t(i) * 1000 / kFps);
    }
    const int64_t due = int64_t(i + 1) * kRate / kFps;
    sound.resize(size_t(due - samples) * 2);
    for (size_t k = 0; k < sound.size() / 2; k++)
      sound[2 * k] = sound[2 * k + 1] =
          int32_t(0.3 * INT32_MAX * std::sin(2 * M_PI * 440 * double(samples + int64_t(k)) / kRate));
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(sound.data()), int32_t(sound.size() * 4), 0};
    apiEncoderPushAudio(h, &a);
    samples = due;
    const int64_t pushedMs = std::min<int64_t>(int64_t(i + 1) * 1000 / kFps, samples * 1000 / kRate);
    if (::write(out, &pushedMs, sizeof pushedMs) != ssize_t(sizeof pushedMs)) std::_Exit(4);
  }
}

// The end of the shorter stream of the file, seconds (its packets read back); -1 when it does not open.
double recordedSeconds(const std::string& path, bool video) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, ("file:" + path).c_str(), nullptr, nullptr) != 0) return -1;
  if (avformat_find_stream_info(fc, nullptr) < 0) {
    avformat_close_input(&fc);
    return -1;
  }
  std::vector<double> end(fc->nb_streams, 0);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fc, pkt) >= 0) {
    const AVStream* st = fc->streams[pkt->stream_index];
    const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t != AV_NOPTS_VALUE)
      end[size_t(pkt->stream_index)] =
          std::max(end[size_t(pkt->stream_index)], double(t + pkt->duration) * av_q2d(st->time_base));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  const size_t streams = fc->nb_streams;
  avformat_close_input(&fc);
  if (std::getenv("BENCH_KILL_VERBOSE"))
    for (size_t i = 0; i < end.size(); i++) std::printf("  stream %zu ends at %.3f\n", i, end[i]);
  if (streams != (video ? 2u : 1u)) return -1;
  return *std::min_element(end.begin(), end.end());
}

struct Run {
  double pushed = 0, kept = -1;
};

Run killOne(const std::string& dir, const std::string& ext, double killAfter) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = dir + "/kill" + ext;
  int fds[2];
  Run run;
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    record(path, ext != ".m4a", fds[1]);
  }
  ::close(fds[1]);
  int64_t pushedMs = 0;
  auto drain = [&](int timeoutMs) {
    pollfd p{fds[0], POLLIN, 0};
    int64_t v;
    while (::poll(&p, 1, timeoutMs) > 0 && ::read(fds[0], &v, sizeof v) == ssize_t(sizeof v)) {
      pushedMs = v;
      timeoutMs = 0;
    }
  };
  // Timed from the first frame pushed, however long the start took.
  drain(20000);
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::duration<double>(killAfter)) drain(5);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  drain(0);
  ::close(fds[0]);
  run.pushed = double(pushedMs) / 1000;
  if (std::getenv("BENCH_KILL_VERBOSE")) std::printf("  pushed %.3f\n", run.pushed);
  if (apiEncoderRecoverFolder(dir.c_str(), nullptr, nullptr) != 1) return run;
  run.kept = recordedSeconds(path, ext != ".m4a");
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 2 ? argv[2] : std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_encoder_kill";
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> moment(2.0, 6.0);
  std::printf("SIGKILL during a real-time recording (%dx%d at %d fps with sound; sound only for .m4a), %d runs each:\n",
              kWidth, kHeight, kFps, runs);
  std::printf("%-5s %10s %10s %10s   %s\n", "", "lost min", "lost mean", "lost max", "(seconds; killed after)");
  bool ok = true;
  for (const std::string ext : {".mp4", ".mov", ".m4v", ".m4a"}) {
    std::vector<double> lost;
    std::string moments;
    for (int i = 0; i < runs; i++) {
      const double at = moment(rng);
      const Run r = killOne(base + "/" + ext.substr(1), ext, at);
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.1f", r.pushed);
      moments += buf;
      if (r.kept < 0) {
        std::printf("%-5s run %d: the file left by the kill could not be finished and read\n", ext.c_str(), i + 1);
        ok = false;
        continue;
      }
      lost.push_back(std::max(0.0, r.pushed - r.kept));
    }
    if (lost.empty()) continue;
    double sum = 0;
    for (double l : lost) sum += l;
    std::printf("%-5s %10.3f %10.3f %10.3f   (%s)\n", ext.c_str(), *std::min_element(lost.begin(), lost.end()),
                sum / double(lost.size()), *std::max_element(lost.begin(), lost.end()), moments.c_str() + 1);
  }
  fs::remove_all(base);
  return ok ? 0 : 1;
}
