#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(NotificationCenter, DeliversByNameAndSenderAndStopsWhenTokenGoes) {
  NotificationCenter c;
  int any = 0, fromA = 0;
  int a = 0, b = 0;
  {
    auto t1 = c.addObserver("ChangeLanguageNotification", [&](const Notification&) { ++any; });
    auto t2 = c.addObserver("ChangeLanguageNotification", [&](const Notification&) { ++fromA; }, &a);
    c.postNotification("ChangeLanguageNotification", &a);
    c.postNotification("ChangeLanguageNotification", &b);
    c.postNotification("Other");
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromA, 1);
  }
  c.postNotification("ChangeLanguageNotification");
  EXPECT_EQ(any, 2);
  EXPECT_EQ(c.observerCount("ChangeLanguageNotification"), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled) {
  NotificationCenter c;
  ObserverToken second;
  int calls = 0;
  auto first = c.addObserver("n", [&](const Notification&) { second.reset(); });
  second = c.addObserver("n", [&](const Notification&) { ++calls; });
  c.postNotification("n");
  EXPECT_EQ(calls, 0);
}
