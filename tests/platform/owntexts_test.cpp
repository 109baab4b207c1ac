/*
 * Checks the texts of both tools in their two stored forms, UTF-8 and code page 936, by converting
 * each into the other with the Qt codec.
 */
#include "idtool/texts.h"
#include "phonetool/texts.h"
#include "platform/qt/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace brisalo {
namespace {

template <class Texts>
void ExpectLossless(const Texts& texts) {
  for (const auto& text : texts) {
    SCOPED_TRACE(std::string(text.name));
    const QString unicode =
        QString::fromUtf8(text.utf8.data(), static_cast<qsizetype>(text.utf8.size()));
    // An empty text would pass both comparisons below without proving anything.
    EXPECT_FALSE(unicode.isEmpty());
    EXPECT_EQ(FromCp936(text.cp936), unicode);
    EXPECT_EQ(ToCp936(unicode), text.cp936);
  }
}

// The tools' own texts are kept in UTF-8 and built into code page 936 bytes.
TEST(OwnTexts, EveryTextConvertsWithoutLoss) {
  ExpectLossless(idtool_text::kAll);
  ExpectLossless(phonetool_text::kAll);
  // Bytes written out by hand check the tables without relying on the codec.
  EXPECT_EQ(idtool_text::kMale, "\xc4\xd0");
  EXPECT_EQ(phonetool_text::kPrecisionLow,
            "\xb5\xb1\xc7\xb0\xcb\xd1\xcb\xf7\xbe\xab\xb6\xc8\xa3\xba\xb5\xcd");
}

}  // namespace
}  // namespace brisalo
