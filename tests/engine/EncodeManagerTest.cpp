#include "engine/EncodeManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for libMediaEncoder: records every call with its arguments and answers what the test sets.
struct FakeLibrary {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::map<std::string, int> results;  // by function name; unset: 0 (1 for the limit calls)
  int doneAfterPolls = 0;              // apiEncodeIsDone answers 1 from this poll on; -1: never
  int polls = 0;
  int64_t encodedTimestamp = 0;
  int64_t encodedPerPoll = 0;  // the library works through its queue while the stop waits
  int64_t fileSize = 0;
  int created = 0;
  std::set<MediaEncoder*> open;
  std::vector<uint32_t> lastAudioWords;
  int32_t lastAudioSize = -1;
  std::chrono::milliseconds pushDelay{0};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};

  int result(const std::string& fn, int fallback = 0) {
    auto it = results.find(fn);
    return it == results.end() ? fallback : it->second;
  }
  void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> callsNamed(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

FakeLibrary* fake = nullptr;

std::string h(MediaEncoder* handle) { return "h" + std::to_string(reinterpret_cast<uintptr_t>(handle)); }

// Counts callers inside the library at once.
struct Inside {
  Inside() {
    int n = ++fake->inside;
    int most = fake->mostInside;
    while (n > most && !fake->mostInside.compare_exchange_weak(most, n)) {
    }
  }
  ~Inside() { --fake->inside; }
};

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

EncoderLibraryCalls fakeCalls() {
  EncoderLibraryCalls c;
  c.apiEncoderCreate = []() -> MediaEncoder* {
    Inside in;
    auto* handle = reinterpret_cast<MediaEncoder*>(uintptr_t(++fake->created));
    fake->open.insert(handle);
    fake->record("create -> " + h(handle));
    return handle;
  };
  c.apiEncoderSetOutputPath = [](MediaEncoder* x, const char* p) {
    Inside in;
    fake->record("setOutputPath " + h(x) + " " + p);
    return fake->result("setOutputPath");
  };
  c.apiEncoderSetImageSize = [](MediaEncoder* x, int32_t w, int32_t hh) {
    Inside in;
    fake->record("setImageSize " + h(x) + " " + std::to_string(w) + "x" + std::to_string(hh));
    return fake->result("setImageSize");
  };
  c.apiEncoderSetImageFormat = [](MediaEncoder* x, int32_t f) {
    Inside in;
    fake->record("setImageFormat " + h(x) + " " + std::to_string(f));
    return fake->result("setImageFormat");
  };
  c.apiEncoderSetOutputSize = [](MediaEncoder* x, int32_t w, int32_t hh) {
    Inside in;
    fake->record("setOutputSize " + h(x) + " " + std::to_string(w) + "x" + std::to_string(hh));
    return fake->result("setOutputSize");
  };
  c.apiEncoderSetFps = [](MediaEncoder* x, double f) {
    Inside in;
    fake->record("setFps " + h(x) + " " + num(f));
    return fake->result("setFps");
  };
  c.apiEncoderSetVideoBitrate = [](MediaEncoder* x, double b) {
    Inside in;
    fake->record("setVideoBitrate " + h(x) + " " + num(b));
    return fake->result("setVideoBitrate");
  };
  c.apiEncoderSetAudioSrcContext = [](MediaEncoder* x, int32_t ch, int32_t rate, int32_t fmt) {
    Inside in;
    fake->record("setAudioSrcContext " + h(x) + " " + std::to_string(ch) + " " + std::to_string(rate) + " " +
                 std::to_string(fmt));
    return fake->result("setAudioSrcContext");
  };
  c.apiEncoderSetAudioBitrate = [](MediaEncoder* x, double b) {
    Inside in;
    fake->record("setAudioBitrate " + h(x) + " " + num(b));
    return fake->result("setAudioBitrate");
  };
  c.apiEncoderSetAudioEncodeContext = [](MediaEncoder* x, int32_t ch, int32_t rate) {
    Inside in;
    fake->record("setAudioEncodeContext " + h(x) + " " + std::to_string(ch) + " " + std::to_string(rate));
    return fake->result("setAudioEncodeContext");
  };
  c.apiEncoderSetLimitTime = [](MediaEncoder* x, int32_t t) {
    Inside in;
    fake->record("setLimitTime " + h(x) + " " + std::to_string(t));
    return fake->result("setLimitTime", 1);
  };
  c.apiEncoderSetLimitSize = [](MediaEncoder* x, int32_t s) {
    Inside in;
    fake->record("setLimitSize " + h(x) + " " + std::to_string(s));
    return fake->result("setLimitSize", 1);
  };
  c.apiEncoderEncode = [](MediaEncoder* x) {
    Inside in;
    fake->record("encode " + h(x));
    return fake->result("encode");
  };
  c.apiEncoderPushVideo = [](MediaEncoder* x, const VIDEO_PACKET* p, int64_t pts) {
    Inside in;
    std::this_thread::sleep_for(fake->pushDelay);
    fake->record("pushVideo " + h(x) + " " + std::to_string(p->width) + "x" + std::to_string(p->height) + " " +
                 std::to_string(pts));
    return fake->result("pushVideo");
  };
  c.apiEncoderPushAudio = [](MediaEncoder* x, const EncoderAudioFrame* f) {
    Inside in;
    std::this_thread::sleep_for(fake->pushDelay);
    fake->record("pushAudio " + h(x) + " " + std::to_string(f->size));
    fake->lastAudioSize = f->size;
    fake->lastAudioWords.assign(reinterpret_cast<const uint32_t*>(f->buffer),
                                reinterpret_cast<const uint32_t*>(f->buffer) + f->size / 4);
    return fake->result("pushAudio");
  };
  c.apiEncodePushVideoTrailer = [](MediaEncoder* x) {
    Inside in;
    fake->record("pushVideoTrailer " + h(x));
    return fake->result("pushVideoTrailer");
  };
  c.apiEncodePushAudioTrailer = [](MediaEncoder* x) {
    Inside in;
    fake->record("pushAudioTrailer " + h(x));
    return fake->result("pushAudioTrailer");
  };
  c.apiEncodeIsDone = [](MediaEncoder* x) {
    Inside in;
    const int poll = fake->polls++;
    fake->encodedTimestamp += fake->encodedPerPoll;
    return fake->doneAfterPolls >= 0 && poll >= fake->doneAfterPolls ? 1 : 0;
  };
  c.apiEncoderClose = [](MediaEncoder* x) {
    Inside in;
    fake->record("close " + h(x));
    fake->open.erase(x);
    return fake->result("close");
  };
  c.apiEncoderGetEncodedTimestamp = [](MediaEncoder*) -> int64_t {
    Inside in;
    return fake->encodedTimestamp;
  };
  c.apiEncoderGetFileSize = [](MediaEncoder*) -> int64_t {
    Inside in;
    return fake->fileSize;
  };
  return c;
}

capture::SampleBuffer soundBuffer(const std::vector<uint32_t>& words) {
  capture::SampleBuffer b;
  b.mediaType = capture::MediaType::Audio;
  b.audioData.resize(words.size() * 4);
  std::memcpy(b.audioData.data(), words.data(), b.audioData.size());
  return b;
}

capture::SampleBuffer silence(size_t bytes) {
  capture::SampleBuffer b;
  b.mediaType = capture::MediaType::Audio;
  b.audioData.assign(bytes, 0);
  return b;
}

class EncodeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &lib;
    foundation::setLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      log.push_back(line);
    });
    foundation::UserDefaults::standard().removeObjectForKey("SplitType");
  }
  void TearDown() override {
    foundation::setLogObserver(nullptr);
    fake = nullptr;
  }
  // The settings the system gives the wrapper before a screen recording with sound.
  static void configure(EncodeManager& m) {
    m.fps = 30;
    m.videoBitrate = 8000;
    m.imageSize = {320, 240};
    m.audioChannels = 2;
    m.audioSamples = 44100;
    m.audioBitrate = 12800;
    m.splitTime = 20;
    m.splitSize = 10;
  }
  // Steps 1-7 of one recording, as the recorder drives them.
  static bool start(EncodeManager& m, const std::string& path = "/v/a.mp4") {
    m.initHandle();
    m.setOutputPath(path);
    m.setUpAudioSettings();
    m.setUpVideoSettings();
    m.setOutputPath(path);
    return m.startEncoderEncode();
  }
  int logged(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  int loggedStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(logMutex);
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  int loggedMatching(const std::string& prefix, const std::string& suffix) {
    std::lock_guard<std::mutex> lock(logMutex);
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0 && l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
  }

  FakeLibrary lib;
  std::mutex logMutex;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(EncodeManagerTest, DrivesTheLibraryInTheCallOrderOfOneRecording) {
  EncodeManager m(fakeCalls());
  configure(m);
  m.imageSize = {1279.9, 719.5};
  ASSERT_TRUE(start(m));
  EXPECT_TRUE(m.isWorking);
  std::vector<uint8_t> px(1279 * 719 * 4);
  VIDEO_PACKET p{1005, 1279, 719, 1279 * 4, px.data(), int32_t(px.size()), 0};
  m.encoderPushVideo(&p, 1234.9);
  m.encoderPushAudio(silence(16));
  m.stopEncoderEncode();
  EXPECT_FALSE(m.isWorking);
  EXPECT_EQ(m.handle, nullptr);
  const std::vector<std::string> expected = {
      "create -> h1",
      "close h1",  // the first handle was never started: released before it is replaced
      "create -> h2",
      "setOutputPath h2 /v/a.mp4",
      "setAudioSrcContext h2 2 44100 2",
      "setAudioBitrate h2 12800",
      "setAudioEncodeContext h2 2 44100",
      "setImageSize h2 1279x719",
      "setImageFormat h2 1000",
      "setOutputSize h2 1279x719",
      "setFps h2 30",
      "setVideoBitrate h2 8000",
      "setOutputPath h2 /v/a.mp4",
      "setLimitTime h2 0",
      "setLimitSize h2 0",
      "encode h2",
      "pushVideo h2 1279x719 1234",
      "pushAudio h2 16",
      "pushVideoTrailer h2",
      "pushAudioTrailer h2",
      "close h2",
  };
  EXPECT_EQ(lib.calls, expected);
  EXPECT_TRUE(lib.open.empty());
  EXPECT_EQ(logged("====开始编码"), 1);
  EXPECT_EQ(logged("关闭编码器"), 1);
  EXPECT_EQ(loggedStartingWith("设置时间分段，setSplit:line:"), 1);
  EXPECT_EQ(loggedStartingWith("设置大小分段，setSplit:line:"), 1);
}

TEST_F(EncodeManagerTest, SplitRuleFollowsTheStoredSplitType) {
  struct Case {
    int splitType;  // -1: key absent
    std::string time, size;
  };
  const Case cases[] = {{-1, "0", "0"}, {0, "0", "0"}, {1, "20", "0"}, {2, "0", "10"}, {3, "0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.splitType);
    lib.calls.clear();
    if (c.splitType < 0)
      foundation::UserDefaults::standard().removeObjectForKey("SplitType");
    else
      foundation::UserDefaults::standard().setInteger(c.splitType, "SplitType");
    EncodeManager m(fakeCalls());
    configure(m);
    m.startEncoderEncode();
    EXPECT_EQ(lib.callsNamed("setLimit"),
              (std::vector<std::string>{"setLimitTime " + h(m.handle) + " " + c.time,
                                        "setLimitSize " + h(m.handle) + " " + c.size}));
  }
  // The logged values are splitTime and splitSize, whichever limits were sent.
  EXPECT_EQ(loggedMatching("设置时间分段，setSplit:line:", " time:20"), 5);
  EXPECT_EQ(loggedMatching("设置大小分段，setSplit:line:", " time:10"), 5);
}

TEST_F(EncodeManagerTest, FailedLimitCallIsLoggedAndEncodingStillStarts) {
  lib.results["setLimitTime"] = 0;
  lib.results["setLimitSize"] = 2;
  EncodeManager m(fakeCalls());
  configure(m);
  EXPECT_TRUE(m.startEncoderEncode());
  EXPECT_TRUE(m.isWorking);
  EXPECT_EQ(loggedStartingWith("设置时间分段失败，setSplit:line:"), 1);
  EXPECT_EQ(loggedStartingWith("设置大小分段失败，setSplit:line:"), 1);
  EXPECT_EQ(loggedStartingWith("设置时间分段，"), 0);
  EXPECT_EQ(lib.callsNamed("encode").size(), 1u);
}

// Every failed library call is logged with its line; the sequence goes on.
TEST_F(EncodeManagerTest, LogsEachFailedLibraryCall) {
  struct Case {
    std::string fn, line;
  };
  const Case cases[] = {
      {"setOutputPath", "错误码:-5 ->描述：设置输出路径"},
      {"setImageSize", "错误码:-5 ->描述：设置初始数据源帧大小"},
      {"setImageFormat", "错误码:-5 ->描述：设置输出格式"},
      {"setOutputSize", "错误码:-5 ->描述：设置输出文件帧大小"},
      {"setFps", "错误码:-5 ->描述：设置视频帧率"},
      {"setVideoBitrate", "错误码:-5 ->描述：设置视频码率"},
      {"setAudioSrcContext", "错误码:-5 ->描述：设置音频源数据格式"},
      {"setAudioBitrate", "错误码:-5 ->描述：设置音频码率"},
      {"setAudioEncodeContext", "错误码:-5 ->描述：设置音频输出声道和采样率"},
      {"encode", "错误码:-5 ->描述：开始编码失败"},
      {"pushVideo", "错误码:-5 ->描述：送入视频数据失败"},
      {"pushAudio", "错误码:-5 ->描述：送入音频数据失败"},
      {"pushVideoTrailer", "错误码:-5 ->描述：标识视频数据送入结束"},
      {"pushAudioTrailer", "错误码:-5 ->描述：标识音频数据送入结束"},
      {"close", "错误码:-5 ->描述：关闭编码器"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    lib.results.clear();
    lib.results[c.fn] = -5;
    log.clear();
    {
      EncodeManager m(fakeCalls());
      configure(m);
      start(m);
      std::vector<uint8_t> px(320 * 240 * 4);
      VIDEO_PACKET p{1005, 320, 240, 1280, px.data(), int32_t(px.size()), 0};
      m.encoderPushVideo(&p, 0);
      m.encoderPushAudio(silence(64));
      m.stopEncoderVideo();
      m.stopEncoderAudio();
      m.stopEncoderEncode();
    }
    EXPECT_GE(logged(c.line), 1);
    // The trailers' results are looked at only by stopEncoderVideo/stopEncoderAudio: once each.
    if (c.fn == "pushVideoTrailer" || c.fn == "pushAudioTrailer") {
      EXPECT_EQ(logged(c.line), 1);
    }
  }
}

TEST_F(EncodeManagerTest, FailedStartLeavesTheWrapperIdleAndTellsTheCaller) {
  lib.results["encode"] = -3;
  EncodeManager m(fakeCalls());
  configure(m);
  EXPECT_FALSE(start(m));
  EXPECT_FALSE(m.isWorking);
  MediaEncoder* started = m.handle;
  ASSERT_NE(started, nullptr);
  lib.calls.clear();
  std::vector<uint8_t> px(16);
  VIDEO_PACKET p{1005, 2, 2, 8, px.data(), 16, 0};
  m.encoderPushVideo(&p, 10);
  m.encoderPushAudio(silence(64));
  m.stopEncoderEncode();
  EXPECT_TRUE(lib.calls.empty()) << "no push, trailer or close for a recording that never started";
  EXPECT_EQ(m.nTotalAudiosize(), 0u);
  EXPECT_EQ(logged("没有编码"), 1);
  EXPECT_EQ(m.handle, started);
  // The next start replaces the handle and releases the one that never started.
  lib.results.clear();
  EXPECT_TRUE(start(m));
  EXPECT_EQ(lib.calls.front(), "close " + h(started));
  EXPECT_EQ(lib.open.size(), 1u);
}

TEST_F(EncodeManagerTest, PushesOutsideAnEncodingReachNothing) {
  EncodeManager m(fakeCalls());
  configure(m);
  std::vector<uint8_t> px(16);
  VIDEO_PACKET p{1005, 2, 2, 8, px.data(), 16, 0};
  m.encoderPushVideo(&p, 10);
  m.encoderPushAudio(silence(64));
  EXPECT_TRUE(lib.callsNamed("push").empty());
  EXPECT_EQ(m.nTotalAudiosize(), 0u);

  ASSERT_TRUE(start(m));
  m.encoderPushAudio(silence(64));
  m.stopEncoderEncode();
  EXPECT_EQ(m.nTotalAudiosize(), 64u);
  lib.calls.clear();
  m.encoderPushVideo(&p, 10);
  m.encoderPushAudio(silence(64));
  EXPECT_TRUE(lib.calls.empty());
  EXPECT_EQ(m.nTotalAudiosize(), 64u) << "the count keeps its value after the stop";
  EXPECT_EQ(m.filesize(), 0) << "no handle until the next start";
  m.stopEncoderEncode();
  EXPECT_EQ(logged("没有编码"), 1);
  EXPECT_TRUE(lib.calls.empty());
}

TEST_F(EncodeManagerTest, StopWaitsForTheLibraryButNotForever) {
  struct Case {
    int doneAfterPolls;
    bool timedOut;
  };
  for (const Case& c : {Case{0, false}, Case{25, false}, Case{-1, true}}) {
    SCOPED_TRACE(c.doneAfterPolls);
    lib.doneAfterPolls = c.doneAfterPolls;
    lib.polls = 0;
    log.clear();
    EncodeManager m(fakeCalls());
    m.stopWaitLimit = 0.2;
    ASSERT_TRUE(start(m));
    const std::string handle = h(m.handle);
    lib.calls.clear();
    const auto t0 = std::chrono::steady_clock::now();
    m.stopEncoderEncode();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(3));
    if (c.timedOut) {
      EXPECT_GE(lib.polls, 10) << "polled about every millisecond";
      EXPECT_EQ(logged("错误码:0 ->描述：等待编码结束超时"), 1);
      EXPECT_GE(waited, std::chrono::milliseconds(200));
    } else {
      EXPECT_EQ(lib.polls, c.doneAfterPolls + 1);
      EXPECT_EQ(loggedStartingWith("错误码:0 ->描述：等待编码结束超时"), 0);
    }
    EXPECT_EQ(lib.calls.back(), "close " + handle);
    EXPECT_EQ(logged("关闭编码器"), 1);
    EXPECT_EQ(m.handle, nullptr);
  }
}

TEST_F(EncodeManagerTest, InterleavesTheCapturedChannels) {
  struct Case {
    int channels;
    std::vector<uint32_t> captured, pushed;
  };
  const Case cases[] = {
      {2, {0xa0, 0xa1, 0xb0, 0xb1}, {0xa0, 0xb0, 0xa1, 0xb1}},
      {2, {1, 2, 3, 4, 5, 6}, {1, 4, 2, 5, 3, 6}},
      {1, {0xa0, 0xa1, 0xb0, 0xb1}, {0xa0, 0xa1, 0xb0, 0xb1}},
      {0, {7, 8}, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    EncodeManager m(fakeCalls());
    configure(m);
    m.audioChannels = c.channels;
    ASSERT_TRUE(start(m));
    m.encoderPushAudio(soundBuffer(c.captured));
    EXPECT_EQ(lib.lastAudioSize, int32_t(c.captured.size() * 4));
    EXPECT_EQ(lib.lastAudioWords, c.pushed);
    EXPECT_EQ(m.nTotalAudiosize(), c.captured.size() * 4);
  }
}

TEST_F(EncodeManagerTest, SoundBytesCountEvenWhenThePushFails) {
  lib.results["pushAudio"] = -1;
  EncodeManager m(fakeCalls());
  configure(m);
  ASSERT_TRUE(start(m));
  m.encoderPushAudio(silence(800));
  m.encoderPushAudio(silence(800));
  EXPECT_EQ(m.nTotalAudiosize(), 1600u);
  ASSERT_TRUE(start(m));
  EXPECT_EQ(m.nTotalAudiosize(), 0u) << "zero at each successful start";
}

TEST_F(EncodeManagerTest, DurationOfASoundOnlyRecordingCountsWholeSeconds) {
  struct Case {
    int samples;
    uint64_t bytes;
    double ms;
  };
  const Case cases[] = {{44100, 352800, 1000}, {44100, 352799, 0}, {44100, 705599, 1000},
                        {44100, 705600, 2000}, {0, 705600, 0},     {48000, 384000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EncodeManager m(fakeCalls());
    configure(m);
    m.audioSamples = c.samples;
    m.recordVideoTypeSource = [] { return 4; };
    ASSERT_TRUE(start(m));
    lib.encodedTimestamp = 123456;
    m.encoderPushAudio(silence(c.bytes));
    EXPECT_EQ(m.countRecordedDuration(), c.ms);
    m.stopEncoderEncode();
    EXPECT_EQ(m.countRecordedDuration(), c.ms) << "computed from the count also without a handle";
  }
}

TEST_F(EncodeManagerTest, DurationAndSizeComeFromTheLibraryOtherwise) {
  EncodeManager m(fakeCalls());
  configure(m);
  lib.encodedTimestamp = 4321;
  lib.fileSize = 5000000000;  // beyond 32 bits
  ASSERT_TRUE(start(m));
  EXPECT_EQ(m.countRecordedDuration(), 4321);
  EXPECT_EQ(m.filesize(), 5000000000.0);
  m.stopEncoderEncode();
  EXPECT_EQ(m.countRecordedDuration(), 0);
  EXPECT_EQ(m.filesize(), 0);
}

// An encoder behind the pushes encodes what is queued during the stop: the file's length is known after it.
TEST_F(EncodeManagerTest, FinishedDurationIsTheEncodedTimeOnceTheLibraryIsDone) {
  EncodeManager m(fakeCalls());
  configure(m);
  EXPECT_EQ(m.finishedDuration(), 0);
  lib.encodedTimestamp = 5000;
  lib.encodedPerPoll = 100;
  lib.doneAfterPolls = 25;
  lib.polls = 0;
  ASSERT_TRUE(start(m));
  EXPECT_EQ(m.countRecordedDuration(), 5000);
  m.stopEncoderEncode();
  EXPECT_EQ(m.finishedDuration(), 5000 + 26 * 100);
  EXPECT_EQ(m.countRecordedDuration(), 0);
  ASSERT_TRUE(start(m));
  EXPECT_EQ(m.finishedDuration(), 0) << "a new recording has no finished length yet";
  m.stopEncoderEncode();
}

// The one mutex: the library never sees two calls at once, and a stop waits for a push in flight.
TEST_F(EncodeManagerTest, SerialisesEveryHandleOperation) {
  lib.pushDelay = std::chrono::milliseconds(2);
  EncodeManager m(fakeCalls());
  configure(m);
  ASSERT_TRUE(start(m));
  std::atomic<bool> run{true};
  std::vector<uint8_t> px(16);
  std::thread video([&] {
    VIDEO_PACKET p{1005, 2, 2, 8, px.data(), 16, 0};
    for (int i = 0; run; i++) m.encoderPushVideo(&p, i);
  });
  std::thread sound([&] {
    while (run) {
      m.encoderPushAudio(silence(64));
      m.countRecordedDuration();
    }
  });
  std::thread sizes([&] {
    while (run) m.filesize();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  m.stopEncoderEncode();
  const size_t callsAtStop = lib.callsNamed("push").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  run = false;
  video.join();
  sound.join();
  sizes.join();
  EXPECT_EQ(lib.mostInside.load(), 1);
  EXPECT_EQ(lib.callsNamed("push").size(), callsAtStop) << "no push reaches the library after the stop";
  // The trailers came after every push, the close last.
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto trailer = std::find(lib.calls.begin(), lib.calls.end(), "pushVideoTrailer h2");
  ASSERT_NE(trailer, lib.calls.end());
  for (auto it = trailer; it != lib.calls.end(); ++it) EXPECT_EQ(it->rfind("pushVideo h", 0), std::string::npos) << *it;
  EXPECT_EQ(lib.calls.back(), "close h2");
}

// With the real library: the recorder's order makes a file with both streams, the split rule reaches it.
TEST_F(EncodeManagerTest, RecordsThroughTheLibrary) {
  const fs::path dir = fs::path(testenv::home()) / "Videos" / "wrapper";
  fs::create_directories(dir);
  foundation::UserDefaults::standard().setInteger(1, "SplitType");
  fake = nullptr;
  EncodeManager m;
  configure(m);
  m.splitTime = 1;
  const std::string path = (dir / "rec.mov").string();
  ASSERT_TRUE(start(m, path));
  std::vector<uint8_t> px(320 * 240 * 4);
  // Sound as the capture gives it: each channel's samples in one half of the buffer.
  std::vector<uint32_t> planar(2 * 1470);
  for (int i = 0; i < 45; i++) {
    for (size_t k = 0; k < px.size(); k++) px[k] = uint8_t(k * 3 + i * 5);
    VIDEO_PACKET p{1005, 320, 240, 1280, px.data(), int32_t(px.size()), 0};
    m.encoderPushVideo(&p, i * 1000.0 / 30);
    for (int s = 0; s < 1470; s++) planar[s] = planar[1470 + s] = uint32_t(int32_t((s % 100 - 50) * 10000000));
    m.encoderPushAudio(soundBuffer(planar));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(m.filesize(), 0);
  m.stopEncoderEncode();
  EXPECT_EQ(m.handle, nullptr);
  for (const std::string name : {"rec.mov", "rec_part2.mov"}) {
    SCOPED_TRACE(name);
    const mediaprobe::Info info = mediaprobe::probe((dir / name).string());
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_NE(info.video(), nullptr);
    ASSERT_NE(info.audio(), nullptr);
    EXPECT_EQ(info.video()->width, 320);
    EXPECT_NEAR(info.length(), name == "rec.mov" ? 1.0 : 0.5, 0.2);
  }
  EXPECT_EQ(loggedStartingWith("设置时间分段，setSplit:line:"), 1);
  EXPECT_EQ(loggedStartingWith("错误码:"), 0);
}
