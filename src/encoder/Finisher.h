#pragma once
// Rewrites finished fragmented files with a normal index, one at a time on its own thread: the new file is
// written beside the old one and renamed over it, so the path always holds a readable file.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace media_encoder {

class Finisher {
 public:
  ~Finisher();
  void add(const std::string& path, const char* muxer);
  // Nothing queued and nothing being rewritten.
  bool idle() const;
  // Abandons the rewrite in progress and those queued: their files stay fragmented.
  void cancel();

  // The rewrite itself: 0, or a negative AVERROR (the original file is then left as it was).
  static int rewrite(const std::string& path, const char* muxer, const std::atomic<bool>* cancelled);
  static std::string temporaryPath(const std::string& path);

 private:
  struct Job {
    std::string path;
    const char* muxer;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace media_encoder
