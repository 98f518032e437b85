#include "platform/foundation/DateFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using foundation::formatDate;

TEST(DateFormat, PatternsInTheLocalZone) {
  ::setenv("TZ", "UTC", 1);
  struct Case { double t; const char* pattern; const char* text; };
  const Case cases[] = {
      {1700000000, "yyyyMMdd_HHmmss", "20231114_221320"},
      {1700000000, "yyyy年MM月dd日 HH时mm分ss秒", "2023年11月14日 22时13分20秒"},
      {1767603787, "yyyy/MM/dd HH:mm:ss", "2026/01/05 09:03:07"},
      // 29 December 2025 is in ISO week 1 of 2026: the calendar year must still print 2025.
      {1766966400, "yyyy-MM-dd", "2025-12-29"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDate(c.t, c.pattern), c.text) << c.pattern;
  ::setenv("TZ", "Asia/Shanghai", 1);
  EXPECT_EQ(formatDate(1700000000, "yyyyMMdd_HHmmss"), "20231115_061320");
  ::setenv("TZ", "UTC", 1);
}

TEST(DateFormat, Clocks) {
  double w = foundation::wallClockNow();
  EXPECT_NEAR(w, static_cast<double>(std::time(nullptr)), 2.0);
  double a = foundation::monotonicNow(), b = foundation::monotonicNow();
  EXPECT_LE(a, b);
}
