// The whole recorder on the test display and sound server, each figure measured side by side in one run:
//  1. CPU per recorded second against the ffmpeg command line (x11grab + pulse), 1080p30 over a moving
//     pattern, frames delivered and peak memory of both;
//  2. the recorder's CPU as a multiple of x264 alone on the same pictures in YUV 4:2:0;
//  3. 4K at 30 fps on a second display of that size: frames dropped and CPU;
//  4. the stop: time to a finished file and the disk the finish needs beyond the file;
//  5. picture against sound: a window turns white while a beep is heard; offset of each flash and its beep.
// Usage (under scripts/test-env.sh; make bench):
//   bench_recorder [--seconds N] [--long] [--items LIST] [--repeat N]
//                                            --long (or SCREENTAKE_BENCH_LONG=1) adds a 10-minute recording
//                                            for the stop and the offset after a long run; --items runs only
//                                            the items listed (comma-separated, of 1,2,3,3b,4,5; 2 alone
//                                            records without ffmpeg and the idle figures); --repeat runs
//                                            items 1 and 2 that many times
//   bench_recorder scene [--listen]          the scene on $DISPLAY (used by the benchmark itself)
//   bench_recorder record SECONDS PATH       one recording by the recorder (used by the benchmark itself)
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "Floor.h"
#include "MediaFile.h"
#include "Process.h"
#include "RecorderRun.h"
#include "Scene.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr double kFps = 30;
constexpr double kKbps = 8000;
constexpr const char* kLoopback = "BlackHole2ch_UID";

struct Dirs {
  fs::path root, home, out;
  std::vector<std::string> env;  // the recorder's private settings tree
};

Dirs makeDirs() {
  char tmpl[] = "/tmp/bench_recorder.XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  Dirs d;
  d.root = tmpl;
  d.home = d.root / "home";
  d.out = d.root / "out";
  for (const char* sub : {"home/.config", "home/.cache", "home/.local/share", "out", "logs"}) fs::create_directories(d.root / sub);
  d.env = {"HOME=" + d.home.string(), "XDG_CONFIG_HOME=" + (d.home / ".config").string(),
           "XDG_CACHE_HOME=" + (d.home / ".cache").string(), "XDG_DATA_HOME=" + (d.home / ".local/share").string(),
           "QT_QPA_PLATFORM=offscreen"};
  return d;
}

// Runs a short helper command and answers its standard output.
std::string capture(const std::vector<std::string>& argv, const fs::path& scratch) {
  const std::string out = (scratch / "capture.out").string();
  Child c = spawn(argv, {}, out, "/dev/null");
  reap(c);
  std::string s = readFile(out);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A steady tone played into the loop-back device while it lives.
class Tone {
 public:
  explicit Tone(const fs::path& scratch) : scratch_(scratch) {
    index_ = capture({"pactl", "load-module", "module-sine", std::string("sink=") + kLoopback, "frequency=440"}, scratch);
  }
  ~Tone() {
    if (!index_.empty()) capture({"pactl", "unload-module", index_}, scratch_);
  }

 private:
  fs::path scratch_;
  std::string index_;
};

// Beeps of 1000 Hz, 120 ms long, into the loop-back device, 1.0 to 1.5 s apart (so that they fall at every
// phase of the frame clock), while it lives.
class Beeper {
 public:
  Beeper() {
    thread_ = std::thread([this] { play(); });
  }
  ~Beeper() {
    done_ = true;
    thread_.join();
  }
  bool ok() const { return !failed_; }

 private:
  void play() {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = 2205 * 4;  // 50 ms
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "bench-beeper", PA_STREAM_PLAYBACK, kLoopback, "beeps", &spec, nullptr,
                                 &attr, &err);
    if (!s) {
      std::fprintf(stderr, "bench_recorder: cannot play into the loop-back device: %s\n", pa_strerror(err));
      failed_ = true;
      return;
    }
    std::vector<float> block(441);
    int64_t n = 0, nextBeep = 44100 / 2;
    int k = 0;
    const int64_t beepLength = 44100 * 120 / 1000;
    while (!done_) {
      for (auto& v : block) {
        const int64_t into = n - nextBeep;
        v = into >= 0 && into < beepLength ? float(0.5 * std::sin(2 * M_PI * 1000 * double(into) / 44100)) : 0.f;
        if (into == beepLength) nextBeep += 44100 + 44100 * ((k++ * 7) % 11) / 22;
        ++n;
      }
      if (pa_simple_write(s, block.data(), block.size() * 4, &err) < 0) break;
    }
    pa_simple_free(s);
  }
  std::atomic<bool> done_{false}, failed_{false};
  std::thread thread_;
};

// The scene in a process of its own, on the given display.
class Scene {
 public:
  Scene(const std::string& display, bool listen, const fs::path& logs) {
    std::vector<std::string> argv = {selfPath(), "scene"};
    if (listen) argv.push_back("--listen");
    child_ = spawn(argv, {"DISPLAY=" + display}, "/dev/null", (logs / "scene.log").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(listen ? 800 : 500));
  }
  ~Scene() { stop(child_); }

 private:
  Child child_;
};

// A second X server of its own size.
class ExtraDisplay {
 public:
  ExtraDisplay(int width, int height, const fs::path& logs) {
    int n = 200;
    while (n < 400 && (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                       fs::exists("/tmp/.X11-unix/X" + std::to_string(n))))
      ++n;
    name_ = ":" + std::to_string(n);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    child_ = spawn({"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, "/dev/null",
                   (logs / "xvfb4k.log").string());
    for (int i = 0; i < 200 && !ready_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
      ready_ = !xcb_connection_has_error(c);
      xcb_disconnect(c);
    }
  }
  ~ExtraDisplay() { stop(child_); }
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

 private:
  Child child_;
  std::string name_;
  bool ready_ = false;
};

struct Recording {
  bool ok = false;
  std::string path, log;
  Usage usage;
  double seconds = 0;
  double fps = kFps;
  double cpu = 0, stop = 0, idleCpu = 0, idleClosedCpu = 0;
  std::string idleThreads, idleClosedThreads;  // where the idle CPU went, by thread
  std::string recordingThreads;                 // where the CPU went while recording (before the stop)
  double sizeBefore = 0, diskBefore = 0, diskPeak = 0, diskAfter = 0;
  long grabbed = 0, grabDropped = 0, queueDropped = 0, encoderDropped = -1;
  std::string preset = "?";
  VideoCount file;
  double expected() const { return std::round(seconds * fps); }
};

// How a recording is run: its frame rate, the CPU measured after its stop, the CPUs it may use.
struct RunOptions {
  double fps = kFps;
  double idleSeconds = 0;
  std::string cpus;  // for taskset -c; empty: all
};

double field(const std::string& text, const std::string& key) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex("\\b" + key + "=([0-9.]+)"))) return std::atof(m[1].str().c_str());
  return -1;
}

Recording record(const Dirs& d, const std::string& name, double seconds, const std::string& display,
                 const RunOptions& o = {}) {
  Recording r;
  r.seconds = seconds;
  r.fps = o.fps;
  r.path = (d.out / (name + ".mp4")).string();
  r.log = (d.root / "logs" / (name + ".log")).string();
  const std::string out = (d.root / "logs" / (name + ".out")).string();
  std::vector<std::string> env = d.env;
  env.push_back("DISPLAY=" + display);
  env.push_back("BENCH_FPS=" + std::to_string(o.fps));
  env.push_back("BENCH_IDLE_SECONDS=" + std::to_string(o.idleSeconds));
  std::vector<std::string> argv = {selfPath(), "record", std::to_string(seconds), r.path};
  if (!o.cpus.empty()) argv.insert(argv.begin(), {"taskset", "-c", o.cpus});
  Child c = spawn(argv, env, out, r.log);
  r.usage = reap(c);
  const std::string result = readFile(out);
  r.ok = r.usage.exitedOk && result.find("RESULT") != std::string::npos;
  if (!r.ok) {
    std::printf("  recorder run failed (see %s)\n", r.log.c_str());
    return r;
  }
  r.cpu = field(result, "cpu");
  r.stop = field(result, "stop");
  r.sizeBefore = field(result, "sizeBefore");
  r.diskBefore = field(result, "diskBefore");
  r.diskPeak = field(result, "diskPeak");
  r.diskAfter = field(result, "diskAfter");
  r.grabbed = long(field(result, "grabbed"));
  r.grabDropped = long(field(result, "grabDropped"));
  r.queueDropped = long(field(result, "queueDropped"));
  r.idleCpu = field(result, "idle");
  r.idleClosedCpu = field(result, "idleClosed");
  std::smatch t;
  if (std::regex_search(result, t, std::regex("RECORDING_THREADS ([^\n]*)"))) r.recordingThreads = t[1].str();
  if (std::regex_search(result, t, std::regex("IDLE_THREADS ([^\n]*)"))) r.idleThreads = t[1].str();
  if (std::regex_search(result, t, std::regex("IDLE_CLOSED_THREADS ([^\n]*)"))) r.idleClosedThreads = t[1].str();
  std::smatch m;
  const std::string log = readFile(r.log);
  if (std::regex_search(log, m, std::regex("x264 preset \"([a-z]+)\""))) r.preset = m[1].str();
  if (std::regex_search(log, m, std::regex("frames pushed, ([0-9]+) dropped"))) r.encoderDropped = std::atol(m[1].str().c_str());
  r.file = countVideoFrames(r.path);
  return r;
}

struct CliRecording {
  bool ok = false;
  Usage usage;
  long frames = -1, dup = 0, drop = 0;
  std::string path;
};

CliRecording recordCli(const Dirs& d, double seconds, const std::string& display, const std::string& size) {
  CliRecording r;
  r.path = (d.out / "ffmpeg.mp4").string();
  const std::string log = (d.root / "logs" / "ffmpeg.log").string();
  const std::string kbps = std::to_string(int(kKbps)) + "k";
  Child c = spawn({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "x11grab", "-framerate", "30", "-video_size",
                   size, "-i", display, "-f", "pulse", "-i", std::string(kLoopback) + ".monitor", "-t",
                   std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast", "-b:v", kbps, "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-b:a", "128k", r.path},
                  {}, "/dev/null", log);
  if (!c) return r;
  r.usage = reap(c);
  r.ok = r.usage.exitedOk;
  const std::string text = readFile(log);
  std::smatch m;
  const std::regex stats("frame=\\s*([0-9]+).*?dup=([0-9]+) drop=([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stats);
       it != std::sregex_iterator(); ++it) {
    r.frames = std::atol((*it)[1].str().c_str());
    r.dup = std::atol((*it)[2].str().c_str());
    r.drop = std::atol((*it)[3].str().c_str());
  }
  if (r.frames < 0 && std::regex_search(text, m, std::regex("frame=\\s*([0-9]+)"))) r.frames = std::atol(m[1].str().c_str());
  return r;
}

struct Offsets {
  int beeps = 0, flashes = 0, paired = 0;
  double mean = 0, min = 0, max = 0;  // ms, picture after sound > 0
};

// Each beep from `from` to `to` (s) with the flash nearest to it within half a second.
Offsets offsets(const std::vector<double>& beeps, const std::vector<double>& flashes, double from, double to) {
  Offsets o;
  std::vector<double> d;
  for (double f : flashes)
    if (f >= from && f < to) ++o.flashes;
  for (double b : beeps) {
    if (b < from || b >= to) continue;
    ++o.beeps;
    double best = 1e9;
    for (double f : flashes)
      if (std::fabs(f - b) < std::fabs(best)) best = f - b;
    if (std::fabs(best) < 0.5) d.push_back(best * 1000);
  }
  o.paired = int(d.size());
  if (d.empty()) return o;
  o.min = *std::min_element(d.begin(), d.end());
  o.max = *std::max_element(d.begin(), d.end());
  for (double v : d) o.mean += v / double(d.size());
  return o;
}

void printOffsets(const char* label, const Offsets& o) {
  if (o.paired == 0) {
    std::printf("%s no flash within 0.5 s of any of %d beeps (%d flashes)\n", label, o.beeps, o.flashes);
    return;
  }
  std::printf("%s picture %+.0f ms after its sound on average (min %+.0f, max %+.0f; %d of %d beeps paired, each "
              "+-17 ms for the frame interval; target within 40)\n",
              label, o.mean, o.min, o.max, o.paired, o.beeps);
}

std::string ssimText(const FloorRun& f) {
  if (f.ssimAll < 0) return "SSIM not measured (ffmpeg's ssim filter failed)";
  char text[160];
  std::snprintf(text, sizeof text, "SSIM %.4f (Y %.4f; ffmpeg's ssim filter against the source pictures, first %d frames)",
                f.ssimAll, f.ssimY, kSsimFrames);
  return text;
}

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

void printStop(const char* label, const Recording& r) {
  const double grown = r.diskAfter - r.diskBefore;
  const double extra = std::max(0.0, r.diskPeak - r.diskBefore - std::max(0.0, grown));
  std::printf("%s stop to finished file %.3f s (target 0.5), file %.0f MB, free disk needed by the finish beyond "
              "the file %.0f MB (target 0)\n",
              label, r.stop, mb(r.diskAfter), mb(extra));
}

int driver(double seconds, bool longRun, const std::set<std::string>& items, int repeat) {
  auto want = [&](const char* item) { return items.empty() || items.count(item) > 0; };
  const char* display = std::getenv("DISPLAY");
  if (!display || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "bench_recorder: run it under scripts/test-env.sh (make bench): no DISPLAY or PULSE_SERVER\n");
    return 1;
  }
  const Dirs d = makeDirs();
  const fs::path logs = d.root / "logs";
  bool failed = false;
  std::printf("whole recorder: full screen, cursor drawn, 30 fps, quality 0 (%.0f kbit/s), sound from the loop-back "
              "device, %.0f s per run; files and logs in %s\n",
              kKbps, seconds, d.root.c_str());

  // 1. Against the ffmpeg command line, over the moving pattern, a tone on the loop-back device.
  Recording rec;
  FloorRun floor;
  for (int run = 0; run < repeat && (want("1") || want("2") || want("4")); run++) {
    if (repeat > 1) std::printf("-- run %d of %d\n", run + 1, repeat);
    Scene scene(display, false, logs);
    Tone tone(logs);
    RunOptions item1;
    item1.idleSeconds = want("1") ? 20 : 0;
    rec = record(d, "item1", seconds, display, item1);
    CliRecording cli;
    if (want("1")) cli = recordCli(d, seconds, display, "1920x1080");
    failed |= !rec.ok || (want("1") && !cli.ok);
    // 2. x264 alone on the same scene's pictures (it repeats every two seconds).
    if (want("2")) {
      std::vector<AVFrame*> pictures = grabPictures(60, kFps);
      floor = x264Floor(pictures, kFps, seconds, kKbps, rec.preset == "?" ? "veryfast" : rec.preset, d.out.string());
      for (AVFrame*& f : pictures) av_frame_free(&f);
    }
    if (rec.ok) {
      std::printf("1. recorder: CPU %.3f s per recorded second (%.1f ms a frame in the file), %ld frames of %.0f "
                  "expected in the file (grabbed %ld, grab missed %ld, encoder dropped %ld), peak memory %.0f MB, preset %s\n",
                  rec.cpu / seconds, 1000 * rec.cpu / double(std::max(1L, rec.file.frames)), rec.file.frames, rec.expected(), rec.grabbed, rec.grabDropped + rec.queueDropped,
                  rec.encoderDropped, rec.usage.maxRssMB, rec.preset.c_str());
      std::printf("   CPU s by thread while recording: %s\n", rec.recordingThreads.c_str());
      if (want("1"))
        std::printf("   idle after the stop: CPU %.3f s over %.0f s (target 0) with the sound session open for the level "
                  "meter, as a record panel keeps it (%s); %.3f s with it closed, as in the home view (%s)\n",
                  rec.idleCpu, item1.idleSeconds, rec.idleThreads.c_str(), rec.idleClosedCpu,
                  rec.idleClosedThreads.c_str());
    }
    if (!want("1")) {
    } else if (cli.ok) {
      const double cliCpu = cli.usage.cpuSeconds / seconds;
      std::printf("   ffmpeg:   CPU %.3f s per recorded second, %ld frames of %.0f expected delivered by the grab (%ld "
                  "in the file, %ld duplicated, %ld dropped), peak memory %.0f MB\n",
                  cliCpu, cli.frames - cli.dup + cli.drop, std::round(seconds * kFps), cli.frames, cli.dup, cli.drop,
                  cli.usage.maxRssMB);
      if (rec.ok) std::printf("   ratio recorder / ffmpeg CPU = %.2f (target 0.6)\n", rec.cpu / seconds / cliCpu);
    } else {
      std::printf("   ffmpeg run failed (see %s)\n", (logs / "ffmpeg.log").c_str());
    }
    if (!want("2")) {
    } else if (floor.ok && rec.ok)
      std::printf("2. x264 floor (%s, %.0f kbit/s, %d threads, rc-lookahead %d, sync-lookahead 0: as the library "
                  "opens it; the scene's pictures in YUV 4:2:0): CPU %.3f s per second, %d of %d pictures too late, "
                  "%s; recorder = %.2f x floor (target 1.05)\n",
                  rec.preset.c_str(), kKbps, floor.threads, floor.lookahead, floor.cpuPerSecond, floor.late,
                  floor.frames, ssimText(floor).c_str(), rec.cpu / seconds / floor.cpuPerSecond);
    else
      std::printf("2. x264 floor: no pictures or no x264\n");
  }

  // 3. 4K.
  if (want("3")) {
    ExtraDisplay big(3840, 2160, logs);
    if (!big.ready()) {
      std::printf("3. 4K: the 3840x2160 display did not start (see %s)\n", (logs / "xvfb4k.log").c_str());
      failed = true;
    } else {
      Scene scene(big.name(), false, logs);
      Tone tone(logs);
      const Recording r = record(d, "item3", seconds, big.name());
      failed |= !r.ok;
      if (r.ok)
        std::printf("3. 3840x2160 at 30 fps: %ld frames of %.0f expected, dropped %.0f (target 0; grab missed %ld, "
                    "encoder dropped %ld), CPU %.3f s per recorded second, peak memory %.0f MB, preset %s\n",
                    r.file.frames, r.expected(), std::max(0.0, r.expected() - double(r.file.frames)),
                    r.grabDropped + r.queueDropped, r.encoderDropped, r.cpu / seconds, r.usage.maxRssMB, r.preset.c_str());
      // x264 alone on the same pictures: whether the encoding can keep up at all.
      std::vector<AVFrame*> pictures = grabPictures(16, kFps, big.name());
      for (const std::string& preset : {std::string("veryfast"), r.preset}) {
        const FloorRun f = x264Floor(pictures, kFps, seconds, kKbps, preset, d.out.string());
        if (f.ok)
          std::printf("   x264 alone at 4K, %s: CPU %.3f s per second, %d of %d pictures too late for the recorder's "
                      "queue, %s\n",
                      preset.c_str(), f.cpuPerSecond, f.late, f.frames, ssimText(f).c_str());
        if (preset == r.preset) break;
      }
      for (AVFrame*& p : pictures) av_frame_free(&p);
    }
  }
  std::error_code ec;
  fs::remove(d.out / "item3.mp4", ec);

  // 3b. 1080p at 60 fps on 8 CPUs, as on an 8-core machine.
  if (want("3b")) {
    Scene scene(display, false, logs);
    Tone tone(logs);
    RunOptions sixty;
    sixty.fps = 60;
    sixty.cpus = "0-7";
    const Recording r = record(d, "item3b", seconds, display, sixty);
    failed |= !r.ok;
    if (r.ok)
      std::printf("3b. 1920x1080 at 60 fps on 8 CPUs: %ld frames of %.0f expected, dropped %.0f (target 0; grab missed "
                  "%ld, encoder dropped %ld), CPU %.3f s per recorded second, peak memory %.0f MB, preset %s\n",
                  r.file.frames, r.expected(), std::max(0.0, r.expected() - double(r.file.frames)),
                  r.grabDropped + r.queueDropped, r.encoderDropped, r.cpu / seconds, r.usage.maxRssMB, r.preset.c_str());
    if (r.ok && r.preset != rec.preset) {
      // Its SSIM at 1080p, on the scene's pictures of 2.
      std::vector<AVFrame*> pictures = grabPictures(60, kFps);
      const FloorRun f = x264Floor(pictures, kFps, seconds, kKbps, r.preset, d.out.string());
      for (AVFrame*& p : pictures) av_frame_free(&p);
      if (f.ok) std::printf("    x264 alone at 1080p, %s: %s\n", r.preset.c_str(), ssimText(f).c_str());
    } else if (r.ok) {
      std::printf("    (its preset's SSIM at 1080p: as in 2)\n");
    }
  }
  fs::remove(d.out / "item3b.mp4", ec);

  // 4. The stop of the runs above.
  if (rec.ok && want("4")) printStop("4. after a short run:", rec);

  // 5. Picture against sound.
  if (want("5")) {
    Scene scene(display, true, logs);
    Beeper beeper;
    const Recording r = record(d, "item5", std::max(seconds, 15.0), display);
    failed |= !r.ok || !beeper.ok();
    if (r.ok && beeper.ok()) {
      const std::vector<double> beeps = beepTimes(r.path), flashes = flashTimes(r.path);
      printOffsets("5. at the start:", offsets(beeps, flashes, -1, 1e9));
    }
  }

  if (longRun) {
    Scene scene(display, true, logs);
    Beeper beeper;
    const double minutes = 10;
    const Recording r = record(d, "long", minutes * 60, display);
    failed |= !r.ok;
    if (r.ok) {
      printStop("4. after 10 minutes:", r);
      std::printf("   10 minutes: %ld frames of %.0f expected, CPU %.3f s per recorded second, peak memory %.0f MB\n",
                  r.file.frames, r.expected(), r.cpu / r.seconds, r.usage.maxRssMB);
      const std::vector<double> beeps = beepTimes(r.path), flashes = flashTimes(r.path);
      printOffsets("5. first minute:", offsets(beeps, flashes, -1, 60));
      printOffsets("5. last minute: ", offsets(beeps, flashes, r.seconds - 60, 1e9));
      std::printf("   mean offset minute by minute (ms):");
      for (double from = 0; from + 1 < r.seconds; from += 60) {
        const Offsets o = offsets(beeps, flashes, from, from + 60);
        if (o.paired) std::printf(" %+.0f", o.mean);
        else std::printf(" -");
      }
      std::printf("\n");
    }
  } else {
    std::printf("(the 10-minute run for 4 and 5: bench_recorder --long, or SCREENTAKE_BENCH_LONG=1 make bench)\n");
  }
  std::fflush(stdout);
  fs::remove_all(d.out, ec);
  if (!failed) fs::remove_all(d.root, ec);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  av_log_set_level(AV_LOG_ERROR);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "scene") return runScene(argc > 2 && std::strcmp(argv[2], "--listen") == 0);
  if (mode == "record" && argc >= 4) return runRecorder(1, argv, std::atof(argv[2]), argv[3]);
  double seconds = 20;
  const char* envLong = std::getenv("SCREENTAKE_BENCH_LONG");
  bool longRun = envLong && std::strcmp(envLong, "1") == 0;
  std::set<std::string> items;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--long") == 0) longRun = true;
    else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) items.insert(list.substr(at, comma - at));
        at = comma + 1;
      }
    }
  }
  return driver(seconds, longRun, items, repeat);
}
