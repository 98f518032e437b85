// Sound input from the test PulseAudio daemon: device list, non-interleaved halves, left/right separation.
#include <gtest/gtest.h>

#include <algorithm>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <thread>

#include "Collector.h"
#include "platform/capture/CaptureDevice.h"
#include "support/TestEnv.h"

using namespace capture;
using capturetest::Collector;
using capturetest::NotificationLog;

namespace {

struct SoundRig {
  Collector collector{400};
  dispatch::SerialQueueRef queue = dispatch::SerialQueue::create("AudioDataOutputQueue");
  std::shared_ptr<AudioDataOutput> output = std::make_shared<AudioDataOutput>();
  CaptureDeviceInputRef input;
  CaptureSessionRef session = CaptureSession::create();
  NotificationLog log;

  explicit SoundRig(const std::string& deviceName) {
    log.observe(*session);
    for (auto& d : devicesWithMediaType(MediaType::Audio))
      if (d.localizedName == deviceName) input = CaptureDeviceInput::create(d, nullptr);
    if (input) session->addInput(input);
    output->setAudioSettings(AudioSettings{kAudioFormatLinearPCM, 44100, 2, 32, false});
    output->setSampleBufferDelegate(&collector, queue);
    session->addOutput(output);
  }
  // The collector goes with the rig: nothing may reach it afterwards.
  ~SoundRig() {
    session->stopRunning();
    output->setSampleBufferDelegate(nullptr, nullptr);
    queue->sync([] {});
  }
};

// One channel's samples of a buffer: the first half holds channel 1, the second channel 2.
std::vector<int32_t> channel(const SampleBuffer& sb, int c) {
  size_t frames = sb.numSamples();
  std::vector<int32_t> out(frames);
  std::memcpy(out.data(), sb.audioData.data() + static_cast<size_t>(c) * frames * 4, frames * 4);
  return out;
}

double rms(const std::vector<int32_t>& v) {
  double sum = 0;
  for (int32_t s : v) sum += double(s) * double(s);
  return v.empty() ? 0 : std::sqrt(sum / double(v.size())) / 2147483648.0;
}

size_t zeroCrossings(const std::vector<int32_t>& v) {
  size_t n = 0;
  for (size_t i = 1; i < v.size(); ++i) n += (v[i - 1] < 0) != (v[i] < 0);
  return n;
}

// Plays `seconds` of a stereo tone into a sink: 440 Hz at half scale on the left, 1000 Hz at a tenth on the right.
void playStereoTone(const char* sink, double seconds) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "st-test", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr, nullptr, &err);
  ASSERT_TRUE(s) << pa_strerror(err);
  const int chunk = 882;  // 20 ms
  std::vector<int16_t> buf(chunk * 2);
  long frame = 0;
  for (long total = long(seconds * 44100); frame < total;) {
    for (int i = 0; i < chunk; ++i, ++frame) {
      buf[2 * i] = int16_t(16384 * std::sin(2 * M_PI * 440 * double(frame) / 44100));
      buf[2 * i + 1] = int16_t(3277 * std::sin(2 * M_PI * 1000 * double(frame) / 44100));
    }
    ASSERT_EQ(pa_simple_write(s, buf.data(), buf.size() * 2, &err), 0) << pa_strerror(err);
  }
  pa_simple_drain(s, &err);
  pa_simple_free(s);
}

class SoundCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::requirePulse(); }
};

TEST_F(SoundCaptureTest, DeviceListHasTheStandInsAndTheLoopBack) {
  auto devices = devicesWithMediaType(MediaType::Audio);
  auto has = [&](const std::string& id, const std::string& name) {
    for (auto& d : devices)
      if (d.uniqueID == id && d.localizedName == name && d.mediaType == MediaType::Audio) return true;
    return false;
  };
  EXPECT_TRUE(has("BuiltinMicrophone", "Built-in Microphone"));
  EXPECT_TRUE(has("BlackHole2ch_UID", "BlackHole 2ch"));  // the null sink's monitor, under the sink's names
  for (auto& d : devices) EXPECT_EQ(d.localizedName.find("Monitor of"), std::string::npos) << d.localizedName;
  auto def = defaultDeviceWithMediaType(MediaType::Audio);
  ASSERT_TRUE(def);
  EXPECT_EQ(def->localizedName, "Built-in Microphone");

  CaptureError error;
  EXPECT_FALSE(CaptureDeviceInput::create({"NoSuchSource", "No Such Microphone", MediaType::Audio}, &error));
  EXPECT_EQ(error.code, CaptureErrorCode::DeviceNotFound);
}

TEST_F(SoundCaptureTest, LoopBackKeepsLeftAndRightApart) {
  SoundRig rig("BlackHole 2ch");
  ASSERT_TRUE(rig.input);
  rig.session->startRunning();
  ASSERT_TRUE(rig.log.waitFor(SessionEvent::DidStartRunning));
  playStereoTone("BlackHole2ch_UID", 1.0);
  ASSERT_TRUE(rig.collector.waitForCount(30));
  rig.session->stopRunning();
  rig.queue->sync([] {});

  std::vector<int32_t> left, right;
  std::vector<double> leftRates, rightRates;  // crossings a second of each buffer: a glitch spoils one only
  for (auto& r : rig.collector.kept()) {
    const SampleBuffer& sb = *r.buffer;
    ASSERT_EQ(sb.mediaType, MediaType::Audio);
    EXPECT_EQ(sb.audioFormat.channels, 2);
    EXPECT_EQ(sb.audioFormat.bitsPerChannel, 32);
    EXPECT_FALSE(sb.audioFormat.isFloat);
    EXPECT_TRUE(sb.audioFormat.nonInterleaved);
    EXPECT_TRUE(r.onQueue);
    EXPECT_LE(sb.numSamples(), 1024u);
    auto l = channel(sb, 0), rr = channel(sb, 1);
    if (rms(l) < 0.1) continue;  // before and after the tone
    EXPECT_EQ(sb.numSamples(), 1024u);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), rr.begin(), rr.end());
    leftRates.push_back(double(zeroCrossings(l)) * 44100 / double(l.size()));
    rightRates.push_back(double(zeroCrossings(rr)) * 44100 / double(rr.size()));
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  ASSERT_GE(left.size(), 44100u / 2) << "the tone was not captured";
  EXPECT_NEAR(rms(left), 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_NEAR(rms(right), 0.1 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(median(leftRates), 880, 40);
  EXPECT_NEAR(median(rightRates), 2000, 80);
}

TEST_F(SoundCaptureTest, MonoMicrophoneFillsBothHalves) {
  SoundRig rig("Built-in Microphone");
  ASSERT_TRUE(rig.input);
  rig.session->startRunning();
  ASSERT_TRUE(rig.collector.waitForCount(10));
  rig.session->stopRunning();
  auto got = rig.collector.kept().back();
  auto l = channel(*got.buffer, 0), r = channel(*got.buffer, 1);
  EXPECT_GT(rms(l), 0.01);
  EXPECT_EQ(l, r);
  auto times = rig.collector.times();
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
}

TEST_F(SoundCaptureTest, IdleSourceStopsPromptlyAndSessionCanRestart) {
  SoundRig rig("Built-in Output");  // nothing plays into it
  ASSERT_TRUE(rig.input);
  for (int round = 0; round < 2; ++round) {
    rig.session->startRunning();
    EXPECT_TRUE(rig.session->isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.session->stopRunning();
    EXPECT_FALSE(rig.session->isRunning());
  }
}

}  // namespace
