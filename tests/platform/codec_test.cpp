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
  EXPECT_EQ(pos, 3);
  QString fine = QStringLiteral("身份证");
  pos = 1;
  validator.validate(fine, pos);
  EXPECT_EQ(fine, QStringLiteral("身份证"));
  EXPECT_EQ(pos, 1);
}

}  // namespace
}  // namespace brisalo
