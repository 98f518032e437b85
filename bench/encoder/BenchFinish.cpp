// The stop of a long recording: time from the trailers to a finished file, and the free disk the finish
// takes beyond the file itself. The recording (30 fps at 8 Mbit/s with stereo sound, the system's highest
// quality) is pushed as fast as the library takes it; the picture is small noise so that the file grows at
// the bit rate of a 1080p screen recording while the synthesis runs faster than real time.
//   bench_encoder_finish [minutes] [folder]        (default 10 minutes, in $TMPDIR or /tmp)
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "encoder/MediaEncoder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 480, kHeight = 270, kFps = 30, kRate = 44100;
constexpr int kDistinctFrames = 16;

int64_t freeBytes(const std::string& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return 0;
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

std::vector<std::vector<uint32_t>> noiseFrames() {
  std::vector<std::vector<uint32_t>> frames(kDistinctFrames, std::vector<uint32_t>(size_t(kWidth) * kHeight));
  uint32_t s = 2463534242u;
  for (auto& f : frames)
    for (uint32_t& px : f) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      px = s | 0xff000000u;
    }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = argc > 2 ? argv[2] : (fs::path(tmp && *tmp ? tmp : "/tmp") / ("bench-finish-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  const std::string path = dir + "/long.mp4";

  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetAudioSrcContext(h, 2, kRate, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  apiEncoderSetAudioBitrate(h, 12800);
  apiEncoderSetAudioEncodeContext(h, 2, kRate);
  apiEncoderSetImageSize(h, kWidth, kHeight);
  apiEncoderSetImageFormat(h, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
  apiEncoderSetOutputSize(h, kWidth, kHeight);
  apiEncoderSetFps(h, kFps);
  apiEncoderSetVideoBitrate(h, 8000);
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetLimitTime(h, 0);
  apiEncoderSetLimitSize(h, 0);
  if (apiEncoderEncode(h) < 0) {
    std::fprintf(stderr, "bench_encoder_finish: the library would not start\n");
    return 1;
  }
  const auto frames = noiseFrames();
  const int total = static_cast<int>(std::lround(minutes * 60 * kFps));
  std::vector<int32_t> sound;
  int64_t samples = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < total; i++) {
    VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, kWidth, kHeight, kWidth * 4,
                   reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(frames[i % kDistinctFrames].data())),
                   kWidth * kHeight * 4, 0};
    // A full queue answers 1 and keeps nothing: the same frame is offered again until it is taken.
    int rc;
    while ((rc = apiEncoderPushVideo(h, &p, int64_t(i) * 1000 / kFps)) == 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (rc < 0) {
      std::fprintf(stderr, "bench_encoder_finish: push failed (%d)\n", rc);
      break;
    }
    const int64_t due = int64_t(i + 1) * kRate / kFps;
    sound.assign(size_t(due - samples) * 2, 0);
    for (size_t k = 0; k < sound.size(); k += 2)
      sound[k] = sound[k + 1] = int32_t(std::sin(2 * M_PI * 440 * double(samples + int64_t(k / 2)) / kRate) * 5e8);
    samples = due;
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(sound.data()), int32_t(sound.size() * 4), 0};
    apiEncoderPushAudio(h, &a);
  }
  // Let the encoder catch up, so that the figure is the finish alone.
  while (apiEncoderGetEncodedTimestamp(h) < int64_t(total - 1) * 1000 / kFps)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double synthSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

  // Free disk taken beyond the file: what the disk lost, less what the file itself grew by (the last
  // frames still inside the encoder are written at the stop).
  auto fileBytes = [&] {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? int64_t(0) : int64_t(n);
  };
  const int64_t freeBefore = freeBytes(dir);
  const int64_t sizeBefore = fileBytes();
  int64_t extra = 0;
  auto sample = [&] { extra = std::max(extra, freeBefore - freeBytes(dir) - (fileBytes() - sizeBefore)); };
  const auto stop = Clock::now();
  apiEncodePushVideoTrailer(h);
  apiEncodePushAudioTrailer(h);
  while (apiEncodeIsDone(h) != 1) {
    sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double stopSeconds = std::chrono::duration<double>(Clock::now() - stop).count();
  sample();
  apiEncoderClose(h);

  std::error_code ec;
  const auto fileSize = fs::file_size(path, ec);
  std::printf("finish: %.1f min at %d fps, 8 Mbit/s + AAC 128 kbit/s (synthesized in %.0f s), file %.0f MB\n",
              minutes, kFps, synthSeconds, double(fileSize) / 1e6);
  std::printf("finish: stop to finished file %.3f s (target 0.5), free disk taken beyond the file %.1f MB "
              "(target none; size before the stop %.0f MB)\n",
              stopSeconds, double(extra) / 1e6, double(sizeBefore) / 1e6);
  fs::remove_all(dir, ec);
  return 0;
}
