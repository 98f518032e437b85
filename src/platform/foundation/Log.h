#pragma once
// The console log: one line per call on stderr, as the platform's console would show it.
#include <functional>
#include <string>

namespace foundation {

void consoleLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void consoleLogLine(const std::string& line);

// Every console line is also handed to the observer (tests read the lines the code logs). Thread-safe.
using LogObserver = std::function<void(const std::string& line)>;
void setLogObserver(LogObserver observer);

}  // namespace foundation
