#pragma once
// Short sounds by name: WAV files of the resources (":/sounds/<name>.wav") or on disk, played through the sound
// server's paplay program.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace ui {

class Sound : public std::enable_shared_from_this<Sound> {
 public:
  // A resource sound; none when there is no such resource.
  static std::shared_ptr<Sound> soundNamed(const std::string& name);
  static std::shared_ptr<Sound> soundWithContentsOfFile(const std::string& path);
  ~Sound();

  const std::string& name() const { return name_; }
  // Starts playing; false (with a log line) when it cannot start. Playing again while playing restarts.
  bool play();
  void stop();
  bool isPlaying() const;
  // Runs when playing ends: true when the sound played to its end.
  std::function<void(Sound&, bool finished)> didFinishPlaying;

 private:
  Sound(std::string name, std::string path);
  std::string name_;
  std::string path_;
  // The running player and the timer that looks for its end; none while not playing.
  pid_t player_ = -1;
  QTimer* watch_ = nullptr;
};

}  // namespace ui
