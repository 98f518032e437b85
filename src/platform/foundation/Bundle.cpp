#include "platform/foundation/Bundle.h"

#include <cctype>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/foundation/UserDefaults.h"

namespace foundation {
namespace {

std::string& stringsRootStore() {
  static std::string root = ":/strings";
  return root;
}

std::string readAll(const std::string& path, bool* ok) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    *ok = false;
    return {};
  }
  *ok = true;
  return f.readAll().toStdString();
}

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Parsed tables by file path. Compiled-in tables never change while the process runs and are parsed once;
// tables on disk are read again on every lookup.
const std::map<std::string, std::string>* table(const std::string& path) {
  if (path.rfind(":/", 0) != 0) {
    thread_local std::map<std::string, std::string> fresh;
    bool ok = false;
    std::string text = readAll(path, &ok);
    if (!ok) return nullptr;
    fresh = parseStringsFile(text);
    return &fresh;
  }
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<std::map<std::string, std::string>>> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(path);
  if (it != cache.end()) return it->second.get();
  bool ok = false;
  std::string text = readAll(path, &ok);
  if (!ok) return nullptr;
  auto parsed = std::make_unique<std::map<std::string, std::string>>(parseStringsFile(text));
  auto* raw = parsed.get();
  cache[path] = std::move(parsed);
  return raw;
}

// The lproj the platform picks for the main bundle: the first preferred language that has a folder.
std::string preferredLanguageFolder() {
  const PlistArray langs = UserDefaults::standard().arrayForKey("AppleLanguages");
  for (const auto& l : langs) {
    std::string tag = l.toString();
    std::string folder;
    if (tag.find("zh-Hans") != std::string::npos) folder = "zh-Hans";
    else if (tag.find("zh-Hant") != std::string::npos) folder = "zh-Hant";
    else if (tag.rfind("en", 0) == 0) folder = "en";
    if (!folder.empty() && exists(Bundle::stringsRoot() + "/" + folder + ".lproj")) return folder;
  }
  return "en";
}

}  // namespace

Bundle& Bundle::main() {
  static Bundle* b = [] {
    auto* m = new Bundle(":/");
    m->isMain_ = true;
    m->valid_ = true;
    return m;
  }();
  return *b;
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {
  valid_ = QDir(QString::fromStdString(path_)).exists();
}

void Bundle::setStringsRootForTesting(const std::string& root) { stringsRootStore() = root; }
std::string Bundle::stringsRoot() { return stringsRootStore(); }

PlistValue Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  static const PlistDict info = [] {
    bool ok = false;
    std::string xml = readAll(":/Info.plist", &ok);
    PlistDict d = ok ? plistFromXml(xml).toDict() : PlistDict{};
    // The identity holds even when the resource is not linked in.
    d.try_emplace("CFBundleName", "Screentake");
    d.try_emplace("CFBundleIdentifier", "io.screentake.Screentake");
    return d;
  }();
  auto it = info.find(key);
  return it == info.end() ? PlistValue() : it->second;
}

std::string Bundle::bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").toString(); }
std::string Bundle::bundleName() const { return objectForInfoDictionaryKey("CFBundleName").toString(); }

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
  if (type == "lproj") {
    std::string p = (isMain_ ? stringsRoot() : path_) + "/" + name + ".lproj";
    return exists(p) ? p : std::string();
  }
  const std::string file = type.empty() ? name : name + "." + type;
  const std::string root = isMain_ ? std::string(":") : path_;
  for (const char* sub : {"/images/", "/sounds/", "/"}) {
    std::string p = root + sub + file;
    if (exists(p)) return p;
  }
  return {};
}

std::string Bundle::lookup(const std::string& key, const std::string& value, const std::string& tableName,
                           bool* found) const {
  std::string dir = path_;
  if (isMain_) dir = stringsRoot() + "/" + preferredLanguageFolder() + ".lproj";
  if (const auto* t = table(dir + "/" + tableName + ".strings")) {
    auto it = t->find(key);
    if (it != t->end()) {
      *found = true;
      return it->second;
    }
  }
  *found = false;
  return value.empty() ? key : value;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& tableName) const {
  if (auto attached = attachedLanguageBundle()) return attached->localizedStringForKey(key, value, tableName);
  bool found = false;
  return lookup(key, value, tableName, &found);
}

void Bundle::attachLanguageBundle(std::shared_ptr<Bundle> bundle) {
  std::lock_guard<std::mutex> lock(mutex_);
  attached_ = std::move(bundle);
}

std::shared_ptr<Bundle> Bundle::attachedLanguageBundle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return attached_;
}

std::map<std::string, std::string> parseStringsFile(const std::string& s) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  const size_t n = s.size();
  auto skip = [&] {
    while (i < n) {
      if (std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
      } else if (s.compare(i, 2, "/*") == 0) {
        size_t e = s.find("*/", i + 2);
        i = e == std::string::npos ? n : e + 2;
      } else if (s.compare(i, 2, "//") == 0) {
        size_t e = s.find('\n', i);
        i = e == std::string::npos ? n : e + 1;
      } else {
        break;
      }
    }
  };
  auto quoted = [&](std::string* v) {
    if (i >= n || s[i] != '"') return false;
    ++i;
    v->clear();
    while (i < n && s[i] != '"') {
      char c = s[i++];
      if (c == '\\' && i < n) {
        char e = s[i++];
        switch (e) {
          case 'n': *v += '\n'; break;
          case 't': *v += '\t'; break;
          case 'r': *v += '\r'; break;
          default: *v += e; break;
        }
      } else {
        *v += c;
      }
    }
    if (i >= n) return false;
    ++i;
    return true;
  };
  while (true) {
    skip();
    if (i >= n) break;
    std::string k, v;
    if (!quoted(&k)) break;
    skip();
    if (i >= n || s[i] != '=') break;
    ++i;
    skip();
    if (!quoted(&v)) break;
    skip();
    if (i < n && s[i] == ';') ++i;
    out[k] = v;
  }
  return out;
}

}  // namespace foundation
