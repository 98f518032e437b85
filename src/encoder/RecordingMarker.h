#pragma once
// The mark an unfinished recording leaves: a hidden ".<first file's name>.recording" beside its files, a
// journal of complete lines appended while recording, locked (flock) by the recording process:
//   MediaEncoder recording 1
//   part <name>                  a file of the recording was opened (in the same folder)
//   origin <part> <ticks>...     its tracks' time 0 in their own time scales, once its first packet is in
//   done <part>                  it was finished
// The recording that ends removes it. One left behind (the process was killed, the power cut) tells the next
// recovery which files to finish; a line cut short by the end of the process is not read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media_encoder {

class RecordingMarker {
 public:
  // Creates and locks the mark of the recording whose first file is firstPath; null (logged) when it cannot.
  static std::unique_ptr<RecordingMarker> create(const std::string& firstPath);
  ~RecordingMarker();
  RecordingMarker(const RecordingMarker&) = delete;
  RecordingMarker& operator=(const RecordingMarker&) = delete;

  static std::string pathFor(const std::string& firstPath);

  // Each appends one line and has it reach the disk.
  void partOpened(const std::string& path);
  void partOrigins(const std::vector<int64_t>& ticks);
  void partDone();
  // Every file is finished: the mark goes.
  void remove();

 private:
  RecordingMarker() = default;
  void append(const std::string& line);

  std::string path_;
  std::string folder_;
  int fd_ = -1;
  int part_ = -1;
  bool failed_ = false;
};

struct RecoveredRecording {
  std::string path;        // its first file still there
  std::vector<std::string> paths;  // every file of it still there
  double seconds = 0;      // all its files together
  int64_t bytes = 0;       // of `path`
  bool video = false;
};

// Finishes the recordings whose marks are in the folder and that no running process records, and removes
// their marks. Marks of files that are gone are removed; unreadable ones are left alone; each case is logged.
std::vector<RecoveredRecording> recoverFolder(const std::string& folder);

}  // namespace media_encoder
