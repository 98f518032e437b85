#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

TEST(ConsoleLog, FormatsAndHandsLinesToTheObserver) {
  std::vector<std::string> lines;
  foundation::setLogObserver([&](const std::string& l) { lines.push_back(l); });
  foundation::consoleLog("错误码:%d ->描述：%s", -3, "设置输出路径");
  foundation::setLogObserver(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "错误码:-3 ->描述：设置输出路径");
}
