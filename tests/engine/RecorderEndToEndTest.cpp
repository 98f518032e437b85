// The recorder end to end, on the test display and the test sound server: recordings made from code the way
// the application makes them (shared state, recorder, encoder settings of the region controller), read back
// and decoded; the aggregate devices and the default devices on the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <xcb/xcb.h>

#include "DecodedMedia.h"
#include "MediaProbe.h"
#include "PulseProbe.h"
#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "platform/foundation/Log.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"
#include "support/LogLines.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"
#include "support/TestWindow.h"

namespace fs = std::filesystem;
using testenv::TestPatternCamera;
using testenv::TestWindow;

namespace {

constexpr uint32_t kGreen = 0x20c040;
constexpr uint32_t kMagenta = 0xc020c0;
// The stand-in microphone's tone, and the one the tests play as system sound.
constexpr double kMicHz = 440;
constexpr double kLoopHz = 1000;
constexpr double kHeard = 0.05;

// Decoded as a player shows the file (its colour tags honoured), a flat area comes back within a few levels.
bool near(QRgb p, uint32_t rgb, int tol = 8) {
  return std::abs(qRed(p) - int((rgb >> 16) & 0xff)) <= tol && std::abs(qGreen(p) - int((rgb >> 8) & 0xff)) <= tol &&
         std::abs(qBlue(p) - int(rgb & 0xff)) <= tol;
}

// The strongest tone within 2 % of hz: the server's rate matching between its streams shifts the pitch a
// little (a combined stream runs at up to 44364 Hz against 44100).
double bandAmplitude(const std::vector<float>& samples, double hz) {
  double best = 0;
  for (double f = hz * 0.98; f <= hz * 1.02; f += 1) best = std::max(best, testaudio::toneAmplitude(samples, f));
  return best;
}

std::multiset<std::string> moduleNames(testaudio::PulseProbe& probe) {
  std::multiset<std::string> out;
  for (const auto& m : probe.modules()) out.insert(m.name);
  return out;
}

// The server as this process found it, before the shared state made its recorder; given back at the end
// whatever a test left behind, so that the other tests on the server see it unchanged.
struct ServerBefore {
  std::string sink, source;
  std::multiset<std::string> modules;
};
ServerBefore& serverBefore() {
  static ServerBefore s;
  return s;
}

// The aggregate devices of that name now on the server.
std::vector<audio::DeviceInfo> aggregates(const char* name) {
  std::vector<audio::DeviceInfo> found;
  EXPECT_EQ(audio::AudioHardware::shared().findAggregateDevices(name, found), audio::kNoError);
  return found;
}

std::vector<audio::DeviceID> aggregateIDs() {
  std::vector<audio::DeviceID> ids;
  for (const char* name : {"LX-InputDevice", "LX-OutputDevice"})
    for (const auto& d : aggregates(name)) ids.push_back(d.deviceID);
  return ids;
}

class ServerGuard : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!testenv::havePulse()) return;
    testaudio::PulseProbe probe;
    serverBefore() = {probe.defaultSink(), probe.defaultSource(), moduleNames(probe)};
  }
  void TearDown() override {
    if (!testenv::havePulse() || serverBefore().sink.empty()) return;
    for (audio::DeviceID id : aggregateIDs()) audio::AudioHardware::shared().destroyAggregateDevice(id);
    testaudio::PulseProbe probe;
    probe.setDefaultSink(serverBefore().sink);
    probe.setDefaultSource(serverBefore().source);
  }
};
const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new ServerGuard);

using testenv::LogLines;

// Puts the pointer where no test looks for its pattern (the compositor draws the cursor into every frame).
void parkPointer() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 1800, 1000);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

// A tone played as system sound (into "LX-OutputDevice", the default output while sound is recorded), while
// it lives. The stand-in microphone hands over its sound in 2 s blocks, so tests that look at the timing of
// the sound record system sound.
class SystemSoundTone {
 public:
  explicit SystemSoundTone(double hz) : tone_("LX-OutputDevice", hz) { EXPECT_TRUE(tone_.playing()) << "no tone"; }

 private:
  testaudio::Tone tone_;
};

class RecorderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    testenv::ensureGuiApplication();
    parkPointer();
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    encoder = recorder->encodeManager();
  }
  void TearDown() override {
    if (!recorder) return;
    if (recorder->status != QVRecordStatusStopped) recorder->stopRecording();
    recorder->captrueScreenInputEnable(false);
    recorder->captrueVideoInputEnable(false);
    recorder->captrueAudioInputEnable(false);
    testenv::runMainLoop(0.1);
  }

  // A green window with a magenta rectangle in its middle, at root (200, 150), 320 x 240.
  std::unique_ptr<TestWindow> showPattern() {
    auto window = std::make_unique<TestWindow>(200, 150, 320, 240, kGreen, "st-e2e-pattern");
    window->addRect(80, 60, 160, 120, kMagenta);
    window->show();
    EXPECT_TRUE(testenv::waitFor([] {
      windowserver::Image img = windowserver::imageOfScreenRect({200, 150, 320, 240});
      return !img.isNull() && (img.pixel(160, 120) & 0xffffff) == kMagenta;
    })) << "the pattern is not on the display";
    return window;
  }
  // The pattern in a picture whose top-left corner is root (x0, y0).
  static void expectPattern(const QImage& picture, int x0, int y0) {
    auto at = [&](int x, int y) { return picture.pixel(x - x0, y - y0); };
    EXPECT_TRUE(near(at(360, 270), kMagenta)) << std::hex << at(360, 270);
    EXPECT_TRUE(near(at(215, 165), kGreen)) << std::hex << at(215, 165);
    EXPECT_TRUE(near(at(505, 375), kGreen)) << std::hex << at(505, 375);
    EXPECT_FALSE(near(at(190, 140), kGreen)) << "outside the window";
  }

  // The sound source, as the sound-source choice sets it.
  void useSound(unsigned long type) {
    recorder->recordAudioType = type;
    recorder->switchRecordType(type);
    recorder->captrueAudioInputEnable(true);
  }

  // A screen start as the region controller makes it: screen, region (none: the whole screen), output path,
  // encoder settings.
  std::string startScreen(unsigned long source, const Rect& region, unsigned long sound = QVRecordAudioTypeMicrophone) {
    app->fps = 25;
    recorder->recordVideoType = source;
    const std::vector<ScreenDescription> screens = recorder->env.screens();
    EXPECT_FALSE(screens.empty());
    if (screens.empty()) return {};
    const ScreenDescription main = screens.front();
    recorder->setScreen(main);
    recorder->setCaptureRect(region);
    useSound(sound);
    app->outputPath = AppDelegate::createoutputPath(true);
    encoder->fps = app->fps.load();
    encoder->videoBitrate = 5000;
    encoder->imageSize = region.isZero() ? EncodeImageSize{main.frame.width, main.frame.height}
                                         : EncodeImageSize{region.width, region.height};
    EXPECT_TRUE(recorder->startRecording());
    EXPECT_EQ(recorder->status, QVRecordStatusRecording);
    return app->outputPath.get();
  }
  std::string startFullScreen(unsigned long sound = QVRecordAudioTypeMicrophone) {
    return startScreen(QVRecordVideoTypeFullScreen, {}, sound);
  }

  // The recording's sound holds the tone: the stand-in microphone's, or one played as system sound. From
  // `from` seconds of the sound on. The tone is measured in quarter seconds and averaged over them: where a
  // pause or a restarted capture joins two stretches the tone's phase jumps, and over the whole sound the
  // two sides could cancel.
  static void expectTone(const std::string& path, double hz, double from = 0) {
    const decoded::Sound s = decoded::sound(path);
    ASSERT_EQ(s.sampleRate, 44100);
    const size_t first = static_cast<size_t>(from * s.sampleRate);
    const size_t quarter = static_cast<size_t>(s.sampleRate / 4);
    ASSERT_GE(s.mono.size(), first + quarter);
    const std::vector<float> part(s.mono.begin() + static_cast<long>(first), s.mono.end());
    EXPECT_GT(decoded::peak(part), kHeard);
    double sum = 0;
    size_t quarters = 0;
    for (size_t at = 0; at + quarter <= part.size(); at += quarter, ++quarters)
      sum += bandAmplitude(std::vector<float>(part.begin() + static_cast<long>(at),
                                              part.begin() + static_cast<long>(at + quarter)), hz);
    EXPECT_GT(sum / static_cast<double>(quarters), kHeard) << "the " << hz << " Hz tone";
  }

  AppDelegate* app = nullptr;
  QVRecordManager* recorder = nullptr;
  EncodeManager* encoder = nullptr;
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

TEST_F(RecorderEndToEnd, FullScreenRecordingShowsTheDisplayWithMicrophoneSound) {
  const auto window = showPattern();
  const std::vector<audio::DeviceID> aggregatesBefore = aggregateIDs();
  LogLines log;
  const auto starting = Clock::now();
  const std::string path = startFullScreen();
  const auto recording = Clock::now();
  testenv::runMainLoop(3.0);
  const double recorded = since(recording);
  // The sound counts from the moment the start begins, the pictures from the first frame: a slow start (a
  // sanitizer build) lengthens the sound only.
  const double sinceStarting = since(starting);
  recorder->stopRecording();
  EXPECT_EQ(recorder->status, QVRecordStatusStopped);
  EXPECT_FALSE(app->recording);
  ASSERT_TRUE(recorder->captureScreenSession);
  EXPECT_FALSE(recorder->captureScreenSession->isRunning()) << "the screen is still grabbed after the stop";
  // No device came or went: the device watch leaves the aggregates alone.
  EXPECT_FALSE(log.contains("audio devices changed"));
  EXPECT_EQ(aggregateIDs(), aggregatesBefore);

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << path << ": " << info.error;
  ASSERT_TRUE(info.video() && info.audio());
  EXPECT_EQ(info.video()->codec, "h264");
  EXPECT_EQ(info.video()->width, 1920);
  EXPECT_EQ(info.video()->height, 1080);
  // The picture spans the recording (the stand-in microphone hands over its sound in 2 s blocks); a busy
  // machine may lose the first frame's wait and the frames its grab could not take.
  if (!testenv::kSanitizerBuild) {
    EXPECT_NEAR(decoded::steadyFrameRate(path), 25.0, 2.0);
    EXPECT_LT(info.video()->span, recorded + 0.2);
    EXPECT_GT(info.video()->span, recorded - 0.6);
  }
  EXPECT_EQ(info.audio()->codec, "aac");
  EXPECT_LT(info.audio()->span, sinceStarting + 0.3)
      << "sound from before the start (the start took " << sinceStarting - recorded << " s)";
  expectTone(path, kMicHz);

  const QImage picture = decoded::pictureAt(path, 1.5);
  ASSERT_EQ(picture.size(), QSize(1920, 1080));
  expectPattern(picture, 0, 0);
}

// The sound runs from the first picture to the stop as the picture does: a source that only begins to
// deliver after the start (a suspended one; a capture opened just before it) has silence before its first
// sound, and what is still on its way at the stop (a sound queue behind, on a loaded machine) is taken
// before the file is finished.
TEST_F(RecorderEndToEnd, SoundEndsWithThePicture) {
  struct Case {
    const char* what;
    double sourceAwayFor;  // seconds from the start the sound source delivers nothing
    double queueBehind;    // seconds the sound queue is held up before the stop
  } cases[] = {
      {"a plain recording", 0, 0},
      {"a source that delivers from 0.5 s after the start on", 0.5, 0},
      {"the sound queue 0.3 s behind at the stop", 0, 0.3},
  };
  SystemSoundTone tone(kLoopHz);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testaudio::PulseProbe probe;
    useSound(QVRecordAudioTypeSystem);
    ASSERT_TRUE(recorder->audioDeviceInput);
    // The loop-back device: a sink whose monitor is recorded.
    const std::string loopback = recorder->audioDeviceInput->device().uniqueID;
    if (c.sourceAwayFor > 0) {
      ASSERT_TRUE(probe.suspendSink(loopback, true)) << loopback;
    }
    const std::string path = startFullScreen(QVRecordAudioTypeSystem);
    if (c.sourceAwayFor > 0) {
      testenv::runMainLoop(c.sourceAwayFor);
      probe.suspendSink(loopback, false);
    }
    testenv::runMainLoop(3.0 - c.sourceAwayFor - c.queueBehind);
    if (c.queueBehind > 0) {
      const double behind = c.queueBehind + 0.1;
      recorder->audioOutputQueue->async([behind] { std::this_thread::sleep_for(std::chrono::duration<double>(behind)); });
      testenv::runMainLoop(c.queueBehind);
    }
    recorder->stopRecording();

    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_TRUE(info.video() && info.audio());
    const double soundEnd = info.audio()->start + info.audio()->span;
    const double pictureEnd = info.video()->start + info.video()->span;
    std::printf("%s: sound %.3f..%.3f, picture %.3f..%.3f: the sound ends %.3f s after the picture\n", c.what,
                info.audio()->start, soundEnd, info.video()->start, pictureEnd, soundEnd - pictureEnd);
    // A sanitizer build's capture lags too far behind.
    if (!testenv::kSanitizerBuild) { EXPECT_NEAR(soundEnd, pictureEnd, 0.15) << "the sound ends with the picture"; }
    expectTone(path, kLoopHz, c.sourceAwayFor + 0.2);
  }
}

// Frames taken before a stop that still wait for the main thread (a busy one, on a loaded machine) go into
// the file: the picture ends with the sound, on what the screen showed at the stop. Screen frames, and those
// of a camera recording.
TEST_F(RecorderEndToEnd, FramesStillHandedOffAtTheStopAreRecorded) {
  constexpr uint32_t kCover = 0x2040e0;
  const auto window = showPattern();
  SystemSoundTone tone(kLoopHz);
  // The tone's way to the loop-back device settles first (its first second may lose some sound, which the
  // sound's clock only makes up over a longer recording).
  useSound(QVRecordAudioTypeSystem);
  testenv::runMainLoop(1.0);
  for (const bool cameraRecording : {false, true}) {
    SCOPED_TRACE(cameraRecording ? "the camera" : "a screen area");
    std::string path;
    auto camera = std::make_shared<TestPatternCamera>(640, 480, 30);
    std::optional<testenv::ScopedCamera> listed;
    if (cameraRecording) {
      listed.emplace(camera);
      recorder->selectedVideoDevice = TestPatternCamera::device();
      recorder->recordVideoType = QVRecordVideoTypeCamera;
      useSound(QVRecordAudioTypeSystem);
      recorder->captrueVideoInputEnable(true);
      ASSERT_TRUE(testenv::waitFor([&] {
        testenv::runMainLoop(0.05);
        return encoder->imageSize.get().width == 640;
      }));
      app->outputPath = AppDelegate::createoutputPath(true);
      path = app->outputPath.get();
      ASSERT_TRUE(recorder->startRecording());
    } else {
      // The pattern's window, root (200, 150), in screen points.
      const double mainHeight = recorder->env.screens().at(0).frame.height;
      path = startScreen(QVRecordVideoTypeArea, {200, mainHeight - 150 - 240, 320, 240}, QVRecordAudioTypeSystem);
      // At 10 frames a second three or four frames wait for the main thread below (fewer than the grab's pool
      // holds: it takes no frame while all of its buffers are held).
      ASSERT_TRUE(recorder->captureScreenInput);
      recorder->captureScreenInput->minFrameDuration = 0.1;
    }
    testenv::runMainLoop(1.5);
    // The screen changes, and from then on to the stop the main thread runs nothing else.
    std::optional<TestWindow> cover;
    if (!cameraRecording) {
      cover.emplace(200, 150, 320, 240, kCover, "st-e2e-cover");
      cover->show();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    recorder->stopRecording();
    if (cameraRecording) recorder->captrueVideoInputEnable(false);

    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_TRUE(info.video() && info.audio());
    const double soundEnd = info.audio()->start + info.audio()->span;
    const double pictureEnd = info.video()->start + info.video()->span;
    std::printf("%s: sound %.3f..%.3f, picture %.3f..%.3f\n", cameraRecording ? "camera" : "screen",
                info.audio()->start, soundEnd, info.video()->start, pictureEnd);
    if (!testenv::kSanitizerBuild) { EXPECT_NEAR(pictureEnd, soundEnd, 0.15) << "the picture ends with the sound"; }
    if (cameraRecording) continue;
    const QImage last = decoded::pictureAt(path, info.length() + 1);
    ASSERT_EQ(last.size(), QSize(320, 240));
    EXPECT_TRUE(near(last.pixel(160, 120), kCover)) << "the last picture is from before the stop: " << std::hex
                                                    << last.pixel(160, 120);
    const QImage before = decoded::pictureAt(path, 1.0);
    ASSERT_EQ(before.size(), QSize(320, 240));
    EXPECT_TRUE(near(before.pixel(160, 120), kMagenta)) << std::hex << before.pixel(160, 120);
  }
}

TEST_F(RecorderEndToEnd, AreaRecordingKeepsItsRegionAtEveryStart) {
  const auto window = showPattern();
  const double mainHeight = recorder->env.screens().at(0).frame.height;
  // Root (100, 100), 800 x 600, in screen points (origin bottom left).
  const Rect region{100, mainHeight - 100 - 600, 800, 600};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string path = startScreen(QVRecordVideoTypeArea, region);
    testenv::runMainLoop(1.0);
    recorder->stopRecording();
    EXPECT_EQ(recorder->captureRect(), region);

    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_TRUE(info.video());
    EXPECT_EQ(info.video()->width, 800);
    EXPECT_EQ(info.video()->height, 600);
    const QImage picture = decoded::pictureAt(path, 0.5);
    ASSERT_EQ(picture.size(), QSize(800, 600));
    expectPattern(picture, 100, 100);
  }
}

TEST_F(RecorderEndToEnd, PausedStretchIsLeftOut) {
  // Pictures do not wait for microphone access (the sound-source choice asks for that).
  auto granted = recorder->env.checkCaptureAudio;
  recorder->env.checkCaptureAudio = [] { return false; };
  SystemSoundTone tone(kLoopHz);
  // The stretches are measured where they begin and end: a slow start or stop (a loaded machine, a sanitizer
  // build) lengthens neither.
  const auto starting = Clock::now();
  const std::string path = startFullScreen(QVRecordAudioTypeSystem);
  const auto recording = Clock::now();
  testenv::runMainLoop(1.0);
  const double before = since(recording);
  const double soundBefore = since(starting);  // the sound counts from the moment the start begins
  recorder->pauseRecording();
  EXPECT_EQ(recorder->status, QVRecordStatusPaused);
  testenv::runMainLoop(2.0);
  recorder->resumeRecording();
  const auto resumed = Clock::now();
  EXPECT_EQ(recorder->status, QVRecordStatusResumed);
  testenv::runMainLoop(1.0);
  const double recorded = before + since(resumed);
  const double soundRecorded = soundBefore + since(resumed);
  recorder->stopRecording();
  recorder->env.checkCaptureAudio = granted;

  // A kept pause would add its 2 s; a busy machine may lose up to the last moment's frames and sound.
  auto expectRecorded = [&](double seconds, const char* what, double upTo) {
    EXPECT_LT(seconds, upTo + 0.3) << what;
    EXPECT_GT(seconds, recorded - 0.6) << what;
  };
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.audio());
  expectRecorded(info.audio()->span, "sound is left out of the pause too", soundRecorded);
  if (!testenv::kSanitizerBuild) {
    ASSERT_TRUE(info.video());
    expectRecorded(info.length(), "length", soundRecorded);
    expectRecorded(info.video()->span, "picture", recorded);
  }
  expectTone(path, kLoopHz);
}

TEST_F(RecorderEndToEnd, SoundCaptureOpensTheChosenDeviceByItsUniqueID) {
  // A second built-in source: the device records name both "Built-in Microphone", the capture layer lists
  // them by their descriptions.
  testaudio::PulseProbe probe;
  ASSERT_TRUE(probe.connected());
  const std::string fifo = testenv::home() + "/internal-mic.fifo";
  const uint32_t module = probe.loadModule(
      "module-pipe-source", "source_name=st_e2e_internal file=" + fifo +
                                " format=float32le rate=44100 channels=1 source_properties=\"device.description='Internal "
                                "Mic' device.bus=pci device.form_factor=internal\"");
  ASSERT_NE(module, 0xFFFFFFFFu);
  std::optional<SonyxDevice> internal;
  ASSERT_TRUE(testenv::waitFor([&] {
    for (const auto& d : SonyxDevice::inputDevices())
      if (d.UID == "st_e2e_internal") internal = d;
    return internal.has_value();
  }));
  EXPECT_EQ(internal->name, "Built-in Microphone");

  recorder->recordAudioType = QVRecordAudioTypeMicrophone;
  for (const std::string uid : {"st_e2e_internal", "BuiltinMicrophone"}) {
    for (const auto& d : SonyxDevice::inputDevices())
      if (d.UID == uid) recorder->selectInputDevice = d;
    recorder->captrueAudioInputEnable(true);
    ASSERT_TRUE(recorder->audioDeviceInput) << uid;
    EXPECT_EQ(recorder->audioDeviceInput->device().uniqueID, uid);
    recorder->captrueAudioInputEnable(false);
  }
  testenv::runMainLoop(0.1);
  probe.unloadModule(module);
}

// The sessions are replaced on the main thread while their queues deliver (the sanitizer builds watch the
// capture lock); the recording goes on.
TEST_F(RecorderEndToEnd, SessionsReopenedWhileBuffersFlow) {
  useSound(QVRecordAudioTypeMicrophone);
  for (int round = 0; round < 4; ++round) {
    recorder->captrueScreenInputEnable(true);
    recorder->captrueAudioInputEnable(true);
    testenv::runMainLoop(0.15);
  }
  // During a recording the device watch reopens the sound session.
  const std::string path = startFullScreen(QVRecordAudioTypeMicrophone);
  for (int round = 0; round < 4; ++round) {
    testenv::runMainLoop(0.15);
    recorder->captrueAudioInputEnable(true);
  }
  testenv::runMainLoop(0.3);
  recorder->stopRecording();
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  EXPECT_GT(info.length(), 0.5);
}

TEST_F(RecorderEndToEnd, SoundOnlyRecordingIsAnMp3OfItsLength) {
  app->audioExtensionTitle = [] { return std::string(".mp3"); };
  recorder->recordVideoType = QVRecordVideoTypeAudioOnly;
  SystemSoundTone tone(kLoopHz);
  useSound(QVRecordAudioTypeSystem);
  app->outputPath = AppDelegate::createoutputPath(false);
  app->audioExtensionTitle = nullptr;
  const std::string path = app->outputPath.get();
  EXPECT_EQ(fs::path(path).extension(), ".mp3");

  ASSERT_TRUE(recorder->startRecording());
  const auto recording = Clock::now();
  EXPECT_FALSE(recorder->captureScreenSession && recorder->captureScreenSession->isRunning());
  testenv::runMainLoop(2.0);
  const double recorded = since(recording);
  recorder->stopRecording();

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_EQ(info.streams.size(), 1u);
  ASSERT_TRUE(info.audio());
  EXPECT_EQ(info.audio()->codec, "mp3");
  EXPECT_NEAR(info.length(), recorded, 0.3) << "as long as the recording took (measured)";
  expectTone(path, kLoopHz);
}

TEST_F(RecorderEndToEnd, CameraRecordingIsTheMirroredCamera) {
  auto camera = std::make_shared<TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  recorder->selectedVideoDevice = TestPatternCamera::device();
  app->fps = 25;
  app->framItemIndex = 1;
  recorder->recordVideoType = QVRecordVideoTypeCamera;
  encoder->imageSize = EncodeImageSize{};
  encoder->fps = 0;
  encoder->videoBitrate = 0;
  useSound(QVRecordAudioTypeMicrophone);

  // The camera panel: while it waits, the camera path sets the encoder's size, rate and bit rate.
  recorder->captrueVideoInputEnable(true);
  ASSERT_TRUE(testenv::waitFor([&] {
    testenv::runMainLoop(0.05);
    return encoder->imageSize.get().width == 640;
  }));
  EXPECT_EQ(encoder->imageSize.get().height, 480);
  EXPECT_EQ(encoder->fps.load(), 25);
  EXPECT_EQ(encoder->videoBitrate.load(), 5000);

  app->outputPath = AppDelegate::createoutputPath(true);
  const std::string path = app->outputPath.get();
  ASSERT_TRUE(recorder->startRecording());
  const auto recording = Clock::now();
  EXPECT_FALSE(recorder->captureScreenSession && recorder->captureScreenSession->isRunning());
  testenv::runMainLoop(2.0);
  const double recorded = since(recording);
  recorder->stopRecording();

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  EXPECT_EQ(info.video()->width, 640);
  EXPECT_EQ(info.video()->height, 480);
  // As long as the recording took (measured: a loaded machine runs the loop long). The stand-in microphone
  // hands over its sound 2 s late in blocks: none of it from before the start.
  EXPECT_LT(info.length(), recorded + 0.3);
  if (!testenv::kSanitizerBuild) {
    EXPECT_GT(info.video()->span, recorded - 0.6);
  }
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(640, 480));
  // The pattern has red on the left, blue on the right and a white square at the top left.
  EXPECT_TRUE(near(picture.pixel(100, 240), 0x0000ff)) << std::hex << picture.pixel(100, 240);
  EXPECT_TRUE(near(picture.pixel(540, 240), 0xff0000)) << std::hex << picture.pixel(540, 240);
  EXPECT_TRUE(near(picture.pixel(640 - 32, 32), 0xffffff)) << std::hex << picture.pixel(640 - 32, 32);
  EXPECT_FALSE(near(picture.pixel(32, 32), 0xffffff));
}

TEST_F(RecorderEndToEnd, StartThatCannotRecordAnswersFalse) {
  auto camera = std::make_shared<TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  struct Case {
    const char* name;
    unsigned long source;
    std::function<std::string()> prepare;  // the output path
    const char* logged;
  };
  const Case cases[] = {
      {"a folder that cannot be written", QVRecordVideoTypeFullScreen,
       [&] {
         recorder->setScreen(recorder->env.screens().at(0));
         recorder->setCaptureRect({});
         encoder->imageSize = {1920, 1080};
         return std::string("/proc/no-such-folder/recording.mp4");
       },
       "开始编码失败"},
      {"a camera that cannot be opened", QVRecordVideoTypeCamera,
       [&] {
         recorder->selectedVideoDevice = TestPatternCamera::device();
         camera->failOpen = true;
         return AppDelegate::createoutputPath(true);
       },
       "videoInputError == "},
  };
  useSound(QVRecordAudioTypeMicrophone);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->recordVideoType = c.source;
    app->outputPath = c.prepare();
    LogLines log;
    EXPECT_FALSE(recorder->startRecording());
    EXPECT_EQ(recorder->status, QVRecordStatusStopped);
    EXPECT_FALSE(recorder->isWorking);
    EXPECT_FALSE(app->recording);
    EXPECT_FALSE(encoder->isWorking);
    EXPECT_TRUE(log.contains(c.logged));
    testenv::runMainLoop(0.3);
    EXPECT_FALSE(fs::exists(app->outputPath.get()));
  }
}

TEST_F(RecorderEndToEnd, DeviceArrivingDuringARecordingKeepsItsAggregatesUntilTheStop) {
  testaudio::PulseProbe probe;
  ASSERT_TRUE(probe.connected());
  const std::vector<audio::DeviceID> before = aggregateIDs();
  ASSERT_EQ(before.size(), 2u);
  auto tone = std::make_unique<SystemSoundTone>(kLoopHz);
  const std::string path = startFullScreen(QVRecordAudioTypeSystem);
  testenv::runMainLoop(0.3);
  const uint32_t added = probe.loadModule(
      "module-null-sink", "sink_name=st_e2e_arrived sink_properties=\"device.description='Arrived Speaker'\"");
  ASSERT_NE(added, 0xFFFFFFFFu);
  testenv::runMainLoop(1.5);
  EXPECT_EQ(aggregateIDs(), before) << "rebuilt during the recording";
  // PulseAudio 16 aborts when a stream that was playing into a removed combine sink moves back into the
  // new one of the same name as it starts: the tone ends before the stop rebuilds "LX-OutputDevice".
  tone.reset();
  recorder->stopRecording();
  const std::vector<audio::DeviceID> after = aggregateIDs();
  EXPECT_EQ(after.size(), 2u);
  EXPECT_NE(after, before) << "rebuilt at the stop";
  recorder->captrueAudioInputEnable(false);
  probe.unloadModule(added);

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video() && info.audio());
  if (!testenv::kSanitizerBuild) { EXPECT_NEAR(info.audio()->span, info.video()->span, 0.25) << "the sound went on"; }
  expectTone(path, kLoopHz, 1.0);
}

TEST_F(RecorderEndToEnd, AggregatesAndDefaultsOnTheServer) {
  testaudio::PulseProbe probe;
  ASSERT_TRUE(probe.connected());
  auto device = [](const std::string& uid) {
    std::vector<audio::DeviceInfo> all;
    audio::AudioHardware::shared().devices(all);
    for (const auto& d : all)
      if (d.uid == uid) return d;
    return audio::DeviceInfo{};
  };

  // Made with the recorder.
  const auto inputs = aggregates("LX-InputDevice"), outputs = aggregates("LX-OutputDevice");
  ASSERT_EQ(inputs.size(), 1u);
  ASSERT_EQ(outputs.size(), 1u);
  const audio::DeviceInfo lxIn = inputs[0], lxOut = outputs[0];

  // What is played into "LX-OutputDevice" is heard on the output and on the loop-back device; the input
  // aggregate carries the microphone and what the loop-back device plays.
  auto tone = std::make_unique<testaudio::Tone>(lxOut.sinkName, 1000);
  ASSERT_TRUE(tone->playing());
  testenv::runMainLoop(0.3);  // the combined streams start up
  for (const char* monitor : {"BuiltinOutput.monitor", "BlackHole2ch_UID.monitor"}) {
    const std::vector<float> heard = probe.record(monitor, 0.5);
    EXPECT_GT(bandAmplitude(heard, kLoopHz), kHeard) << monitor;
  }
  const std::vector<float> mixed = probe.record(lxIn.sourceName, 1.0);
  EXPECT_GT(bandAmplitude(mixed, kMicHz), kHeard) << "the microphone in LX-InputDevice";
  EXPECT_GT(bandAmplitude(mixed, kLoopHz), kHeard) << "the loop-back device in LX-InputDevice";
  tone.reset();

  // The sound source sets the server's default source and sink.
  testenv::runMainLoop(0.6);  // the aggregates' records are looked up 0.5 s after they were made
  const std::string loopSource = device("BlackHole2ch_UID").sourceName;
  const struct { unsigned long type; std::string source; } table[] = {
      {QVRecordAudioTypeSystem, loopSource},
      {QVRecordAudioTypeMicrophone, "BuiltinMicrophone"},
      {QVRecordAudioTypeBoth, lxIn.sourceName},
      {QVRecordAudioTypeNone, lxIn.sourceName},
  };
  for (const auto& row : table) {
    recorder->switchRecordType(row.type);
    // Another client may hear of a new default a little later (PipeWire's pulse server).
    EXPECT_TRUE(testenv::waitFor([&] { return probe.defaultSource() == row.source; })) << row.type;
    EXPECT_TRUE(testenv::waitFor([&] { return probe.defaultSink() == lxOut.sinkName; })) << row.type;
  }

  // A second start destroys the aggregates and makes them again: one of each.
  const auto modulesWithAggregates = moduleNames(probe);
  {
    QVRecordManager second;
    testenv::runMainLoop(0.6);
    const auto inputsAgain = aggregates("LX-InputDevice"), outputsAgain = aggregates("LX-OutputDevice");
    ASSERT_EQ(inputsAgain.size(), 1u);
    ASSERT_EQ(outputsAgain.size(), 1u);
    EXPECT_NE(inputsAgain[0].deviceID, lxIn.deviceID);
    EXPECT_NE(outputsAgain[0].deviceID, lxOut.deviceID);
    EXPECT_EQ(moduleNames(probe), modulesWithAggregates);
    for (const auto& [name, description] : probe.sinks()) EXPECT_EQ(name.find("LX-OutputDevice."), std::string::npos);
  }

  // The quit: both aggregates destroyed by name, the defaults from before the first switch given back.
  for (const auto& d : SonyxDevice::inputDevices())
    if (d.name == "LX-InputDevice") {
      EXPECT_EQ(recorder->destroyAggregateDevice(d.deviceID), 0);
      break;
    }
  for (const auto& d : SonyxDevice::outputDevices())
    if (d.name == "LX-OutputDevice") {
      EXPECT_EQ(recorder->destroyAggregateDevice(d.deviceID), 0);
      break;
    }
  recorder->restoreSystemDefaults();
  EXPECT_TRUE(aggregates("LX-InputDevice").empty());
  EXPECT_TRUE(aggregates("LX-OutputDevice").empty());
  EXPECT_EQ(probe.defaultSink(), serverBefore().sink);
  EXPECT_EQ(probe.defaultSource(), serverBefore().source);
  EXPECT_TRUE(testenv::waitFor([&] { return moduleNames(probe) == serverBefore().modules; }))
      << "every module of the aggregates is unloaded";
}
