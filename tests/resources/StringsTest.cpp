// The compiled-in Localizable tables: every language parses completely and answers the same keys with usable texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"

namespace {

const std::vector<std::string> kLanguages = {"en", "zh-Hans", "zh-Hant"};

struct Table {
  std::string text;
  std::map<std::string, std::string> entries;
  size_t entryLines = 0;
  std::vector<std::string> badLines;
};

// One entry per line, "key" = "text"; with only \" \\ \n escapes; /* */ comment lines and blank lines between.
Table load(const std::string& lang) {
  Table t;
  QFile f(QString::fromStdString(":/strings/" + lang + ".lproj/Localizable.strings"));
  if (!f.open(QIODevice::ReadOnly)) return t;
  t.text = f.readAll().toStdString();
  t.entries = foundation::parseStringsFile(t.text);
  static const std::regex entry(R"re(^"(?:[^"\\]|\\["\\n])+" = "(?:[^"\\]|\\["\\n])*";$)re");
  static const std::regex comment(R"(^/\*.*\*/$)");
  size_t start = 0;
  int lineNo = 0;
  while (start < t.text.size()) {
    size_t end = t.text.find('\n', start);
    if (end == std::string::npos) end = t.text.size();
    std::string line = t.text.substr(start, end - start);
    ++lineNo;
    if (std::regex_match(line, entry)) {
      ++t.entryLines;
    } else if (!line.empty() && !std::regex_match(line, comment)) {
      t.badLines.push_back(lang + ":" + std::to_string(lineNo) + ": " + line);
    }
    start = end + 1;
  }
  return t;
}

const std::map<std::string, Table>& tables() {
  static const std::map<std::string, Table> all = [] {
    std::map<std::string, Table> m;
    for (const auto& l : kLanguages) m[l] = load(l);
    return m;
  }();
  return all;
}

// Format specifiers (printf forms and %@) in order of appearance; "%%" is a literal.
std::vector<std::string> specifiers(const std::string& s) {
  static const std::regex pattern(R"(%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|q|z|j|t|L)?[@dDiuUxXoOfFeEgGcCsSpaA%])");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it) {
    if (it->str() != "%%") out.push_back(it->str());
  }
  return out;
}

std::set<std::string> keysOf(const Table& t) {
  std::set<std::string> k;
  for (const auto& [key, value] : t.entries) k.insert(key);
  return k;
}

}  // namespace

TEST(LocalizableStrings, EveryTableIsValidUtf8AndParsesCompletely) {
  for (const auto& lang : kLanguages) {
    const Table& t = tables().at(lang);
    ASSERT_FALSE(t.text.empty()) << lang << ": table missing from the resources";
    EXPECT_EQ(QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size())).toUtf8().toStdString(), t.text)
        << lang << ": not valid UTF-8";
    for (const auto& bad : t.badLines) ADD_FAILURE() << "malformed line " << bad;
    // A line the parser stops at, or a key given twice, leaves fewer entries than entry lines.
    EXPECT_EQ(t.entries.size(), t.entryLines) << lang;
    EXPECT_GT(t.entries.size(), 100u) << lang;
  }
}

TEST(LocalizableStrings, LanguagesShareOneKeySetWithNonEmptyTexts) {
  const std::set<std::string> reference = keysOf(tables().at("en"));
  for (const auto& lang : kLanguages) {
    const std::set<std::string> keys = keysOf(tables().at(lang));
    for (const auto& k : reference) EXPECT_TRUE(keys.count(k)) << lang << " lacks \"" << k << "\"";
    for (const auto& k : keys) EXPECT_TRUE(reference.count(k)) << lang << " has extra \"" << k << "\"";
    for (const auto& [k, v] : tables().at(lang).entries) EXPECT_FALSE(v.empty()) << lang << ": \"" << k << "\" is empty";
  }
}

TEST(LocalizableStrings, FormatSpecifiersMatchAcrossLanguages) {
  for (const auto& [key, en] : tables().at("en").entries) {
    for (const auto& lang : kLanguages) {
      auto it = tables().at(lang).entries.find(key);
      if (it == tables().at(lang).entries.end()) continue;  // reported by the key-set test
      EXPECT_EQ(specifiers(it->second), specifiers(en)) << lang << ": \"" << key << "\"";
    }
  }
}

TEST(LocalizableStrings, FixedTextsAndTitlesThatCodeMatches) {
  const std::map<std::string, std::string> fixed = {
      {"Meun_App", "Screentake"},
      {"HelpUrl", "https://screentake.io/help"},
  };
  // Menu items recognised by their titles, and keys built by number; equal or missing texts lose the choice.
  const std::vector<std::vector<std::string>> distinct = {
      {"ID_MAINPOPMENU_RECORDTIME1", "ID_MAINPOPMENU_RECORDTIME2", "ID_MAINPOPMENU_RECORDTIME3"},
      {"ID_MAINPOPMENU_AUTOSTOP_1", "ID_MAINPOPMENU_AUTOSTOP_2"},
      {"ID_MENU_STOPRECORD_0", "ID_MENU_STOPRECORD_1", "ID_MENU_STOPRECORD_2", "ID_MENU_STOPRECORD_3",
       "ID_MENU_STOPRECORD_4"},
  };
  for (const auto& lang : kLanguages) {
    const auto& e = tables().at(lang).entries;
    for (const auto& [key, value] : fixed) {
      auto it = e.find(key);
      EXPECT_TRUE(it != e.end() && it->second == value) << lang << ": \"" << key << "\" must be \"" << value << "\"";
    }
    for (const auto& group : distinct) {
      std::set<std::string> texts;
      for (const auto& key : group) {
        auto it = e.find(key);
        ASSERT_TRUE(it != e.end()) << lang << " lacks \"" << key << "\"";
        texts.insert(it->second);
      }
      EXPECT_EQ(texts.size(), group.size()) << lang << ": titles of " << group.front() << "... repeat";
    }
  }
}
