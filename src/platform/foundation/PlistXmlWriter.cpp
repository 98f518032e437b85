#include "platform/foundation/PlistXmlWriter.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace foundation::detail {
namespace {

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

void escaped(std::string& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    switch (s[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      default: continue;
    }
    out.append(s.data() + from, i - from);
    out.append(rep);
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

// libplist's real format: "%.17g" with a point, "0.0" for zero, "nan", "+infinity" / "-infinity".
void real(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+infinity" : "-infinity";
  } else if (d == 0.0) {
    out += "0.0";
  } else {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    out.append(buf, r.ptr);
  }
}

bool node(const PlistValue& v, std::string& out, int depth) {
  using T = PlistValue::Type;
  switch (v.type()) {
    case T::Bool:
      indent(out, depth);
      out += v.toBool() ? "<true/>\n" : "<false/>\n";
      return true;
    case T::Integer: {
      indent(out, depth);
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.toInteger());
      out += "<integer>";
      out.append(buf, r.ptr);
      out += "</integer>\n";
      return true;
    }
    case T::Real:
      indent(out, depth);
      out += "<real>";
      real(out, v.toDouble());
      out += "</real>\n";
      return true;
    case T::String:
      indent(out, depth);
      out += "<string>";
      escaped(out, v.stringRef());
      out += "</string>\n";
      return true;
    case T::Array: {
      const PlistArray& a = v.toArray();
      indent(out, depth);
      if (a.empty()) {
        out += "<array/>\n";
        return true;
      }
      out += "<array>\n";
      for (const PlistValue& e : a) {
        if (e.isNone()) continue;  // libplist leaves a none out of a container
        if (!node(e, out, depth + 1)) return false;
      }
      indent(out, depth);
      out += "</array>\n";
      return true;
    }
    case T::Dict: {
      const PlistDict& d = v.toDict();
      indent(out, depth);
      if (d.empty()) {
        out += "<dict/>\n";
        return true;
      }
      out += "<dict>\n";
      for (const auto& [k, e] : d) {
        if (e.isNone()) continue;
        indent(out, depth + 1);
        out += "<key>";
        escaped(out, k);
        out += "</key>\n";
        if (!node(e, out, depth + 1)) return false;
      }
      indent(out, depth);
      out += "</dict>\n";
      return true;
    }
    case T::None:
    case T::Data:
    case T::Date:
      return false;
  }
  return false;
}

}  // namespace

bool writePlistXml(const PlistValue& value, std::string& out) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n";
  if (value.isNone()) {
    out += "<dict/>\n";  // as plistToXml writes a none
  } else if (!node(value, out, 0)) {
    return false;
  }
  out += "</plist>\n";
  return true;
}

}  // namespace foundation::detail
