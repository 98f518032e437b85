#pragma once
// A direct XML writer for property-list values, byte for byte what libplist writes, in one pass over the value
// (libplist builds a node tree first and then formats it, which is several times slower on long lists).
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation::detail {

// Appends the whole document for the value to out. Answers false, leaving out unspecified, for a value this
// writer does not format (data, dates, a none inside a container): the caller then uses libplist.
bool writePlistXml(const PlistValue& value, std::string& out);

}  // namespace foundation::detail
