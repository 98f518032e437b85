#pragma once
// The settings store of the application's domain: one XML property list,
// $XDG_CONFIG_HOME/io.screentake.Screentake/defaults.plist, written atomically on every change.
#include <mutex>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation {

class UserDefaults {
 public:
  // The store of the application's domain (path from the environment at first use).
  static UserDefaults& standard();
  // Tests: forget the standard store so that the next standard() reads its file again.
  static void resetStandard();

  explicit UserDefaults(std::string path);

  const std::string& path() const { return path_; }

  // Reads: a missing key reads none / 0 / NO / empty.
  PlistValue objectForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  std::string stringForKey(const std::string& key) const;
  PlistArray arrayForKey(const std::string& key) const;
  PlistDict dictionaryForKey(const std::string& key) const;
  PlistData dataForKey(const std::string& key) const;
  bool hasKey(const std::string& key) const;

  // Writes: stored at once and written to the file (atomically).
  void setObject(const PlistValue& value, const std::string& key);
  void setInteger(int64_t value, const std::string& key);
  void setDouble(double value, const std::string& key);
  void setFloat(float value, const std::string& key);
  void setBool(bool value, const std::string& key);
  void setString(const std::string& value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Writes the store to its file; false (and a log line) when the file cannot be written.
  bool synchronize();
  // Reads the file again, replacing what is held.
  void reload();

 private:
  void load();
  bool writeLocked();

  std::string path_;
  mutable std::mutex mutex_;
  PlistDict values_;
};

}  // namespace foundation
