#pragma once
// Language choice and text lookup: 0 English ("en"), 1 Simplified Chinese ("zh-Hans"), 2 Traditional
// Chinese ("zh-Hant"). Every visible text comes from the "Localizable" table of the language in force.
#include <string>

namespace LanguageManager {

// The text of the key, never empty-handed: a missing key gives the key itself.
std::string localizedStringForKey(const std::string& key);
std::string localizedStringForKey(const std::string& key, const std::string& value);

// The first preferred language: contains "zh-Hans" -> 1, else contains "zh-Hant" -> 2, else 0.
int getSystemLanguage();
// YES when the stored "AppLanguage" (clamped to at most 8) is below 1.
bool isEnglishLanguage();
// Applies the stored choice to the main bundle's own lookups and marks the language as chosen.
void setLanguage();
std::string getCurrentBundleIdentifier();

// The lproj folder name of a language index: 1 "zh-Hans", 2 "zh-Hant", anything else "en".
const char* folderForLanguage(long index);

}  // namespace LanguageManager
