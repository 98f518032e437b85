#include "platform/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace foundation {
namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
LogObserver& observer() {
  static LogObserver o;
  return o;
}
}  // namespace

void consoleLogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex());
  std::fprintf(stderr, "Screentake: %s\n", line.c_str());
  if (observer()) observer()(line);
}

void consoleLog(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, fmt, ap);
  va_end(ap);
  consoleLogLine(line);
}

void setLogObserver(LogObserver o) {
  std::lock_guard<std::mutex> lock(logMutex());
  observer() = std::move(o);
}

}  // namespace foundation
