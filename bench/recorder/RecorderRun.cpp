#include "RecorderRun.h"

#include <sys/stat.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Process.h"
#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "state/AppDelegate.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

void runLoop(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

// Bytes the folder's files take on disk.
uint64_t folderBytes(const fs::path& dir) {
  uint64_t sum = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) sum += uint64_t(st.st_blocks) * 512;
  }
  return sum;
}

double threadCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The most the folder took while it lived (polled every millisecond). Its own CPU is the bench's, not the
// recorder's: cpuSeconds() tells it.
class DiskWatch {
 public:
  explicit DiskWatch(fs::path dir) : dir_(std::move(dir)), thread_([this] {
    while (!done_) {
      peak_ = std::max<uint64_t>(peak_, folderBytes(dir_));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cpu_ = threadCpuNow();
  }) {}
  uint64_t finish() {
    done_ = true;
    thread_.join();
    return std::max<uint64_t>(peak_, folderBytes(dir_));
  }
  double cpuSeconds() const { return cpu_; }

 private:
  fs::path dir_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> peak_{0};
  double cpu_ = 0;
  std::thread thread_;
};

}  // namespace

int runRecorder(int argc, char** argv, double seconds, const std::string& outputPath) {
  QApplication qapp(argc, argv);
  AppDelegate* app = AppDelegate::sharedInstance();
  QVRecordManager* recorder = app->recordManager();
  EncodeManager* encoder = recorder->encodeManager();

  // BENCH_FPS: the frame rate (30); BENCH_IDLE_SECONDS: CPU measured this long after the stop (0).
  const char* fpsText = std::getenv("BENCH_FPS");
  const double fps = fpsText ? std::atof(fpsText) : 30;
  const char* idleText = std::getenv("BENCH_IDLE_SECONDS");
  const double idleSeconds = idleText ? std::atof(idleText) : 0;
  app->fps = fps;
  app->framItemIndex = 0;
  app->isShowMouse = true;
  app->isMouseHight = false;
  app->watermarkType = 0;
  recorder->recordVideoType = QVRecordVideoTypeFullScreen;
  const std::vector<ScreenDescription> screens = recorder->env.screens();
  if (screens.empty()) {
    std::fprintf(stderr, "recorder: no screen\n");
    return 1;
  }
  const ScreenDescription main = screens.front();
  recorder->setScreen(main);
  recorder->setCaptureRect({});
  recorder->recordAudioType = QVRecordAudioTypeSystem;
  recorder->switchRecordType(QVRecordAudioTypeSystem);
  recorder->captrueAudioInputEnable(true);
  app->outputPath = outputPath;
  encoder->fps = fps;
  encoder->videoBitrate = 8000;
  encoder->imageSize = {main.frame.width, main.frame.height};
  runLoop(1.0);  // the sound input settles

  const double cpu0 = selfCpuSeconds();
  if (!recorder->startRecording()) {
    std::fprintf(stderr, "recorder: the recording did not start\n");
    return 1;
  }
  const auto threads0 = threadCpuSeconds();
  runLoop(seconds);
  // Where the CPU went while recording, by thread (before the stop: the library's threads end with it).
  const std::string recordingThreads = threadCpuText(threads0, threadCpuSeconds());

  const fs::path dir = fs::path(outputPath).parent_path();
  std::error_code ec;
  const uint64_t sizeBefore = fs::file_size(outputPath, ec);
  const uint64_t diskBefore = folderBytes(dir);
  DiskWatch watch(dir);
  const auto t0 = std::chrono::steady_clock::now();
  recorder->stopRecording();
  const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const uint64_t diskPeak = watch.finish();
  const double cpu = selfCpuSeconds() - cpu0 - watch.cpuSeconds();
  const uint64_t diskAfter = folderBytes(dir);
  const uint64_t delivered = recorder->captureScreenInput ? recorder->captureScreenInput->deliveredFrameCount() : 0;
  const uint64_t dropped = recorder->captureScreenInput ? recorder->captureScreenInput->droppedFrameCount() : 0;
  const uint64_t queueDropped = recorder->captureScreenOutput ? recorder->captureScreenOutput->droppedSampleCount() : 0;
  // An idle recorder after its stop, as a user leaves it.
  // Then with the sound session closed too, as in the main window's home view.
  double idleCpu = 0, closedCpu = 0;
  std::string idleThreads, closedThreads;
  if (idleSeconds > 0) {
    double before = selfCpuSeconds();
    auto threads = threadCpuSeconds();
    runLoop(idleSeconds);
    idleCpu = selfCpuSeconds() - before;
    idleThreads = threadCpuText(threads, threadCpuSeconds());
    recorder->captrueAudioInputEnable(false);
    runLoop(1.0);
    before = selfCpuSeconds();
    threads = threadCpuSeconds();
    runLoop(idleSeconds);
    closedCpu = selfCpuSeconds() - before;
    closedThreads = threadCpuText(threads, threadCpuSeconds());
  }

  recorder->captrueScreenInputEnable(false);
  app->quitSequence();
  runLoop(0.2);
  std::printf("RESULT cpu=%.3f stop=%.3f sizeBefore=%llu diskBefore=%llu diskPeak=%llu diskAfter=%llu "
              "grabbed=%llu grabDropped=%llu queueDropped=%llu idle=%.3f idleClosed=%.3f\n",
              cpu, stopSeconds, (unsigned long long)sizeBefore, (unsigned long long)diskBefore,
              (unsigned long long)diskPeak, (unsigned long long)diskAfter, (unsigned long long)delivered,
              (unsigned long long)dropped, (unsigned long long)queueDropped, idleCpu, closedCpu);
  std::printf("RECORDING_THREADS %s\n", recordingThreads.c_str());
  if (idleSeconds > 0) std::printf("IDLE_THREADS %s\nIDLE_CLOSED_THREADS %s\n", idleThreads.c_str(), closedThreads.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace bench
