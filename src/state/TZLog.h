#pragma once
// The trace sink: callers hand it "%s %d" lines (method and line). It writes nothing and costs nothing.
#include <string_view>

class TZLog {
 public:
  static void showMessage(std::string_view) {}
  static void showMessage(const char* /*function*/, int /*line*/) {}
};

#define TZLOG_TRACE() TZLog::showMessage(__func__, __LINE__)
