#pragma once
// Property-list values and XML property-list files (libplist).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace foundation {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue>;
using PlistData = std::vector<uint8_t>;

struct PlistDate {
  double secondsSince2001 = 0;
  bool operator==(const PlistDate&) const = default;
};

// One property-list object: none, boolean, integer, real, string, data, date, array or dictionary.
class PlistValue {
 public:
  enum class Type { None, Bool, Integer, Real, String, Data, Date, Array, Dict };

  PlistValue() = default;
  PlistValue(bool v) : v_(v) {}
  PlistValue(int v) : v_(int64_t{v}) {}
  PlistValue(int64_t v) : v_(v) {}
  PlistValue(uint64_t v) : v_(static_cast<int64_t>(v)) {}
  PlistValue(double v) : v_(v) {}
  PlistValue(const char* v) : v_(std::string(v)) {}
  PlistValue(std::string v) : v_(std::move(v)) {}
  PlistValue(PlistData v) : v_(std::move(v)) {}
  PlistValue(PlistDate v) : v_(v) {}
  PlistValue(PlistArray v) : v_(std::make_shared<PlistArray>(std::move(v))) {}
  PlistValue(PlistDict v) : v_(std::make_shared<PlistDict>(std::move(v))) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNone() const { return type() == Type::None; }

  // Conversions as the settings readers expect them: numbers and booleans convert into each other, a
  // numeric string converts to a number, anything else reads 0 / NO / empty.
  int64_t toInteger() const;
  double toDouble() const;
  bool toBool() const;
  std::string toString() const;  // strings as they are; numbers are not turned into strings
  const std::string& stringRef() const;  // the same without a copy; empty for any other type
  const PlistArray& toArray() const;
  const PlistDict& toDict() const;
  const PlistData& toData() const;

  bool operator==(const PlistValue& o) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, PlistData, PlistDate,
               std::shared_ptr<PlistArray>, std::shared_ptr<PlistDict>>
      v_;
};

// Elements nested deeper than this (the plist element counts) make a text corrupt.
constexpr size_t kMaxPlistDepth = 512;

// XML text <-> value. A parse error, or nesting deeper than kMaxPlistDepth, gives none.
std::string plistToXml(const PlistValue& value);
PlistValue plistFromXml(const std::string& xml);

enum class PlistFileStatus { Ok, Missing, Unreadable, Corrupt, WriteFailed };

// Reads a property-list file; status tells a missing file from an unreadable or corrupt one (too deep counts
// as corrupt).
PlistValue readPlistFile(const std::string& path, PlistFileStatus* status = nullptr);
// Writes atomically: a temporary file beside the target, flushed, then renamed over it. Creates the folder.
PlistFileStatus writePlistFile(const std::string& path, const PlistValue& value);

}  // namespace foundation
