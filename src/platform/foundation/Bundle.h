#pragma once
// The application bundle: Info values and resources compiled in under ":/" (images/, sounds/,
// strings/<lang>.lproj/<table>.strings, Info.plist), and language bundles (one lproj folder each).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation {

class Bundle {
 public:
  static Bundle& main();

  // A bundle rooted at a folder (":/strings/en.lproj" or a real path); valid() is false when it does not exist.
  explicit Bundle(std::string path);

  bool valid() const { return valid_; }
  const std::string& bundlePath() const { return path_; }

  PlistValue objectForInfoDictionaryKey(const std::string& key) const;
  std::string bundleIdentifier() const;  // "CFBundleIdentifier"
  std::string bundleName() const;        // "CFBundleName"

  // The path of a resource: "lproj" names a language folder; other types name a file "name.type" under
  // images/, sounds/ or the root. Empty when missing.
  std::string pathForResource(const std::string& name, const std::string& type) const;

  // Looks the key up in the table (file <table>.strings of this bundle). The main bundle first follows its
  // attached language bundle when one is attached, otherwise the preferred languages. A missing key gives
  // `value` when it is not empty, otherwise the key itself.
  std::string localizedStringForKey(const std::string& key, const std::string& value,
                                    const std::string& table = "Localizable") const;

  // The redirect of the main bundle's own lookups to a chosen language (none = follow the platform).
  void attachLanguageBundle(std::shared_ptr<Bundle> bundle);
  std::shared_ptr<Bundle> attachedLanguageBundle() const;

  // Tests: where the main bundle finds its language folders (default ":/strings").
  static void setStringsRootForTesting(const std::string& root);
  static std::string stringsRoot();

 private:
  std::string lookup(const std::string& key, const std::string& value, const std::string& table,
                     bool* found) const;

  std::string path_;
  bool valid_ = false;
  bool isMain_ = false;
  mutable std::mutex mutex_;
  std::shared_ptr<Bundle> attached_;
};

// Parses the text of a .strings file ("key" = "value"; with /* */ and // comments and \" \\ \n \t escapes).
std::map<std::string, std::string> parseStringsFile(const std::string& text);

}  // namespace foundation
