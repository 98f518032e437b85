// Started by check-needs.sh without ctest's environment: the needs compiled into the binary alone decide.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/TestEnv.h"

TEST(TestHarness, BinaryNeedingX11RunsOnTheTestDisplay) {
  testenv::ensureGuiApplication();
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
}
