/*
 * Holds the Qt codec to code page 936: bytes become a QString and come back unchanged, whole or
 * cut into pieces. Characters the code page lacks turn into question marks, and FitsCp936 tells
 * beforehand whether that will happen. The validator tests apply the same rule to typed or pasted
 * input, where the cursor must follow the changed text.
 */
#include "platform/qt/codec.h"

#include <gtest/gtest.h>

namespace brisalo {
namespace {

TEST(Codec, RoundTripsEveryDoubleByteCharacterIncludingTheUserDefinedArea) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const QString text = FromCp936(bytes);
      if (text == QStringLiteral("\uFFFD")) continue;  // unassigned in the code page
      ASSERT_EQ(ToCp936(text), bytes) << std::hex << lead << " " << trail;
      ++checked;
    }
  }
  // 126 lead bytes with 190 trail bytes make 23940 pairs. The floor catches a decoder that returns
  // U+FFFD for too many of them, since the loop skips those pairs silently.
  EXPECT_GT(checked, 23000);
  // User-defined area: the private use area and back.
  EXPECT_EQ(FromCp936("\xAA\xA1"), QString(QChar(0xE000)));
  EXPECT_EQ(ToCp936(QString(QChar(0xE000))), "\xAA\xA1");
}

TEST(Codec, ConvertsChineseBothWays) {
  const QString text = QStringLiteral("北京市埇桥区（南市区）");
  EXPECT_TRUE(FitsCp936(text));
  EXPECT_EQ(FromCp936(ToCp936(text)), text);
  EXPECT_EQ(ToCp936(QStringLiteral("AB1")), "AB1");
}

// Cut into pieces of any size, a text converts as it does whole: no character is split.
TEST(Codec, ConvertsInPiecesAsItDoesWhole) {
  // Awkward places to cut: trail bytes that look like ASCII (40, 7E), 81 before a byte that is no
  // trail (39), and a lead byte alone at the end.
  const std::string bytes =
      "\xB1\xB1\xBE\xA9\x81\x40\x81\x7E"
      "123"
      "\xAA\xA1\xFE\xFE"
      "\x80\xFF\x81\x39"
      "\xC4\xCF\xCA\xD0\xC7\xF8\r\n\xD2\xD6\xC7\xC5\xC7\xF8\x81";
  const QString whole = FromCp936(bytes);
  // The emoji takes two UTF-16 units, so a cut can fall between its halves.
  const QString unicode = whole + QString::fromUtf8("\xF0\x9F\x98\x80") + whole;
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(FromCp936(bytes, piece), whole);
    EXPECT_EQ(ToCp936(unicode, piece), ToCp936(unicode));
  }
}

// Half a gigabyte and more: the converter underneath alone gives nothing for it.
TEST(Codec, ConvertsTextsOfHalfAGigabyteAndMore) {
  std::string bytes(std::size_t{513} << 20, '7');
  bytes.replace(bytes.size() - 4, 4, "\xB1\xB1\r\n");
  const QString text = FromCp936(bytes);
  // Only the two bytes of 北 shrink to one QChar, so 537919488 bytes give 537919487.
  ASSERT_EQ(static_cast<std::size_t>(text.size()), bytes.size() - 1);
  EXPECT_EQ(text.right(4), QStringLiteral("7北\r\n"));
}

TEST(Codec, UnencodableCharactersBecomeQuestionMarks) {
  const QString emoji = QString::fromUtf8(
      "1\xF0\x9F\x98\x80"
      "2");
  EXPECT_FALSE(FitsCp936(emoji));
  EXPECT_EQ(ToCp936(emoji), "1?2");
  EXPECT_EQ(ToCp936Shape(emoji), QStringLiteral("1?2"));
}

TEST(Cp936Validator, KeepsOneLineOfPastedText) {
  Cp936Validator validator;
  for (const QString& pasted : {QStringLiteral("110105\r\n491231002"), QStringLiteral("110105\n4"),
                                QStringLiteral("110105\r")}) {
    QString input = pasted;
    int pos = static_cast<int>(input.size());
    validator.validate(input, pos);
    EXPECT_EQ(input, QStringLiteral("110105"));
    EXPECT_EQ(pos, 6);
  }
}

TEST(Cp936Validator, ShowsUnencodableInputAsQuestionMarks) {
  Cp936Validator validator;
  QString input = QString::fromUtf8("ab\xF0\x9F\x98\x80");
  int pos = static_cast<int>(input.size());
  EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable);
  EXPECT_EQ(input, QStringLiteral("ab?"));
  // The emoji's two units became one character, so the cursor moves from 4 to 3.
  EXPECT_EQ(pos, 3);
  // Text that fits stays as typed, and a cursor in its middle is not moved.
  QString fine = QStringLiteral("身份证");
  pos = 1;
  validator.validate(fine, pos);
  EXPECT_EQ(fine, QStringLiteral("身份证"));
  EXPECT_EQ(pos, 1);
}

}  // namespace
}  // namespace brisalo
