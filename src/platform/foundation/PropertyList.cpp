#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PlistXmlWriter.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {
namespace {

const PlistArray& emptyArray() {
  static const PlistArray a;
  return a;
}
const PlistDict& emptyDict() {
  static const PlistDict d;
  return d;
}
const PlistData& emptyData() {
  static const PlistData d;
  return d;
}

plist_t toNode(const PlistValue& v) {
  switch (v.type()) {
    case PlistValue::Type::None:
      return nullptr;
    case PlistValue::Type::Bool:
      return plist_new_bool(v.toBool() ? 1 : 0);
    case PlistValue::Type::Integer:
      // libplist 2.2 has no signed constructor; a negative value round-trips through the cast.
      return plist_new_uint(static_cast<uint64_t>(v.toInteger()));
    case PlistValue::Type::Real:
      return plist_new_real(v.toDouble());
    case PlistValue::Type::String:
      return plist_new_string(v.toString().c_str());
    case PlistValue::Type::Data: {
      const auto& d = v.toData();
      return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Type::Date: {
      // Not reachable through the public converters; dates are kept as seconds since 2001.
      return nullptr;
    }
    case PlistValue::Type::Array: {
      plist_t a = plist_new_array();
      for (const auto& e : v.toArray())
        if (plist_t n = toNode(e)) plist_array_append_item(a, n);
      return a;
    }
    case PlistValue::Type::Dict: {
      plist_t d = plist_new_dict();
      for (const auto& [k, e] : v.toDict())
        if (plist_t n = toNode(e)) plist_dict_set_item(d, k.c_str(), n);
      return d;
    }
  }
  return nullptr;
}

PlistValue fromNode(plist_t n) {
  if (!n) return {};
  switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(n, &b);
      return PlistValue(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(n, &u);
      return PlistValue(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(n, &d);
      return PlistValue(d);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(n, &s);
      PlistValue v(std::string(s ? s : ""));
      std::free(s);
      return v;
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t len = 0;
      plist_get_data_val(n, &d, &len);
      PlistData data(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + len);
      std::free(d);
      return PlistValue(std::move(data));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(n, &sec, &usec);
      return PlistValue(PlistDate{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      PlistArray a;
      uint32_t count = plist_array_get_size(n);
      a.reserve(count);
      for (uint32_t i = 0; i < count; ++i) a.push_back(fromNode(plist_array_get_item(n, i)));
      return PlistValue(std::move(a));
    }
    case PLIST_DICT: {
      PlistDict d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(n, &it);
      while (it) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(n, it, &key, &val);
        if (!key) break;
        d[key] = fromNode(val);
        std::free(key);
      }
      std::free(it);
      return PlistValue(std::move(d));
    }
    default:
      return {};
  }
}

// How deep elements nest in the XML text, counted before libplist sees it: its parser, its free and the
// conversion below all recurse once per level, so a file nested thousands deep would overflow the stack.
// Comments, processing instructions, the doctype and CDATA sections do not count; text holds no '<'.
bool nestsDeeperThan(const std::string& xml, size_t limit) {
  size_t depth = 0;
  const size_t n = xml.size();
  for (size_t i = xml.find('<'); i != std::string::npos && i < n; i = xml.find('<', i)) {
    auto skipPast = [&](const char* end) {
      size_t e = xml.find(end, i);
      i = e == std::string::npos ? n : e + std::strlen(end);
    };
    if (xml.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (xml.compare(i, 2, "<?") == 0) {
      skipPast("?>");
    } else if (xml.compare(i, 2, "<!") == 0) {
      skipPast(">");
    } else if (xml.compare(i, 2, "</") == 0) {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      skipPast(">");
      const bool selfClosing = i >= 2 && i <= n && xml[i - 2] == '/';
      if (!selfClosing && ++depth > limit) return true;
    }
  }
  return false;
}

}  // namespace

int64_t PlistValue::toInteger() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(v_);
    case Type::Real: return static_cast<int64_t>(std::get<double>(v_));
    case Type::String: return std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10);
    default: return 0;
  }
}

double PlistValue::toDouble() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0.0;
  }
}

bool PlistValue::toBool() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0.0;
    case Type::String: {
      const auto& s = std::get<std::string>(v_);
      if (s.empty()) return false;
      char c = s[0];
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
  }
}

std::string PlistValue::toString() const {
  return type() == Type::String ? std::get<std::string>(v_) : std::string();
}

const std::string& PlistValue::stringRef() const {
  static const std::string empty;
  return type() == Type::String ? std::get<std::string>(v_) : empty;
}

const PlistArray& PlistValue::toArray() const {
  return type() == Type::Array ? *std::get<std::shared_ptr<PlistArray>>(v_) : emptyArray();
}

const PlistDict& PlistValue::toDict() const {
  return type() == Type::Dict ? *std::get<std::shared_ptr<PlistDict>>(v_) : emptyDict();
}

const PlistData& PlistValue::toData() const {
  return type() == Type::Data ? std::get<PlistData>(v_) : emptyData();
}

bool PlistValue::operator==(const PlistValue& o) const {
  if (type() != o.type()) return false;
  switch (type()) {
    case Type::Array: return toArray() == o.toArray();
    case Type::Dict: return toDict() == o.toDict();
    default: return v_ == o.v_;
  }
}

std::string plistToXml(const PlistValue& value) {
  std::string direct;
  if (detail::writePlistXml(value, direct)) return direct;
  plist_t node = toNode(value);
  if (!node) node = plist_new_dict();
  char* xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(node, &xml, &len);
  std::string out(xml ? xml : "", xml ? len : 0);
  if (xml) plist_to_xml_free(xml);
  plist_free(node);
  return out;
}

PlistValue plistFromXml(const std::string& xml) {
  if (xml.empty() || nestsDeeperThan(xml, kMaxPlistDepth)) return {};
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  if (!node) return {};
  PlistValue v = fromNode(node);
  plist_free(node);
  return v;
}

PlistValue readPlistFile(const std::string& path, PlistFileStatus* status) {
  auto set = [&](PlistFileStatus s) { if (status) *status = s; };
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    set(PlistFileStatus::Missing);
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    set(PlistFileStatus::Unreadable);
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    set(PlistFileStatus::Unreadable);
    return {};
  }
  PlistValue v = plistFromXml(ss.str());
  set(v.isNone() ? PlistFileStatus::Corrupt : PlistFileStatus::Ok);
  return v;
}

PlistFileStatus writePlistFile(const std::string& path, const PlistValue& value) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string xml = plistToXml(value);
  std::string tmp = path + ".tmp.XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return PlistFileStatus::WriteFailed;
  const char* p = xml.data();
  size_t left = xml.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  ::fchmod(fd, 0644);
  if (::close(fd) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return PlistFileStatus::WriteFailed;
  }
  return PlistFileStatus::Ok;
}

}  // namespace foundation
