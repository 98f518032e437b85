#pragma once
// The console lines written while a LogLines lives (the log sink's observer; one at a time).
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"

namespace testenv {

class LogLines {
 public:
  LogLines() {
    foundation::setLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> l(m_);
      lines_.push_back(line);
    });
  }
  ~LogLines() { foundation::setLogObserver(nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // How many lines hold the text.
  int count(const std::string& part) {
    std::lock_guard<std::mutex> l(m_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }
  bool contains(const std::string& part) { return count(part) > 0; }
  // How many lines begin with the text.
  size_t countStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> l(m_);
    size_t n = 0;
    for (const auto& line : lines_) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> l(m_);
    return lines_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace testenv
