#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "MediaProbe.h"
#include "Recording.h"
#include "encoder/MediaEncoder.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;
using recording::Spec;

namespace {

std::string folder(const std::string& name) {
  fs::path p = fs::path(testenv::home()) / "Videos" / name;
  fs::create_directories(p);
  return p.string();
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Collects what the library writes to stderr while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    path_ = folder("logs") + "/stderr-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
    std::fflush(stderr);
    saved_ = ::dup(2);
    FILE* f = std::fopen(path_.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  static inline int counter_ = 0;
  std::string path_;
  int saved_ = -1;
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

pid_t spawnChild(const std::vector<std::string>& args, const std::string& stdoutPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(RECORD_CHILD));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (stdoutPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, RECORD_CHILD, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A small tmpfs mounted over a folder for one test (root only), so that the disk fills for real.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    fs::create_directories(dir);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

bool finishedWithIndex(const std::string& path) {
  const auto boxes = mediaprobe::topLevelBoxes(path);
  return contains(boxes, "moov") && !contains(boxes, "moof");
}

}  // namespace

// The whole call order, for every container the library writes; each file read back with libavformat.
TEST(MediaEncoder, RecordsEveryContainerThroughTheWholeCallOrder) {
  struct Case {
    const char* name;
    bool video, audio;
    const char* videoCodec;  // "" when the file has no pictures
    const char* audioCodec;
  };
  const Case cases[] = {
      {"a.mov", true, true, "h264", "aac"},       {"a.mp4", true, true, "h264", "aac"},
      {"a.m4v", true, true, "h264", "aac"},       {"a.flv", true, true, "h264", "aac"},
      {"a.avi", true, true, "h264", "mp3"},       {"a.mp3", false, true, "", "mp3"},
      {"a.wav", false, true, "", "pcm_s16le"},    {"a.m4a", false, true, "", "aac"},
      {"silent.mp4", true, false, "h264", ""},    {"voice.mp4", false, true, "", "aac"},
      {"UPPER.MP4", true, true, "h264", "aac"},
  };
  const std::string dir = folder("containers");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec;
    spec.path = dir + "/" + c.name;
    spec.video = c.video;
    spec.audio = c.audio;
    const recording::Result r = recording::record(spec);
    EXPECT_EQ(r.setOutputPath, 0);
    EXPECT_EQ(r.limitTime, 1);
    EXPECT_EQ(r.limitSize, 1);
    EXPECT_GE(r.encode, 0);
    EXPECT_EQ(r.videoFailures + r.audioFailures, 0);
    EXPECT_EQ(r.drops, 0);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.close, 0);
    EXPECT_NEAR(r.encodedMs, 2000, 100);

    const mediaprobe::Info info = mediaprobe::probe(spec.path);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.streams.size(), size_t(c.video) + size_t(c.audio));
    if (c.video) {
      ASSERT_NE(info.video(), nullptr);
      EXPECT_EQ(info.video()->codec, c.videoCodec);
      EXPECT_EQ(info.video()->width, 320);
      EXPECT_EQ(info.video()->height, 240);
      EXPECT_NEAR(info.video()->span, 2.0, 0.2);
    }
    if (c.audio) {
      ASSERT_NE(info.audio(), nullptr);
      EXPECT_EQ(info.audio()->codec, c.audioCodec);
      EXPECT_EQ(info.audio()->sampleRate, 44100);
      EXPECT_EQ(info.audio()->channels, 2);
      EXPECT_NEAR(info.audio()->span, 2.0, 0.2);
    }
    EXPECT_NEAR(info.length(), 2.0, 0.2);
    EXPECT_NEAR(double(r.fileSize), double(fs::file_size(spec.path)), 0.1 * double(fs::file_size(spec.path)));
    const std::string ext = fs::path(c.name).extension().string();
    if (ext == ".mp4" || ext == ".mov" || ext == ".m4v" || ext == ".m4a" || ext == ".MP4") {
      // Rewritten with a normal index: no fragments left.
      const auto boxes = mediaprobe::topLevelBoxes(spec.path);
      EXPECT_TRUE(contains(boxes, "moov"));
      EXPECT_FALSE(contains(boxes, "moof"));
    }
  }
  EXPECT_EQ(filesIn(dir).size(), std::size(cases)) << "no temporary file is left behind";
}

TEST(MediaEncoder, SoundTrackComesOutAt128kbit) {
  Spec spec;
  spec.path = folder("bitrate") + "/tone.m4a";
  spec.video = false;
  spec.seconds = 4;
  ASSERT_TRUE(recording::record(spec).done);
  const double kbit = fs::file_size(spec.path) * 8 / 4.0 / 1000;
  EXPECT_NEAR(kbit, 128, 16);
}

TEST(MediaEncoder, PausedRecordingLeavesNoGap) {
  Spec spec;
  spec.path = folder("pause") + "/paused.mp4";
  spec.seconds = 2;
  spec.pauseAfterFrame = 29;  // one second recorded, a wall-clock pause of one second, one more second
  spec.pauseSeconds = 1.0;
  const recording::Result r = recording::record(spec);
  ASSERT_TRUE(r.done);
  const mediaprobe::Info info = mediaprobe::probe(spec.path);
  ASSERT_TRUE(info.opened);
  EXPECT_NEAR(info.length(), 2.0, 0.2);
  EXPECT_NEAR(info.video()->span, 2.0, 0.2);
}

// Solid colours come out in BT.709 limited range; odd sizes are padded by repeating the last row/column.
TEST(MediaEncoder, ConvertsColoursAndPadsOddSizes) {
  struct Case {
    const char* name;
    uint32_t bgra;  // as a little-endian word: 0xAARRGGBB
    int width, height;
    mediaprobe::Yuv expected;
    int rowPadding = 0;
  };
  const Case cases[] = {
      {"white", 0xffffffff, 64, 48, {235, 128, 128}}, {"black", 0xff000000, 64, 48, {16, 128, 128}},
      {"red", 0xffff0000, 64, 48, {63, 102, 240}},    {"green", 0xff00ff00, 64, 48, {173, 42, 26}},
      {"blue", 0xff0000ff, 64, 48, {32, 240, 118}},   {"odd-red", 0xffff0000, 65, 49, {63, 102, 240}},
      {"padded-rows-green", 0xff00ff00, 63, 47, {173, 42, 26}, 36},
  };
  const std::string dir = folder("colours");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec;
    spec.path = dir + "/" + c.name + ".mp4";
    spec.audio = false;
    spec.width = c.width;
    spec.height = c.height;
    spec.seconds = 0.2;
    spec.colour = c.bgra;
    spec.rowPadding = c.rowPadding;
    ASSERT_TRUE(recording::record(spec).done);
    int w = 0, h = 0;
    // The last pixel of the padded picture.
    const int evenW = c.width + (c.width & 1), evenH = c.height + (c.height & 1);
    auto yuv = mediaprobe::firstFrameSample(spec.path, evenW - 1, evenH - 1, &w, &h);
    ASSERT_TRUE(yuv.has_value());
    EXPECT_EQ(w, evenW);
    EXPECT_EQ(h, evenH);
    EXPECT_NEAR(yuv->y, c.expected.y, 3);
    EXPECT_NEAR(yuv->u, c.expected.u, 3);
    EXPECT_NEAR(yuv->v, c.expected.v, 3);
  }
}

// Solid colours through the encoder and back as a player shows them: the picture is converted with the matrix
// and range the file's tags name, so those must be the ones the conversion at push used. Every container
// with pictures carries the tags.
TEST(MediaEncoder, SolidColoursComeBackAsTheyWereRecorded) {
  struct Case {
    const char* name;
    uint32_t bgra;  // as a little-endian word: 0xAARRGGBB
    const char* ext = ".mp4";
  };
  const Case cases[] = {
      {"red", 0xffff0000},      {"green", 0xff00ff00},      {"blue", 0xff0000ff},       {"yellow", 0xffffff00},
      {"cyan", 0xff00ffff},     {"magenta", 0xffff00ff},    {"white", 0xffffffff},      {"black", 0xff000000},
      {"grey", 0xff808080},     {"skin", 0xffe0a070},       {"navy", 0xff102060},       {"red-mov", 0xffff0000, ".mov"},
      {"green-m4v", 0xff00ff00, ".m4v"}, {"blue-flv", 0xff0000ff, ".flv"}, {"magenta-avi", 0xffff00ff, ".avi"},
  };
  const mediaprobe::ColourTags bt709Limited{AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709};
  const std::string dir = folder("colours-back");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec;
    spec.path = dir + "/" + c.name + c.ext;
    spec.audio = false;
    spec.width = 64;
    spec.height = 48;
    spec.seconds = 0.2;
    spec.colour = c.bgra;
    ASSERT_TRUE(recording::record(spec).done);
    mediaprobe::ColourTags stream, frame;
    const auto rgb = mediaprobe::firstFrameRgb(spec.path, 32, 24, &stream, &frame);
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(frame, bt709Limited) << "range " << frame.range << " primaries " << frame.primaries << " transfer "
                                   << frame.transfer << " matrix " << frame.matrix;
    if (std::string(c.ext) != ".avi" && std::string(c.ext) != ".flv") {
      EXPECT_EQ(stream, bt709Limited);
    }
    const int r = (c.bgra >> 16) & 255, g = (c.bgra >> 8) & 255, b = c.bgra & 255;
    EXPECT_NEAR(rgb->r, r, 4);
    EXPECT_NEAR(rgb->g, g, 4);
    EXPECT_NEAR(rgb->b, b, 4);
  }
}

TEST(MediaEncoder, SplitsByTimeIntoFurtherFilesWithoutGap) {
  struct Case {
    const char* name;
    bool video;
    double seconds;
    std::vector<std::string> files;
    double soundAfterPicture = 0;
  };
  const Case cases[] = {
      {"rec.mp4", true, 3.5, {"rec.mp4", "rec_part2.mp4", "rec_part3.mp4", "rec_part4.mp4"}},
      {"rec.flv", true, 2.5, {"rec.flv", "rec_part2.flv", "rec_part3.flv"}},
      {"rec.m4a", false, 2.5, {"rec.m4a", "rec_part2.m4a", "rec_part3.m4a"}},
      // The sound far behind (a loaded machine): the picture has ended while the cuts still wait for it.
      {"late.flv", true, 2.5, {"late.flv", "late_part2.flv", "late_part3.flv"}, 0.5},
      {"late.mp4", true, 2.5, {"late.mp4", "late_part2.mp4", "late_part3.mp4"}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder(std::string("split-time-") + c.name);
    Spec spec;
    spec.path = dir + "/" + c.name;
    spec.video = c.video;
    spec.seconds = c.seconds;
    spec.limitSeconds = 1;
    spec.soundAfterPicture = c.soundAfterPicture;
    const recording::Result r = recording::record(spec);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(filesIn(dir), c.files);
    double audioTotal = 0;
    for (size_t i = 0; i < c.files.size(); i++) {
      SCOPED_TRACE(c.files[i]);
      const mediaprobe::Info info = mediaprobe::probe(dir + "/" + c.files[i]);
      ASSERT_TRUE(info.opened) << info.error;
      ASSERT_NE(info.audio(), nullptr);
      EXPECT_EQ(info.video() != nullptr, c.video);
      const double expected = i + 1 < c.files.size() ? 1.0 : c.seconds - (c.files.size() - 1);
      EXPECT_NEAR(info.length(), expected, 0.2);
      if (c.video) {
        EXPECT_NEAR(info.video()->span, expected, 0.1);
      }
      audioTotal += info.audio()->span;
    }
    // Sound and picture go on across the cuts: nothing missing, nothing doubled.
    EXPECT_NEAR(audioTotal, c.seconds, 0.1);
  }
}

// Frames are missing (dropped before the encoder while the pusher runs ahead of it, the sound with it; or a
// long stretch of them over one cut or several): each part still holds the picture and the sound of one span
// of the limit's length, and the parts add up to the recording.
TEST(MediaEncoder, SplitPartsKeepTheirSpanWhenFramesAreDropped) {
  struct Case {
    const char* name;
    int width, height;
    double speed;
    int skipEvery, skipFrom, skipTo;
  };
  const Case cases[] = {
      // Large frames pushed as fast as possible: the encoder's queue drops some.
      {"every-fourth.mp4", 1280, 720, 0, 4, -1, -1},
      {"gap-over-a-cut.mp4", 320, 240, 8, 0, 50, 75},      // 1.67 s to 2.5 s, the cut at 2 s
      {"gap-over-two-cuts.mp4", 320, 240, 8, 0, 100, 190},  // 3.33 s to 6.33 s: a part without a new picture
      {"gap-over-a-cut.flv", 320, 240, 8, 0, 50, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder(std::string("split-drops-") + c.name);
    Spec spec;
    spec.path = dir + "/" + c.name;
    spec.width = c.width;
    spec.height = c.height;
    spec.noise = true;
    spec.seconds = 7;
    spec.speed = c.speed;
    spec.skipEvery = c.skipEvery;
    spec.skipFrom = c.skipFrom;
    spec.skipTo = c.skipTo;
    spec.limitSeconds = 2;
    const recording::Result r = recording::record(spec);
    ASSERT_TRUE(r.done);
    const auto files = filesIn(dir);
    ASSERT_EQ(files.size(), 4u);
    double video = 0, audio = 0;
    for (size_t i = 0; i < files.size(); i++) {
      SCOPED_TRACE(files[i]);
      const mediaprobe::Info info = mediaprobe::probe(dir + "/" + files[i]);
      ASSERT_TRUE(info.opened) << info.error;
      ASSERT_TRUE(info.video() && info.audio());
      const double expected = i + 1 < files.size() ? 2.0 : 1.0;
      EXPECT_NEAR(info.audio()->span, expected, 0.05);
      EXPECT_NEAR(info.video()->span, expected, 2.0 / 30 + 0.01);
      EXPECT_NEAR(info.video()->span, info.audio()->span, 1.0 / 30 + 0.03) << "picture and sound of one span";
      video += info.video()->span;
      audio += info.audio()->span;
    }
    EXPECT_NEAR(audio, 7.0, 0.1);
    EXPECT_NEAR(video, 7.0, 0.15);
  }
}

// Every part but the last ends near the limit, the first one too: the encoder, which holds 20 and more frames
// before the first comes out and spends far more than the bit rate at the start of noise, is kept to the rate.
TEST(MediaEncoder, SplitsBySizeNearTheLimit) {
  struct Case {
    double kbps;
    int megabytes;
    double seconds;
  };
  const Case cases[] = {
      {8000, 1, 5},   // about a megabyte a second
      {2000, 1, 10},  // a part of four seconds
      {16000, 1, 3},  // half a second: fewer frames than the encoder holds
      {16000, 2, 4},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(int(c.kbps)) + "k-" + std::to_string(c.megabytes) + "MB";
    SCOPED_TRACE(label);
    const std::string dir = folder("split-size-" + label);
    Spec spec;
    spec.path = dir + "/big.mp4";
    spec.seconds = c.seconds;
    spec.noise = true;
    spec.videoKbps = c.kbps;
    spec.limitMegabytes = c.megabytes;
    spec.speed = 2;  // a loaded machine still takes every frame
    const recording::Result r = recording::record(spec);
    ASSERT_TRUE(r.done);
    const auto files = filesIn(dir);
    const double limit = c.megabytes * 1e6;
    const double expectedParts = c.seconds * (c.kbps + 128) * 1000 / 8 / limit;
    ASSERT_GE(files.size(), size_t(std::floor(expectedParts * 0.85)));
    ASSERT_EQ(files[0], "big.mp4");
    double total = 0;
    uintmax_t bytes = 0;
    for (size_t i = 0; i < files.size(); i++) {
      SCOPED_TRACE(files[i]);
      if (i > 0) {
        EXPECT_EQ(files[i], "big_part" + std::to_string(i + 1) + ".mp4");
      }
      const std::string path = dir + "/" + files[i];
      const mediaprobe::Info info = mediaprobe::probe(path);
      ASSERT_TRUE(info.opened) << info.error;
      ASSERT_NE(info.video(), nullptr);
      ASSERT_NE(info.audio(), nullptr);
      total += info.video()->span;
      bytes += fs::file_size(path);
      if (i + 1 < files.size()) {
        // The cut falls where the bytes written, those still queued and the frames inside the encoder reach
        // the limit.
        EXPECT_LE(double(fs::file_size(path)), 1.15 * limit);
        EXPECT_GE(double(fs::file_size(path)), 0.7 * limit);
      }
    }
    EXPECT_NEAR(total, c.seconds, 0.15 + r.drops / 30.0) << "a frame dropped before a cut leaves a gap";
    EXPECT_NEAR(double(r.fileSize), double(bytes), 0.05 * double(bytes)) << "the size counts every file";
  }
}

TEST(MediaEncoder, FurtherFileNameTakenGetsASuffix) {
  const std::string dir = folder("split-taken");
  { std::ofstream(dir + "/rec_part2.mov") << "not ours"; }
  Spec spec;
  spec.path = dir + "/rec.mov";
  spec.seconds = 1.5;
  spec.limitSeconds = 1;
  ASSERT_TRUE(recording::record(spec).done);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"rec.mov", "rec_part2.mov", "rec_part2_1.mov"}));
  EXPECT_EQ(readFile(dir + "/rec_part2.mov"), "not ours");
  EXPECT_TRUE(mediaprobe::probe(dir + "/rec_part2_1.mov").opened);
}

// A recording process killed at an arbitrary moment leaves a file that opens and holds what came before.
TEST(MediaEncoder, KilledRecordingStaysReadable) {
  const std::vector<std::string> names = {"k.mp4", "k.mov", "k.m4v", "k.m4a", "k.flv", "k.avi", "k.mp3", "k.wav"};
  const std::string dir = folder("killed");
  std::vector<pid_t> pids;
  for (const auto& n : names) pids.push_back(spawnChild({dir + "/" + n, "30", "--realtime"}, dir + "/" + n + ".out"));
  for (pid_t p : pids) ASSERT_GT(p, 0);
  // Each is killed once it has pushed 4.5 s (frame 134 at 30 a second), however slowly a loaded machine
  // started it.
  std::vector<bool> killed(pids.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::find(killed.begin(), killed.end(), false) != killed.end() && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < pids.size(); i++)
      if (!killed[i] && readFile(dir + "/" + names[i] + ".out").find("frame 134\n") != std::string::npos) {
        ::kill(pids[i], SIGKILL);
        killed[i] = true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (size_t i = 0; i < pids.size(); i++) {
    EXPECT_TRUE(killed[i]) << names[i] << " never reached 4.5 s";
    if (!killed[i]) ::kill(pids[i], SIGKILL);
  }
  for (pid_t p : pids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    const std::string path = dir + "/" + n;
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << info.error;
    const bool video = n != "k.m4a" && n != "k.mp3" && n != "k.wav";
    EXPECT_EQ(info.video() != nullptr, video);
    ASSERT_NE(info.audio(), nullptr);
    // About 4.5 s were recorded; at most the last two or three are lost.
    EXPECT_GE(info.audio()->span, 1.5);
    if (video) {
      EXPECT_GE(info.video()->span, 1.5);
    }
    if (n == "k.mp4" || n == "k.mov" || n == "k.m4v" || n == "k.m4a") {
      EXPECT_TRUE(contains(mediaprobe::topLevelBoxes(path), "moof"));
    }
    // The header's length is kept up to date while recording: players show the length, not 0:00.
    if (n == "k.flv") {
      const auto seconds = mediaprobe::flvHeaderSeconds(path);
      ASSERT_TRUE(seconds.has_value());
      EXPECT_GE(*seconds, 1.5);
      EXPECT_LE(*seconds, 4.6);
    }
    if (n == "k.avi") {
      EXPECT_GE(info.video()->headerFrames, 45);
      EXPECT_LE(info.video()->headerFrames, info.video()->packets);
    }
  }
}

// Writes that fail (here past a file-size limit, as on a full disk) end the recording: every later push
// fails, the error is logged once, the stop still completes and the file written so far opens.
TEST(MediaEncoder, WriteFailureEndsTheRecordingReadably) {
  const std::string dir = folder("full");
  const std::vector<std::string> names = {"full.mp4", "full.flv"};
  std::vector<pid_t> pids;
  for (const auto& name : names) {
    const std::string path = dir + "/" + name;
    pids.push_back(spawnChild({path, "4", "--realtime", "--noise", "--fsize-limit", "600000"}, path + ".out"));
  }
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(names[i]);
    ASSERT_GT(pids[i], 0);
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string path = dir + "/" + names[i];
    const std::string out = readFile(path + ".out");
    int encode = -99, firstFailed = -99, after = -1, succeeded = -1, frames = 0, done = 0, close = -99;
    long long size = -1;
    const size_t at = out.find("encode ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "encode %d firstFailed %d after %d succeeded %d frames %d done %d close %d size %lld", &encode,
                          &firstFailed, &after, &succeeded, &frames, &done, &close, &size),
              8);
    EXPECT_EQ(encode, 0);
    EXPECT_GE(firstFailed, 1);
    EXPECT_LT(firstFailed, frames - 10);
    EXPECT_GT(after, 0);
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(close, 0);
    const std::string err = readFile(path + ".out.err");
    EXPECT_EQ(occurrences(err, "failed while"), 1) << err;
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_GT(info.length(), 0.2);
    EXPECT_FALSE(fs::exists(dir + "/." + names[i] + ".finishing"));
    EXPECT_NEAR(double(size), double(fs::file_size(path)), 0.02 * double(fs::file_size(path)))
        << "the size counts the bytes that reached the file";
  }
}

TEST(MediaEncoder, RefusesBadPathsAndCallsOutOfOrder) {
  const std::string dir = folder("refused");
  struct PathCase {
    std::string path;
    int expected;
  };
  const PathCase paths[] = {
      {dir + "/a.mkv", MEDIA_ENCODER_EPATH},         {dir + "/noextension", MEDIA_ENCODER_EPATH},
      {dir + "/missing/a.mp4", MEDIA_ENCODER_EPATH}, {dir + "/file.mp4/a.mp4", MEDIA_ENCODER_EPATH},
      {"", MEDIA_ENCODER_EARG},
  };
  { std::ofstream(dir + "/file.mp4") << "x"; }
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.path);
    MediaEncoder* h = apiEncoderCreate();
    EXPECT_EQ(apiEncoderSetOutputPath(h, c.path.c_str()), c.expected);
    apiEncoderSetImageSize(h, 320, 240);
    EXPECT_LT(apiEncoderEncode(h), 0);
    EXPECT_EQ(apiEncoderClose(h), 0);
  }

  MediaEncoder* h = apiEncoderCreate();
  EXPECT_EQ(apiEncoderSetOutputPath(h, nullptr), MEDIA_ENCODER_EARG);
  EXPECT_EQ(apiEncoderSetOutputPath(h, (dir + "/ok.mp3").c_str()), 0);
  EXPECT_EQ(apiEncoderSetImageSize(h, 320, 240), 0);
  EXPECT_EQ(apiEncoderEncode(h), MEDIA_ENCODER_ESTATE) << "an mp3 with no sound settings has nothing to record";
  EXPECT_EQ(apiEncoderSetAudioSrcContext(h, 2, 44100, 1), MEDIA_ENCODER_EARG);
  EXPECT_EQ(apiEncoderSetImageFormat(h, 7), MEDIA_ENCODER_EARG);
  EXPECT_EQ(apiEncoderSetImageSize(h, 0, 240), MEDIA_ENCODER_EARG);
  EXPECT_EQ(apiEncoderSetFps(h, 0), MEDIA_ENCODER_EARG);
  EXPECT_EQ(apiEncoderSetLimitTime(h, 0), 1);
  EXPECT_EQ(apiEncoderSetLimitTime(h, 20), 1);
  EXPECT_EQ(apiEncoderSetLimitSize(h, 10), 1);
  EXPECT_LT(apiEncoderSetLimitSize(h, -1), 0);
  EXPECT_LT(apiEncodeIsDone(h), 0) << "not started";
  EXPECT_LT(apiEncodePushVideoTrailer(h), 0);
  EXPECT_EQ(apiEncoderGetFileSize(h), 0);
  std::vector<uint8_t> px(320 * 240 * 4);
  VIDEO_PACKET good{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, 320, 240, 1280, px.data(), int32_t(px.size()), 0};
  EXPECT_LT(apiEncoderPushVideo(h, &good, 0), 0) << "not started";
  EXPECT_EQ(apiEncoderClose(h), 0);
  EXPECT_EQ(apiEncoderClose(h), MEDIA_ENCODER_EHANDLE) << "a closed handle is refused, not touched";
  EXPECT_EQ(apiEncoderSetFps(nullptr, 30), MEDIA_ENCODER_EHANDLE);
  EXPECT_EQ(apiEncodeIsDone(nullptr), MEDIA_ENCODER_EHANDLE);

  // Bad frame records, and settings after the start.
  h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, (dir + "/v.mp4").c_str());
  apiEncoderSetImageSize(h, 320, 240);
  ASSERT_EQ(apiEncoderEncode(h), 0);
  struct PacketCase {
    const char* what;
    VIDEO_PACKET p;
  };
  const PacketCase packets[] = {
      {"no pixels", {1005, 320, 240, 1280, nullptr, int32_t(px.size()), 0}},
      {"short buffer", {1005, 320, 240, 1280, px.data(), int32_t(px.size()) - 1, 0}},
      {"short rows", {1005, 320, 240, 1279, px.data(), int32_t(px.size()), 0}},
      {"unknown format", {7, 320, 240, 1280, px.data(), int32_t(px.size()), 0}},
      {"no width", {1005, 0, 240, 1280, px.data(), int32_t(px.size()), 0}},
  };
  for (const PacketCase& c : packets) EXPECT_EQ(apiEncoderPushVideo(h, &c.p, 0), MEDIA_ENCODER_EARG) << c.what;
  EncoderAudioFrame sound{px.data(), 64, 0};
  EXPECT_EQ(apiEncoderPushAudio(h, &sound), MEDIA_ENCODER_ENOSTREAM) << "this recording has no sound";
  EXPECT_EQ(apiEncoderSetFps(h, 25), MEDIA_ENCODER_ESTATE);
  EXPECT_EQ(apiEncoderSetOutputPath(h, (dir + "/w.mp4").c_str()), MEDIA_ENCODER_ESTATE);
  EXPECT_EQ(apiEncoderEncode(h), MEDIA_ENCODER_ESTATE);
  EXPECT_EQ(apiEncoderPushVideo(h, &good, 0), 0);
  EXPECT_EQ(apiEncodePushVideoTrailer(h), 0);
  EXPECT_EQ(apiEncodePushAudioTrailer(h), 0) << "a trailer for a stream the file lacks is accepted";
  EXPECT_LT(apiEncoderPushVideo(h, &good, 40), 0) << "after the trailer";
  while (apiEncodeIsDone(h) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(apiEncoderClose(h), 0);
  EXPECT_TRUE(mediaprobe::probe(dir + "/v.mp4").opened);
}

TEST(MediaEncoder, CloseWithoutTrailersKeepsTheFile) {
  const std::string path = folder("closed") + "/early.mp4";
  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetAudioSrcContext(h, 2, 44100, 2);
  apiEncoderSetImageSize(h, 320, 240);
  apiEncoderSetFps(h, 30);
  ASSERT_EQ(apiEncoderEncode(h), 0);
  std::vector<uint8_t> px;
  std::vector<int32_t> tone;
  for (int i = 0; i < 90; i++) {
    recording::fillFrame(px, 320, 240, i, false, 0);
    VIDEO_PACKET p{1005, 320, 240, 1280, px.data(), int32_t(px.size()), 0};
    apiEncoderPushVideo(h, &p, i * 1000 / 30);
    recording::fillTone(tone, i * 1470, 1470);
    EncoderAudioFrame a{reinterpret_cast<uint8_t*>(tone.data()), int32_t(tone.size() * 4), 0};
    apiEncoderPushAudio(h, &a);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(apiEncoderClose(h), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_GT(info.length(), 0.5);
}

// Frames pushed faster than the encoder can take them are dropped, counted and the count logged at close; when
// the last ones were dropped, the last picture lasts up to them, so the picture still lasts the recording.
TEST(MediaEncoder, FullQueueDropsAndCountsFrames) {
  const std::string path = folder("drops") + "/fast.mp4";
  std::vector<uint8_t> px;
  recording::fillFrame(px, 1920, 1080, 0, true, 0);
  int drops = 0, queued = 0, lastRc = 0;
  StderrCapture capture;
  {
    MediaEncoder* h = apiEncoderCreate();
    apiEncoderSetOutputPath(h, path.c_str());
    apiEncoderSetImageSize(h, 1920, 1080);
    // Scaled frames wait as pushed (a copy at push, the scaling on the encoder's thread): the queue fills
    // however slow the push is (a sanitizer build).
    apiEncoderSetOutputSize(h, 1280, 720);
    apiEncoderSetFps(h, 30);
    apiEncoderSetVideoBitrate(h, 8000);
    ASSERT_EQ(apiEncoderEncode(h), 0);
    for (int i = 0; i < 150; i++) {
      VIDEO_PACKET p{1005, 1920, 1080, 1920 * 4, px.data(), int32_t(px.size()), 0};
      int rc = apiEncoderPushVideo(h, &p, i * 33);
      if (rc == 1) drops++;
      if (rc == 0) queued++;
      lastRc = rc;
    }
    apiEncodePushVideoTrailer(h);
    apiEncodePushAudioTrailer(h);
    while (apiEncodeIsDone(h) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    apiEncoderClose(h);
  }
  const std::string err = capture.text();
  EXPECT_GT(drops, 0);
  EXPECT_EQ(drops + queued, 150);
  EXPECT_NE(err.find("150 frames pushed, " + std::to_string(drops) + " dropped"), std::string::npos) << err;
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened);
  EXPECT_EQ(info.video()->packets, queued + (lastRc == 1 ? 1 : 0)) << "the last picture again, where the last was dropped";
  EXPECT_NEAR(info.video()->span, 150 * 0.033, 0.034);
}

// The finished MP4-family file keeps every frame, the last one with its duration, and seeks.
TEST(MediaEncoder, FinishedFileKeepsEveryFrameAndSeeks) {
  const std::string dir = folder("every-frame");
  for (const char* name : {"a.mp4", "a.mov", "a.m4v", "silent.mp4"}) {
    SCOPED_TRACE(name);
    Spec spec;
    spec.path = dir + "/" + name;
    spec.audio = std::string(name) != "silent.mp4";
    spec.seconds = 3;  // 90 frames, a key frame every 2 s
    const recording::Result r = recording::record(spec);
    ASSERT_TRUE(r.done);
    ASSERT_EQ(r.videoFailures + r.drops, 0);
    EXPECT_TRUE(finishedWithIndex(spec.path));
    const mediaprobe::Decoded d = mediaprobe::decodeVideo(spec.path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.frames, 90);
    EXPECT_EQ(d.errors, 0);
    EXPECT_NEAR(d.firstPts, 0.0, 0.001);
    EXPECT_NEAR(d.lastPts, 89 / 30.0, 0.002);
    const mediaprobe::Info info = mediaprobe::probe(spec.path);
    EXPECT_NEAR(info.duration, 3.0, 0.05) << "the last frame lasts a frame";
    EXPECT_NEAR(info.video()->span, 3.0, 0.04);
    const auto at = mediaprobe::seekAndDecode(spec.path, 2.5);
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(*at, 2.0, 0.04) << "seeking lands on the key frame before";
  }
  EXPECT_EQ(filesIn(dir).size(), 4u);
}

// The finish writes the index after the fragments: a file larger than the free disk left still finishes.
TEST(MediaEncoder, FinishNeedsNoFreeDiskBeyondTheFile) {
  const std::string dir = folder("finish-small-disk");
  SmallDisk disk(dir, "18m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Spec spec;
  spec.path = dir + "/long.mp4";
  spec.seconds = 12;
  spec.noise = true;
  spec.videoKbps = 8000;
  const recording::Result r = recording::record(spec);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.videoFailures + r.audioFailures, 0);
  ASSERT_GT(fs::file_size(spec.path), 18u << 19) << "the file must take more than half the disk";
  EXPECT_TRUE(finishedWithIndex(spec.path));
  const mediaprobe::Decoded d = mediaprobe::decodeVideo(spec.path);
  EXPECT_EQ(d.frames, 360 - r.drops);
  EXPECT_EQ(d.errors, 0);
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"long.mp4"});
}

// A disk that fills is known before media is lost: every frame and sound accepted is in the file, which ends
// at its last whole fragment with its index.
TEST(MediaEncoder, FullDiskKeepsEverythingAccepted) {
  const std::string dir = folder("disk-full");
  SmallDisk disk(dir, "8m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (const char* name : {"full.mp4", "full.mov"}) {
    SCOPED_TRACE(name);
    Spec spec;
    spec.path = dir + "/" + name;
    spec.seconds = 20;
    spec.noise = true;
    spec.videoKbps = 8000;
    const recording::Result r = recording::record(spec);
    ASSERT_TRUE(r.done);
    ASSERT_GT(r.firstFailedFrame, 30) << "the disk holds a few seconds";
    EXPECT_EQ(r.successesAfterFailure, 0);
    EXPECT_TRUE(finishedWithIndex(spec.path));
    const mediaprobe::Decoded d = mediaprobe::decodeVideo(spec.path);
    // The disk may fill between a frame's picture and its sound: count the pictures accepted.
    EXPECT_EQ(d.frames, r.videoAccepted) << "every frame accepted is kept";
    EXPECT_EQ(d.errors, 0);
    const mediaprobe::Info info = mediaprobe::probe(spec.path);
    ASSERT_NE(info.audio(), nullptr);
    EXPECT_NEAR(info.audio()->span, r.firstFailedFrame / 30.0, 0.1) << "and all the sound";
    fs::remove(spec.path);
  }
}

// The folder removed while recording: the pushes say so, and what was recorded is saved again from the
// open file, in the folder made again or, where that cannot be, in the cache folder.
TEST(MediaEncoder, RemovedFolderIsNoticedAndTheRecordingRescued) {
  struct Case {
    const char* name;
    bool blockFolder;  // a file takes the folder's name: the rescue goes to the cache folder
  };
  const Case cases[] = {{"r.mp4", false}, {"r.flv", false}, {"r.avi", false}, {"r.m4a", false}, {"c.mov", true}};
  const char* cache = std::getenv("XDG_CACHE_HOME");
  ASSERT_NE(cache, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder(std::string("removed-") + c.name);
    Spec spec;
    spec.path = dir + "/" + c.name;
    spec.video = std::string(c.name) != "r.m4a";
    spec.seconds = 4;
    spec.speed = 4;
    int lastCode = 0;
    StderrCapture capture;
    const recording::Result r = recording::record(spec, [&](MediaEncoder*, int frame) {
      if (frame != 45) return;
      fs::remove_all(dir);
      if (c.blockFolder) std::ofstream(dir) << "in the way";
    });
    const std::string err = capture.text();
    (void)lastCode;
    ASSERT_TRUE(r.done);
    EXPECT_GE(r.firstFailedFrame, 45) << "the pushes report the removal";
    EXPECT_LT(r.firstFailedFrame, 100);
    EXPECT_EQ(r.successesAfterFailure, 0);
    const std::string saved = c.blockFolder ? std::string(cache) + "/" + c.name : spec.path;
    EXPECT_NE(err.find("saved as " + saved), std::string::npos) << err;
    const mediaprobe::Info info = mediaprobe::probe(saved);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_GE(info.length(), 1.4) << "what came before the removal is kept";
    if (c.blockFolder) {
      fs::remove(dir);
      fs::remove(saved);
    }
  }
}

// A hidden file left by an older finish that was killed goes at the next recording into that folder, when
// the recording it belongs to is intact.
TEST(MediaEncoder, StaleFinishingFileOfAnIntactRecordingIsRemoved) {
  const std::string dir = folder("stale");
  Spec first;
  first.path = dir + "/intact.mp4";
  first.seconds = 0.5;
  ASSERT_TRUE(recording::record(first).done);
  { std::ofstream(dir + "/broken.mp4") << "not a recording"; }
  for (const char* n : {".intact.mp4.finishing", ".broken.mp4.finishing", ".gone.mp4.finishing"})
    std::ofstream(dir + "/" + n) << "half a copy";
  Spec next;
  next.path = dir + "/next.mp4";
  next.seconds = 0.5;
  ASSERT_TRUE(recording::record(next).done);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{".broken.mp4.finishing", ".gone.mp4.finishing", "broken.mp4",
                                                     "intact.mp4", "next.mp4"}));
}

namespace {

// Drives one handle by hand: frames at the given stamps (a changing picture) and, when `soundSeconds` > 0,
// that much sound pushed from time 0 alongside, each frame pushed until the queue takes it. Returns each video
// push's result.
struct HandRecording {
  std::vector<int> results;
  bool done = false;
};
HandRecording recordStamps(const std::string& path, const std::vector<int64_t>& stamps, double fps, double soundSeconds,
                           int width = 320, int height = 240) {
  HandRecording out;
  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  if (soundSeconds > 0) apiEncoderSetAudioSrcContext(h, 2, 44100, MEDIA_ENCODER_SAMPLE_FORMAT_S32);
  apiEncoderSetImageSize(h, width, height);
  apiEncoderSetFps(h, fps);
  apiEncoderSetVideoBitrate(h, 3000);
  if (apiEncoderEncode(h) < 0) return out;
  std::vector<uint8_t> px;
  std::vector<int32_t> tone;
  const int64_t totalSamples = static_cast<int64_t>(soundSeconds * 44100);
  int64_t samples = 0;
  for (size_t i = 0; i < stamps.size(); i++) {
    recording::fillFrame(px, width, height, int(i), false, 0);
    VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, width, height, width * 4, px.data(), int32_t(px.size()), 0};
    out.results.push_back(recording::pushVideoTaken(h, &p, stamps[i]));
    const int64_t due = totalSamples * int64_t(i + 1) / int64_t(stamps.size());
    if (due > samples) {
      recording::fillTone(tone, samples, int(due - samples));
      samples = due;
      EncoderAudioFrame a{reinterpret_cast<uint8_t*>(tone.data()), int32_t(tone.size() * 4), 0};
      apiEncoderPushAudio(h, &a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  apiEncodePushVideoTrailer(h);
  apiEncodePushAudioTrailer(h);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(out.done = apiEncodeIsDone(h) == 1) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  apiEncoderClose(h);
  return out;
}

std::vector<int64_t> evenStamps(int frames, double fps, int64_t first = 0) {
  std::vector<int64_t> v;
  for (int i = 0; i < frames; i++) v.push_back(first + static_cast<int64_t>(i * 1000 / fps));
  return v;
}

}  // namespace

// A stamp jump the container cannot hold refuses that frame (-2) at its push; the recording goes on.
TEST(MediaEncoder, StampJumpBeyondTheContainerIsRefusedAtItsPush) {
  struct Case {
    const char* name;
    int64_t jumpTo;
  };
  const Case cases[] = {
      {"hour.avi", 3600000 + 1000},        // the frames of an hour's gap are more than AVI can skip
      {"far.flv", int64_t(1) << 33},       // past FLV's 32-bit milliseconds
      {"far.mp4", int64_t(1) << 40},       // beyond what a sample of the index can last
      {"far.mov", INT64_MAX / 2},
  };
  const std::string dir = folder("stamp-jump");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> stamps = evenStamps(30, 30);
    stamps.push_back(c.jumpTo);
    for (int64_t s : evenStamps(30, 30, 1000)) stamps.push_back(s);  // back in range
    const HandRecording r = recordStamps(dir + "/" + c.name, stamps, 30, 2);
    ASSERT_TRUE(r.done);
    ASSERT_EQ(r.results.size(), 61u);
    for (int i = 0; i < 30; i++) EXPECT_EQ(r.results[i], 0) << i;
    EXPECT_EQ(r.results[30], MEDIA_ENCODER_EARG) << "the jump is refused when it is pushed";
    for (int i = 31; i < 61; i++) EXPECT_EQ(r.results[i], 0) << "the recording goes on: " << i;
    const mediaprobe::Decoded d = mediaprobe::decodeVideo(dir + "/" + c.name);
    EXPECT_EQ(d.frames, 60);
    EXPECT_NEAR(d.lastPts - d.firstPts, 59 / 30.0, 0.05);
  }
}

// Frame rates outside 1-240 are refused; constant-rate AVI follows the stamps by dropping frames that come
// faster than the rate and repeating frames across slower stretches; FLV's last frame lasts a frame.
TEST(MediaEncoder, ConstantRateContainerFollowsTheStamps) {
  MediaEncoder* h = apiEncoderCreate();
  for (double bad : {0.001, 0.5, 240.5, 1000.0}) EXPECT_EQ(apiEncoderSetFps(h, bad), MEDIA_ENCODER_EARG) << bad;
  for (double good : {1.0, 23.976, 240.0}) EXPECT_EQ(apiEncoderSetFps(h, good), 0) << good;
  apiEncoderClose(h);

  struct Case {
    const char* name;
    double stampRate;  // the rate of the stamps pushed, for 2 s, into a 30 fps file
  };
  const Case cases[] = {{"fast.avi", 60}, {"slow.avi", 15}, {"even.avi", 30}, {"fast.flv", 60}, {"slow.flv", 15}};
  const std::string dir = folder("constant-rate");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    const HandRecording r = recordStamps(path, evenStamps(int(2 * c.stampRate), c.stampRate), 30, 2);
    ASSERT_TRUE(r.done);
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened);
    EXPECT_NEAR(info.video()->span, 2.0, 0.1) << "the picture lasts as long as the stamps";
    EXPECT_NEAR(info.duration, 2.0, 0.2) << "(the sound codec's padding included)";
  }
}

// Frames larger than the set size are bounded by the queue's bytes, not its frame count.
TEST(MediaEncoder, QueueOfLargeFramesIsBoundedInBytes) {
  const std::string path = folder("large-frames") + "/small.mp4";
  MediaEncoder* h = apiEncoderCreate();
  apiEncoderSetOutputPath(h, path.c_str());
  apiEncoderSetImageSize(h, 640, 360);
  apiEncoderSetFps(h, 30);
  ASSERT_EQ(apiEncoderEncode(h), 0);
  std::vector<uint8_t> px;
  recording::fillFrame(px, 4096, 4096, 0, true, 0);  // 64 MB a frame
  int drops = 0, lastRc = 0;
  for (int i = 0; i < 12; i++) {
    VIDEO_PACKET p{MEDIA_ENCODER_PIXEL_FORMAT_BGRA, 4096, 4096, 4096 * 4, px.data(), int32_t(px.size()), 0};
    lastRc = apiEncoderPushVideo(h, &p, i * 33);
    if (lastRc == 1) drops++;
  }
  apiEncodePushVideoTrailer(h);
  apiEncodePushAudioTrailer(h);
  while (apiEncodeIsDone(h) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  apiEncoderClose(h);
  // About 128 MB may wait (two of these frames); twelve pushed back to back cannot all be taken.
  EXPECT_GE(drops, 3);
  EXPECT_EQ(mediaprobe::decodeVideo(path).frames, 12 - drops + (lastRc == 1 ? 1 : 0));
}

// Capture stamps are uneven (a frame 39 ms after the one before, the next 41 ms): each frame keeps its own
// stamp, in its order, and decodes. The muxer must never have to guess how long a frame lasts: a guess of one
// frame's time, longer than the gap to the next frame, made it move that frame's decode time and drop its
// presentation time, which put the frame before the first key frame (cut off) or out of order.
TEST(MediaEncoder, UnevenStampsKeepEveryFrameAtItsStamp) {
  const std::string dir = folder("uneven-stamps");
  std::vector<int64_t> stamps;
  for (int i = 0; i < 90; i++) stamps.push_back(i * 40 - (i % 2));
  for (const char* name : {"u.mp4", "u.mov"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    const HandRecording r = recordStamps(path, stamps, 25, 3.6);
    ASSERT_TRUE(r.done);
    const mediaprobe::Decoded d = mediaprobe::decodeVideo(path);
    EXPECT_EQ(d.errors, 0);
    ASSERT_EQ(d.pts.size(), stamps.size());
    for (size_t i = 0; i < stamps.size(); i++)
      EXPECT_NEAR(d.pts[i] - d.pts[0], (stamps[i] - stamps[0]) / 1000.0, 0.0015) << "frame " << i;
  }
}

// Stamps and sound share one origin, the start of the recording: a frame stamped before it is refused, and
// the frame stamped 0 plays with the first sound.
TEST(MediaEncoder, NegativeFirstStampKeepsPictureAndSoundInStep) {
  const std::string dir = folder("negative-stamp");
  for (const char* name : {"n.mp4", "n.mov", "n.flv", "n.avi"}) {
    SCOPED_TRACE(name);
    std::vector<int64_t> stamps = {-5000};
    for (int64_t s : evenStamps(60, 30)) stamps.push_back(s);
    const std::string path = dir + "/" + name;
    const HandRecording r = recordStamps(path, stamps, 30, 2);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.results[0], MEDIA_ENCODER_EARG);
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened);
    const mediaprobe::Decoded d = mediaprobe::decodeVideo(path);
    EXPECT_EQ(d.frames, 60);
    ASSERT_NE(info.audio(), nullptr);
    EXPECT_NEAR(d.firstPts, info.audio()->start, 0.07) << "picture and sound start together";
    EXPECT_NEAR(d.lastPts - d.firstPts, 59 / 30.0, 0.04);
  }
}

namespace {

struct Recovered {
  std::string path;
  double seconds;
  int64_t bytes;
  bool video;
};

std::vector<Recovered> recoverFolder(const std::string& dir) {
  std::vector<Recovered> out;
  const int32_t n = apiEncoderRecoverFolder(
      dir.c_str(),
      [](void* ctx, const char* path, double seconds, int64_t bytes, int32_t video) {
        static_cast<std::vector<Recovered>*>(ctx)->push_back({path, seconds, bytes, video != 0});
      },
      &out);
  EXPECT_EQ(n, int32_t(out.size()));
  return out;
}

std::string markOf(const std::string& path) {
  const fs::path p(path);
  return (p.parent_path() / ("." + p.filename().string() + ".recording")).string();
}

}  // namespace

// A recording process killed at a random moment leaves its mark; the recovery finishes every file of it in
// place, answers it once with its length, and a second recovery finds nothing.
TEST(MediaEncoder, KilledRecordingIsFinishedByTheRecovery) {
  struct Case {
    const char* name;
    int limitSeconds;
    std::vector<std::string> files;
  };
  const Case cases[] = {{"r.mp4", 0, {"r.mp4"}},
                        {"r.mov", 0, {"r.mov"}},
                        {"r.m4v", 0, {"r.m4v"}},
                        {"r.m4a", 0, {"r.m4a"}},
                        {"s.mp4", 1, {"s.mp4", "s_part2.mp4"}}};
  const std::string dir = folder("recover");
  std::vector<pid_t> pids;
  for (const Case& c : cases) {
    std::vector<std::string> args = {dir + "/" + c.name, "30", "--realtime"};
    if (c.limitSeconds) args.insert(args.end(), {"--limit-seconds", std::to_string(c.limitSeconds)});
    pids.push_back(spawnChild(args, dir + "/" + c.name + ".out"));
  }
  // Each killed once it has pushed 2.5 s (frame 75): the split one in its third file, which may hold no whole
  // fragment yet.
  std::vector<bool> killed(pids.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::find(killed.begin(), killed.end(), false) != killed.end() && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < pids.size(); i++)
      // A loaded machine's encoder lags behind the pushes: the split one waits for its third file.
      if (!killed[i] && readFile(dir + "/" + cases[i].name + ".out").find("frame 75\n") != std::string::npos &&
          (!cases[i].limitSeconds || fs::exists(dir + "/s_part3.mp4"))) {
        ::kill(pids[i], SIGKILL);
        killed[i] = true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (size_t i = 0; i < pids.size(); i++) {
    EXPECT_TRUE(killed[i]) << cases[i].name << " never reached 2.5 s";
    if (!killed[i]) ::kill(pids[i], SIGKILL);
  }
  for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(fs::exists(markOf(dir + "/" + c.name)));
    if (!c.limitSeconds) {
      EXPECT_TRUE(contains(mediaprobe::topLevelBoxes(dir + "/" + c.name), "moof"));
    }
  }

  // What the killed runs had written: their whole fragments are what the recovery has to keep.
  std::map<std::string, double> written;
  for (const Case& c : cases) {
    std::vector<std::string> files = {c.name};
    if (c.limitSeconds) files.insert(files.end(), {"s_part2.mp4", "s_part3.mp4"});
    for (const std::string& f : files)
      if (fs::exists(dir + "/" + f)) written[c.name] += mediaprobe::probe(dir + "/" + f).length();
  }

  StderrCapture err;
  const std::vector<Recovered> recovered = recoverFolder(dir);
  const std::string log = err.text();
  ASSERT_EQ(recovered.size(), std::size(cases)) << log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir + "/" + c.name;
    const auto it = std::find_if(recovered.begin(), recovered.end(), [&](const Recovered& r) { return r.path == first; });
    ASSERT_NE(it, recovered.end());
    EXPECT_FALSE(fs::exists(markOf(first)));
    EXPECT_EQ(occurrences(log, first + ", left unfinished by a recording that did not end, is finished"), 1) << log;
    double seconds = 0, length = 0;
    std::vector<std::string> files = c.files;
    if (c.limitSeconds && fs::exists(dir + "/s_part3.mp4")) files.push_back("s_part3.mp4");
    for (const std::string& f : files) {
      const std::string path = dir + "/" + f;
      ASSERT_TRUE(fs::exists(path)) << f;
      EXPECT_FALSE(contains(mediaprobe::topLevelBoxes(path), "moof")) << f << " is still fragmented";
      const mediaprobe::Info info = mediaprobe::probe(path);
      ASSERT_TRUE(info.opened) << info.error;
      seconds += info.duration;
      length += info.length();
      if (info.video()) {
        const mediaprobe::Decoded d = mediaprobe::decodeVideo(path);
        EXPECT_EQ(d.frames, info.video()->packets);
        EXPECT_EQ(d.errors, 0);
      }
    }
    EXPECT_NEAR(it->seconds, seconds, 0.01);
    EXPECT_EQ(it->bytes, int64_t(fs::file_size(first)));
    EXPECT_EQ(it->video, std::string(c.name).find(".m4a") == std::string::npos);
    // What was written before the kill, but for a last fragment cut short; never more than was pushed.
    const std::string out = readFile(dir + "/" + c.name + ".out");
    const size_t last = out.rfind("frame ");
    ASSERT_NE(last, std::string::npos);
    const double pushed = (std::atoi(out.c_str() + last + 6) + 1) / 30.0;
    EXPECT_GT(length, written[c.name] - 0.15);
    EXPECT_LE(seconds, pushed + 0.05);
  }
  EXPECT_TRUE(recoverFolder(dir).empty()) << "each recording is answered once";
}

// A recording still being written is not touched by a recovery of its folder; its own end removes its mark.
TEST(MediaEncoder, RecoveryLeavesARunningRecordingAlone) {
  const std::string dir = folder("recover-running");
  Spec spec;
  spec.path = dir + "/live.mp4";
  spec.seconds = 1.5;
  spec.speed = 2;
  std::vector<Recovered> during;
  StderrCapture err;
  const recording::Result r = recording::record(spec, [&](MediaEncoder*, int frame) {
    if (frame == 30) {
      EXPECT_TRUE(fs::exists(markOf(spec.path)));
      during = recoverFolder(dir);
    }
  });
  const std::string log = err.text();
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(during.empty());
  EXPECT_EQ(occurrences(log, "still being written by a running process"), 1) << log;
  EXPECT_FALSE(fs::exists(markOf(spec.path)));
  EXPECT_FALSE(contains(mediaprobe::topLevelBoxes(spec.path), "moof"));
  EXPECT_NEAR(mediaprobe::probe(spec.path).duration, 1.5, 0.1);
}

// Marks that cannot be followed: one whose files are gone is removed, one that is not a mark of this library
// (or names a file outside its folder) is left alone and nothing else is touched; each is logged.
TEST(MediaEncoder, MarksThatCannotBeFollowedAreLoggedAndLeftOrRemoved) {
  struct Case {
    const char* mark;
    const char* text;
    bool removed;
  };
  const Case cases[] = {
      {".gone.mp4.recording", "MediaEncoder recording 1\npart gone.mp4\norigin 0 0 0\n", true},
      {".gone2.mp4.recording", "MediaEncoder recording 1\npart gone2.mp4\npart gone2_part2.mp4\ndone 0\n", true},
      {".junk.mp4.recording", "\x01\x02 not a mark\n", false},
      {".empty.mp4.recording", "", false},
      {".escape.mp4.recording", "MediaEncoder recording 1\npart ../outside.mp4\n", false},
      {".other.mp4.recording", "MediaEncoder recording 1\npart notes.txt\n", false},
      {".index.mp4.recording", "MediaEncoder recording 1\npart index.mp4\ndone 7\n", false},
  };
  const std::string dir = folder("marks");
  const std::string outside = fs::path(dir).parent_path() / "outside.mp4";
  { std::ofstream(outside) << "not to be touched"; }
  { std::ofstream(dir + "/index.mp4") << "not to be touched"; }
  for (const Case& c : cases) std::ofstream(dir + "/" + c.mark) << c.text;
  StderrCapture err;
  EXPECT_TRUE(recoverFolder(dir).empty());
  const std::string log = err.text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    EXPECT_EQ(fs::exists(dir + "/" + c.mark), !c.removed);
    const std::string line = c.removed ? ": the recording it marks no longer exists: the mark is removed"
                                       : " cannot be read as a recording's mark: ignored";
    EXPECT_EQ(occurrences(log, dir + "/" + c.mark + line), 1) << log;
  }
  EXPECT_EQ(readFile(outside), "not to be touched");
  EXPECT_EQ(readFile(dir + "/index.mp4"), "not to be touched");
  fs::remove(outside);
}
