#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(StringsFile, ParsesEntriesCommentsAndEscapes) {
  auto t = parseStringsFile(
      "/* header */\n\"OK\" = \"好\";\n// line\n\"Quote\"=\"a \\\"b\\\" \\n c\";  \"Last\" = \"x\"");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t["OK"], "好");
  EXPECT_EQ(t["Quote"], "a \"b\" \n c");
  EXPECT_EQ(t["Last"], "x");
}

TEST(Bundle, InfoValuesAndIdentity) {
  EXPECT_EQ(Bundle::main().bundleName(), "Screentake");
  EXPECT_EQ(Bundle::main().bundleIdentifier(), "io.screentake.Screentake");
  EXPECT_FALSE(Bundle("/no/such/folder.lproj").valid());
}
