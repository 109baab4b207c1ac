#include "text/filltext.h"

#include <gtest/gtest.h>

namespace brisalo {
namespace {

TEST(FillText, PutsEachValueInItsPlaceOnce) {
  EXPECT_EQ(FillText("", {}), "");
  EXPECT_EQ(FillText("%2 before %1", {"a", "b"}), "b before a");
  EXPECT_EQ(FillText("%1%1", {"x"}), "xx");
  // A value is not read again, and a place without a value stays as written.
  EXPECT_EQ(FillText("<%1>", {"%1%2"}), "<%1%2>");
  EXPECT_EQ(FillText("%2 % %", {"a"}), "%2 % %");
  // Code page 936 bytes around the places are kept ("没有找到" ... "的记录。").
  EXPECT_EQ(
      FillText("\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd%1\xb5\xc4\xbc\xc7\xc2\xbc\xa1\xa3", {"0101"}),
      "\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd"
      "0101\xb5\xc4\xbc\xc7\xc2\xbc\xa1\xa3");
}

}  // namespace
}  // namespace brisalo
