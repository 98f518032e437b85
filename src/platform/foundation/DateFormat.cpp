#include "platform/foundation/DateFormat.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <ctime>
#include <sys/time.h>

namespace foundation {

double wallClockNow() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

double monotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string formatDate(double secondsSince1970, const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU caches the default zone; follow TZ changes of the process.
  ::tzset();
  icu::TimeZone* zone = icu::TimeZone::detectHostTimeZone();
  icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(pattern), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) {
    delete zone;
    return {};
  }
  fmt.adoptTimeZone(zone);
  icu::UnicodeString out;
  fmt.format(static_cast<UDate>(secondsSince1970 * 1000.0), out);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

}  // namespace foundation
