// The direct XML writer against libplist's own: the same bytes for every kind of value it formats.
#include "platform/foundation/PlistXmlWriter.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <string>

using namespace foundation;

namespace {

std::string libplistXml(plist_t node) {
  char* xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(node, &xml, &len);
  std::string out(xml, len);
  plist_to_xml_free(xml);
  plist_free(node);
  return out;
}

std::string direct(const PlistValue& v) {
  std::string out;
  EXPECT_TRUE(detail::writePlistXml(v, out));
  return out;
}

}  // namespace

TEST(PlistXmlWriter, WritesWhatLibplistWrites) {
  const double reals[] = {12.5, 1.0 / 3, 1e20, -0.0, 0.0, 5, 1e-300, -2.75e-7, 123456789.125,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()};
  const int64_t ints[] = {0, -5, 3000000000, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  const char* strings[] = {"", "plain", "a&b<c>d\"e'f", "x\ny\tz]]>", "⌘ 1 录制", "&amp;"};

  plist_t ref = plist_new_dict();
  PlistDict dict;
  plist_t refReals = plist_new_array();
  PlistArray realList;
  for (double d : reals) {
    plist_array_append_item(refReals, plist_new_real(d));
    realList.push_back(PlistValue(d));
  }
  plist_dict_set_item(ref, "reals", refReals);
  dict["reals"] = PlistValue(realList);
  plist_t refInts = plist_new_array();
  PlistArray intList;
  for (int64_t i : ints) {
    plist_array_append_item(refInts, plist_new_uint(static_cast<uint64_t>(i)));
    intList.push_back(PlistValue(i));
  }
  plist_dict_set_item(ref, "ints", refInts);
  dict["ints"] = PlistValue(intList);
  plist_t refStrings = plist_new_dict();
  PlistDict stringDict;
  for (const char* s : strings) stringDict[std::string("k") + s] = PlistValue(s);
  for (const auto& [k, v] : stringDict) plist_dict_set_item(refStrings, k.c_str(), plist_new_string(v.toString().c_str()));
  plist_dict_set_item(ref, "strings", refStrings);
  dict["strings"] = PlistValue(stringDict);
  plist_dict_set_item(ref, "yes", plist_new_bool(1));
  plist_dict_set_item(ref, "no", plist_new_bool(0));
  plist_dict_set_item(ref, "emptyArray", plist_new_array());
  plist_dict_set_item(ref, "emptyDict", plist_new_dict());
  dict["yes"] = PlistValue(true);
  dict["no"] = PlistValue(false);
  dict["emptyArray"] = PlistValue(PlistArray{});
  dict["emptyDict"] = PlistValue(PlistDict{});
  // libplist keeps a dictionary's insertion order; ours is sorted, so insert the reference sorted as well.
  plist_t sorted = plist_new_dict();
  for (const auto& [k, v] : dict) plist_dict_set_item(sorted, k.c_str(), plist_copy(plist_dict_get_item(ref, k.c_str())));
  plist_free(ref);
  plist_t list = plist_new_array();
  plist_array_append_item(list, sorted);
  plist_array_append_item(list, plist_new_string("last"));

  EXPECT_EQ(direct(PlistValue(PlistArray{PlistValue(dict), PlistValue("last")})), libplistXml(list));
  EXPECT_EQ(direct(PlistValue("top")), libplistXml(plist_new_string("top")));
  EXPECT_EQ(direct(PlistValue()), libplistXml(plist_new_dict()));
}

TEST(PlistXmlWriter, LeavesDataAndDatesToLibplist) {
  std::string out;
  EXPECT_FALSE(detail::writePlistXml(PlistValue(PlistArray{PlistValue(PlistData{1, 2})}), out));
  EXPECT_FALSE(detail::writePlistXml(PlistValue(PlistDict{{"d", PlistValue(PlistDate{5})}}), out));
  // plistToXml still writes them, through libplist.
  const PlistValue withData(PlistDict{{"d", PlistValue(PlistData{0, 1, 255})}, {"n", PlistValue(3)}});
  EXPECT_EQ(plistFromXml(plistToXml(withData)), withData);
}
