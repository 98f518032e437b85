// The recorded sound kept on the pictures' clock: simulated sound devices whose clock runs fast or slow,
// late arrivals and a lost stretch; and whole files through the encoder library, decoded, each flash of the
// picture against its beep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "DecodedMedia.h"
#include "encoder/MediaEncoder.h"
#include "engine/SoundClock.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 44100;
constexpr size_t kChunk = 1024;

// Stereo 32-bit sound in one plane a channel, as the capture delivers it; sample(j) gives device sample j.
capture::SampleBufferRef soundBuffer(int64_t first, const std::function<int32_t(int64_t)>& sample) {
  auto b = std::make_shared<capture::SampleBuffer>();
  b->mediaType = capture::MediaType::Audio;
  b->audioFormat.sampleRate = kRate;
  b->audioFormat.channels = 2;
  b->audioFormat.bitsPerChannel = 32;
  b->audioFormat.nonInterleaved = true;
  std::vector<int32_t> planes(kChunk * 2);
  for (size_t i = 0; i < kChunk; ++i) planes[i] = planes[kChunk + i] = sample(first + static_cast<int64_t>(i));
  b->audioData.resize(planes.size() * 4);
  std::memcpy(b->audioData.data(), planes.data(), b->audioData.size());
  return b;
}

struct Device {
  double ratio = 1;                  // its samples per second, over the nominal rate
  double seconds = 600;
  double maxDelay = 0.03;            // arrivals come up to this late
  double stallAt = -1, stallFor = 0;  // every buffer of the stretch arrives at its end
  double lostAt = -1, lostFor = 0;    // no buffer of the stretch arrives (the device reopens)
  bool fillWhileLost = false;         // silence is asked for as the lost stretch passes (its server died)
};

struct SimRun {
  double worst = 0;  // seconds between where the file puts a buffer's end and when it was taken, after checkFrom
  double corrected = 0;  // seconds left out and filled
};

SimRun simulate(const Device& d, double checkFrom) {
  SoundClock clock;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> delay(0, d.maxDelay);
  SimRun run;
  int64_t written = 0;
  for (int64_t first = 0;; first += static_cast<int64_t>(kChunk)) {
    const double end = static_cast<double>(first + static_cast<int64_t>(kChunk)) / (kRate * d.ratio);
    if (end > d.seconds) break;
    if (end >= d.lostAt && end < d.lostAt + d.lostFor) {
      if (d.fillWhileLost)
        while (const capture::SampleBufferRef silence = clock.silenceUntil(end))
          written += static_cast<int64_t>(silence->numSamples());
      if (d.fillWhileLost && end >= checkFrom)
        run.worst = std::max(run.worst, std::fabs(static_cast<double>(written) / kRate - end));
      continue;
    }
    double arrival = end + delay(random);
    if (end >= d.stallAt && end < d.stallAt + d.stallFor) arrival = d.stallAt + d.stallFor;
    const capture::SampleBufferRef out = clock.align(soundBuffer(first, [](int64_t) { return 0; }), arrival);
    if (out) written += static_cast<int64_t>(out->numSamples());
    if (end >= checkFrom) run.worst = std::max(run.worst, std::fabs(static_cast<double>(written) / kRate - end));
  }
  run.corrected = static_cast<double>(clock.framesLeftOut() + clock.framesFilled()) / kRate;
  return run;
}

TEST(SoundClock, KeepsTheSoundWithinTheToleranceOfTheSystemClock) {
  struct Case {
    const char* what;
    Device device;
    double checkFrom;
    double maxCorrected;  // seconds
  } cases[] = {
      {"steady device, late arrivals and a stall", {1.0, 600, 0.06, 100, 0.4}, 0, 0.001},
      {"device 0.05 % fast", {1.0005, 600}, 0, 1},
      {"device 0.05 % slow", {0.9995, 600}, 0, 1},
      {"a stretch lost while the device reopens", {1.0, 120, 0.03, -1, 0, 60, 2}, 60 + 2 + 2 * SoundClock::kWindow, 3},
      // Filled as it passes, a gap far longer than the longest filled at once keeps its place throughout.
      {"a lost server, silence meanwhile", {1.0, 120, 0.03, -1, 0, 40, 4 * SoundClock::kMaxSilence, true}, 20, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRun r = simulate(c.device, c.checkFrom);
    // The tolerance, a buffer and a window's drift.
    EXPECT_LT(r.worst, 0.04);
    EXPECT_LE(r.corrected, c.maxCorrected);
  }
}

TEST(SoundClock, RestartCountsFromTheNextBuffer) {
  SoundClock clock;
  auto silent = [](int64_t) { return 0; };
  for (int i = 0; i < 800; ++i) clock.align(soundBuffer(i * 1024, silent), 100 + i * 1024 / (kRate * 1.01));
  EXPECT_GT(clock.framesLeftOut(), 0);
  clock.restart();
  // A paused stretch later the count starts again: nothing is filled for the time in between.
  const capture::SampleBufferRef b = soundBuffer(0, silent);
  EXPECT_EQ(clock.align(b, 500), b);
  EXPECT_EQ(clock.framesLeftOut() + clock.framesFilled(), 0);
}

// A source that hands over its sound late and in blocks (2 s at once, as the test server's sine source
// does): what it recorded before the start (or resume) is left out, the sample at the start comes first.
TEST(SoundClock, SoundFromBeforeTheStartIsLeftOut) {
  auto numbered = [](int64_t j) { return static_cast<int32_t>(j); };
  auto stamped = [&](int64_t first, double stamp) {
    capture::SampleBufferRef b = soundBuffer(first, numbered);
    b->presentationTime = stamp;
    return b;
  };
  auto firstSample = [](const capture::SampleBufferRef& b) {
    int32_t v = 0;
    std::memcpy(&v, b->audioData.data(), 4);
    return v;
  };
  struct Case {
    const char* what;
    double from;         // the restart's start, on the system clock (s)
    double deviceStart;  // the system-clock time of device sample 0 (0: the buffers are unstamped)
    int64_t firstKept;   // the device sample handed on first
  } cases[] = {
      {"a block of 2 s arriving 0.7 s after the start", 10.0, 8.7, static_cast<int64_t>(std::ceil(1.3 * kRate - 1e-6))},
      {"no start given: every sample", -std::numeric_limits<double>::infinity(), 8.7, 0},
      {"sound from after the start only", 10.0, 10.2, 0},
      {"unstamped buffers are taken whole", 10.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundClock clock;
    clock.restart(c.from);
    // Two blocks of 2 s, each handed over at its end.
    const int64_t perBlock = static_cast<int64_t>(2 * kRate) / static_cast<int64_t>(kChunk) * static_cast<int64_t>(kChunk);
    int64_t handedOn = 0, first = -1;
    for (int64_t at = 0; at < 2 * perBlock; at += static_cast<int64_t>(kChunk)) {
      const double stamp = c.deviceStart > 0 ? c.deviceStart + static_cast<double>(at) / kRate : 0;
      const double arrival = (c.deviceStart > 0 ? c.deviceStart : 10) + static_cast<double>((at / perBlock + 1) * perBlock) / kRate;
      const capture::SampleBufferRef out = clock.align(stamped(at, stamp), arrival);
      if (!out) continue;
      if (first < 0) first = firstSample(out);
      handedOn += static_cast<int64_t>(out->numSamples());
    }
    EXPECT_EQ(first, c.firstKept);
    EXPECT_EQ(handedOn, 2 * perBlock - c.firstKept) << "nothing else is left out";
    EXPECT_EQ(clock.framesBeforeStart(), c.firstKept);
  }
}

// A resume starts again from its own moment: sound recorded while paused is left out.
TEST(SoundClock, ResumeLeavesOutTheSoundOfThePause) {
  SoundClock clock;
  auto numbered = [](int64_t j) { return static_cast<int32_t>(j); };
  clock.restart(1.0);
  capture::SampleBufferRef b = soundBuffer(0, numbered);
  b->presentationTime = 1.0;
  EXPECT_EQ(clock.align(b, 1.03), b);
  clock.restart(5.0);  // resumed at 5 s; the next buffer began 4 ms before
  b = soundBuffer(4 * 44100, numbered);
  b->presentationTime = 4.996;
  const capture::SampleBufferRef out = clock.align(b, 5.02);
  ASSERT_NE(out, nullptr);
  const size_t early = static_cast<size_t>(std::ceil(0.004 * kRate - 1e-6));
  EXPECT_EQ(out->numSamples(), kChunk - early);
  int32_t v = 0;
  std::memcpy(&v, out->audioData.data(), 4);
  EXPECT_EQ(v, 4 * 44100 + static_cast<int32_t>(early));
  EXPECT_NEAR(out->presentationTime, 5.0, 1 / kRate);
}

// A source that only began to deliver after the start (a capture opened just before it): silence stands in
// for the time before its first sample, so the sound keeps its place against the pictures. A block source,
// whose buffers come long after their stamps, is taken as it comes.
TEST(SoundClock, SoundThatBeginsAfterTheStartHasSilenceBeforeIt) {
  struct Case {
    const char* what;
    double from, stamp, lag;  // the start, the first buffer's stamp and how long after its end it arrives (s)
    double silence;           // expected before the first sample (s)
  } cases[] = {
      {"0.6 s after the start", 10.0, 10.6, 0.15, 0.6},
      {"within the tolerance", 10.0, 10.01, 0.15, 0},
      {"a block source's guess", 10.0, 10.6, 1.4, 0},
      {"unstamped", 10.0, 0, 0.15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundClock clock;
    clock.restart(c.from);
    capture::SampleBufferRef b = soundBuffer(0, [](int64_t j) { return static_cast<int32_t>(j + 1); });
    b->presentationTime = c.stamp;
    const double arrival = (c.stamp > 0 ? c.stamp : 10.6) + kChunk / kRate + c.lag;
    const capture::SampleBufferRef out = clock.align(b, arrival);
    ASSERT_NE(out, nullptr);
    const size_t silence = static_cast<size_t>(std::llround(c.silence * kRate));
    ASSERT_EQ(out->numSamples(), kChunk + silence);
    int32_t first = -1, afterSilence = -1;
    std::memcpy(&first, out->audioData.data(), 4);
    std::memcpy(&afterSilence, out->audioData.data() + silence * 4, 4);
    EXPECT_EQ(first, silence ? 0 : 1);
    EXPECT_EQ(afterSilence, 1) << "the first sample follows the silence";
    EXPECT_EQ(clock.framesFilled(), static_cast<int64_t>(silence));
  }
}

// Sound the source lost on its way (a server that fell behind, a source suspended for a while) shows as a
// stamp past the end of the sound before it: silence takes its place at once, not a window of arrivals later,
// so that a short recording keeps its length. A step within the tolerance is left alone.
TEST(SoundClock, SoundLostOnItsWayIsReplacedBySilence) {
  struct Case {
    const char* what;
    double lost;     // seconds between the first buffer's end and the second one's stamp
    double silence;  // expected before the second buffer's first sample
  } cases[] = {
      {"a quarter second lost", 0.25, 0.25},
      {"a step within the tolerance", 0.01, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundClock clock;
    clock.restart(10.0);
    capture::SampleBufferRef b = soundBuffer(0, [](int64_t) { return 7; });
    b->presentationTime = 10.0;
    ASSERT_EQ(clock.align(b, 10.05), b);
    const double second = 10.0 + kChunk / kRate + c.lost;
    b = soundBuffer(0, [](int64_t) { return 7; });
    b->presentationTime = second;
    const capture::SampleBufferRef out = clock.align(b, second + kChunk / kRate + 0.03);
    ASSERT_NE(out, nullptr);
    const size_t silence = static_cast<size_t>(std::llround(c.silence * kRate));
    ASSERT_EQ(out->numSamples(), kChunk + silence);
    int32_t first = -1, afterSilence = -1;
    std::memcpy(&first, out->audioData.data(), 4);
    std::memcpy(&afterSilence, out->audioData.data() + silence * 4, 4);
    EXPECT_EQ(first, silence ? 0 : 7);
    EXPECT_EQ(afterSilence, 7);
    EXPECT_EQ(clock.framesFilled(), static_cast<int64_t>(silence));
  }
}

// A stop at 12 s: the sound stamped up to it is taken, later sound is left out; a source that stops
// delivering before it ends in silence up to it.
TEST(SoundClock, TheSoundEndsAtTheStop) {
  auto numbered = [](int64_t j) { return static_cast<int32_t>(j + 1); };
  const double stop = 12.0;
  for (const bool sourceGoesQuiet : {false, true}) {
    SCOPED_TRACE(sourceGoesQuiet ? "the source goes quiet at 11.5 s" : "the source delivers past the stop");
    SoundClock clock;
    clock.restart(10.0);
    int64_t handedOn = 0;
    bool endSet = false;
    for (int64_t at = 0; at < static_cast<int64_t>(4 * kRate); at += static_cast<int64_t>(kChunk)) {
      const double stamp = 10.0 + static_cast<double>(at) / kRate;
      if (sourceGoesQuiet && stamp >= 11.5) break;
      const double arrival = stamp + kChunk / kRate + 0.15;
      if (!endSet && arrival >= stop) {
        clock.endAt(stop);
        endSet = true;
        EXPECT_FALSE(clock.endReached()) << "the sound of the last 0.15 s is still to come";
      }
      capture::SampleBufferRef b = soundBuffer(at, numbered);
      b->presentationTime = stamp;
      if (const capture::SampleBufferRef out = clock.align(b, arrival)) handedOn += static_cast<int64_t>(out->numSamples());
    }
    if (!endSet) clock.endAt(stop);
    EXPECT_EQ(clock.endReached(), !sourceGoesQuiet);
    while (const capture::SampleBufferRef silence = clock.silenceTo(stop)) {
      EXPECT_TRUE(sourceGoesQuiet) << "silence after the sound reached the stop";
      handedOn += static_cast<int64_t>(silence->numSamples());
    }
    EXPECT_NEAR(static_cast<double>(handedOn) / kRate, stop - 10.0, 1.5 / kRate);
    capture::SampleBufferRef later = soundBuffer(0, numbered);
    later->presentationTime = stop + 0.1;
    EXPECT_EQ(clock.align(later, stop + 0.3), nullptr) << "sound after the stop";
  }
}

// Flash times (s) of a file's pictures: the first bright picture after a dark one.
std::vector<double> flashTimes(const std::string& path) {
  std::vector<double> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  const AVCodec* codec = nullptr;
  const int index = avformat_find_stream_info(fmt, nullptr) >= 0 ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0) : -1;
  AVCodecContext* dec = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool bright = false;
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) >= 0) {
      const bool now = frame->data[0][0] > 128;
      if (now && !bright) out.push_back(double(frame->best_effort_timestamp) * av_q2d(fmt->streams[index]->time_base));
      bright = now;
      av_frame_unref(frame);
    }
  };
  if (dec && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    if (avcodec_send_packet(dec, nullptr) >= 0) drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return out;
}

// Beep times (s) of a file's sound: the first loud sample after 0.3 s of quiet.
std::vector<double> beepTimes(const std::string& path) {
  const decoded::Sound s = decoded::sound(path);
  std::vector<double> out;
  double lastLoud = -1;
  for (size_t i = 0; i < s.mono.size(); ++i) {
    if (std::fabs(s.mono[i]) < 0.1f) continue;
    const double t = double(i) / s.sampleRate;
    if (lastLoud < 0 || t - lastLoud >= 0.3) out.push_back(t);
    lastLoud = t;
  }
  return out;
}

TEST(SoundClock, FlashesAndBeepsOfAFastDeviceStayTogetherInTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("st-soundclock-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "sync.mp4").string();
  constexpr int kW = 64, kH = 64;
  constexpr double kFps = 30, kSeconds = 90, kRatio = 1.002;  // 180 ms apart at the end without the clock
  // A flash and a beep of 0.1 s every 3 s, on the system clock; the pictures' times lie on the frame grid.
  auto beeping = [](double t) { return std::fmod(t - 1.5, 3.0) >= 0 && std::fmod(t - 1.5, 3.0) < 0.1 && t >= 1.5; };

  MediaEncoder* h = apiEncoderCreate();
  ASSERT_NE(h, nullptr);
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetAudioSrcContext(h, 2, 44100, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  apiEncoderSetAudioBitrate(h, 12800);
  apiEncoderSetAudioEncodeContext(h, 2, 44100);
  apiEncoderSetImageSize(h, kW, kH);
  apiEncoderSetImageFormat(h, MEDIA_ENCODER_IMAGE_FORMAT_BGRA);
  apiEncoderSetOutputSize(h, kW, kH);
  apiEncoderSetFps(h, kFps);
  apiEncoderSetVideoBitrate(h, 300);
  apiEncoderSetLimitTime(h, 0);
  apiEncoderSetLimitSize(h, 0);
  ASSERT_GE(apiEncoderEncode(h), 0);

  SoundClock clock;
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  std::vector<int32_t> interleaved(kChunk * 2);
  int frame = 0;
  for (int64_t first = 0;; first += static_cast<int64_t>(kChunk)) {
    const double end = double(first + static_cast<int64_t>(kChunk)) / (kRate * kRatio);
    if (end > kSeconds) break;
    for (; frame / kFps <= end; ++frame) {
      std::memset(px.data(), beeping(frame / kFps) ? 0xff : 0x00, px.size());
      VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, kW, kH, kW * 4, px.data(), int32_t(px.size()), 0};
      while (apiEncoderPushVideo(h, &p, std::llround(frame * 1000 / kFps)) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const capture::SampleBufferRef b = soundBuffer(first, [&](int64_t j) {
      const double t = double(j) / (kRate * kRatio);
      return beeping(t) ? int32_t(std::sin(2 * M_PI * 1000 * t) * 1e9) : 0;
    });
    const capture::SampleBufferRef out = clock.align(b, end + 0.002 * double(first / 1024 % 5));
    if (!out) continue;
    const size_t n = out->numSamples();
    const auto* planes = reinterpret_cast<const int32_t*>(out->audioData.data());
    interleaved.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
      interleaved[2 * i] = planes[i];
      interleaved[2 * i + 1] = planes[n + i];
    }
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(interleaved.data()), int32_t(interleaved.size() * 4), 0};
    while (apiEncoderPushAudio(h, &a) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  apiEncodePushVideoTrailer(h);
  apiEncodePushAudioTrailer(h);
  while (apiEncodeIsDone(h) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  apiEncoderClose(h);

  const std::vector<double> flashes = flashTimes(path), beeps = beepTimes(path);
  ASSERT_EQ(flashes.size(), 30u);
  ASSERT_EQ(beeps.size(), flashes.size());
  for (size_t i = 0; i < flashes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(flashes[i], beeps[i], 0.04);
  }
  EXPECT_GT(clock.framesLeftOut(), 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
