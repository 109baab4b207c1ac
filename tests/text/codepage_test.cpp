#include "text/codepage.h"

#include "platform/qt/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo {
namespace {

std::string Utf8Of(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Both doors into the core share one mapping: every double-byte code, the
// user-defined area included, reads and writes as the Qt codec has it.
TEST(CodePage, AgreesWithTheQtCodecOnEveryDoubleByteCode) {
  int assigned = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const QString qt = FromCp936(bytes);
      const std::string utf8 = CodePageToUtf8(bytes);
      ASSERT_EQ(utf8, Utf8Of(qt)) << std::hex << lead << " " << trail;
      if (qt == QStringLiteral("\uFFFD")) continue;
      ASSERT_EQ(Utf8ToCodePage(utf8), bytes) << std::hex << lead << " " << trail;
      const std::u16string utf16(reinterpret_cast<const char16_t*>(qt.utf16()),
                                 static_cast<std::size_t>(qt.size()));
      ASSERT_EQ(Utf16ToCodePage(utf16), bytes);
      ++assigned;
    }
  }
  EXPECT_GT(assigned, 23000);
  EXPECT_EQ(CodePageToUtf8("\xAA\xA1"), "\xEE\x80\x80");  // U+E000
  EXPECT_EQ(Utf8ToCodePage("\xEE\x80\x80"), "\xAA\xA1");
}

TEST(CodePage, WritesWhatTheCodePageLacksAsQtDoes) {
  struct Case {
    const char* utf8;
    const char* codePage;
  } const cases[] = {
      {"1\xF0\x9F\x98\x80"
       "2",
       "1?2"},                       // a character beyond the code page
      {"ab", "ab"},                  // nothing to convert
      {"\xE5\x8C\x97", "\xB1\xB1"},  // 北
      {"\xE2\x82\xAC", "\x80"},      // the euro sign, the code page's single byte
      {"x\xFFy", "x?y"},             // no UTF-8 at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCodePage(c.utf8), c.codePage) << c.utf8;
    EXPECT_EQ(Utf8ToCodePage(c.utf8), ToCp936(QString::fromUtf8(c.utf8))) << c.utf8;
  }
}

// Text written for people in GBK keeps every character: what the code page
// holds as it does, what it lacks in its GB 18030 form, which reads back.
TEST(CodePage, WritesGbkTextWithoutLosingACharacter) {
  struct Case {
    const char* utf8;
    const char* gbk;
    bool readsBack;  // as GB 18030, whose euro sign is not the code page's single byte
  } const cases[] = {
      {"\xE5\x8C\x97", "\xB1\xB1", true},  // 北
      {"\xE2\x82\xAC", "\x80", false},     // the euro sign, as the code page has it
      {"1\xF0\x9F\x98\x80"
       "2",
       "1\x94\x39\xFC\x36"
       "2",
       true},                                   // an emoji, four bytes
      {"\xE4\xB6\xAE", "\xFE\x9F", true},       // 䶮, two bytes of GB 18030
      {"\xC2\xA0", "\x81\x30\x84\x32", true},   // a no-break space
      {"x\xFFy", "x\x84\x31\xA4\x37y", false},  // no UTF-8: a replacement character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbkText(c.utf8), c.gbk) << c.utf8;
    if (c.readsBack) {
      EXPECT_EQ(Gb18030ToUtf8(c.gbk), c.utf8) << c.utf8;
    }
  }
}

// The text in one of the forms, as bytes.
std::string InForm(const QString& text, UnicodeForm form) {
  if (form == UnicodeForm::kUtf8) return Utf8Of(text);
  std::string wide(reinterpret_cast<const char*>(text.utf16()),
                   static_cast<std::size_t>(text.size()) * 2);
  if (form == UnicodeForm::kUtf16Be)
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) std::swap(wide[i], wide[i + 1]);
  return wide;
}

// Cut into pieces of any size, in any of the forms, a text converts as it
// does whole; the stream then takes the next text afresh.
TEST(CodePage, ConvertsInPiecesAsItDoesWhole) {
  const QString text = QString::fromUtf8(
      "\xE5\x8C\x97\xE4\xBA\xAC 110105\r\n\xF0\x9F\x98\x80\xEE\x80\x80"
      "\xE5\x9F\x87\xE6\xA1\xA5\xE5\x8C\xBA,\"x\"");
  const std::string codePage = ToCp936(text);
  for (UnicodeForm form : {UnicodeForm::kUtf8, UnicodeForm::kUtf16Le, UnicodeForm::kUtf16Be}) {
    const std::string bytes = InForm(text, form);
    const std::string shape = InForm(ToCp936Shape(text), form);
    CodePageStream to(form, CodePageStream::Direction::kToCodePage);
    CodePageStream from(form, CodePageStream::Direction::kFromCodePage);
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
      SCOPED_TRACE(piece);
      std::string out;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        to.Convert(std::string_view(bytes).substr(at, piece), out, at + piece >= bytes.size());
      ASSERT_EQ(out, codePage);
      std::string back;
      for (std::size_t at = 0; at < out.size(); at += piece)
        from.Convert(std::string_view(out).substr(at, piece), back, at + piece >= out.size());
      ASSERT_EQ(back, shape);
    }
  }
}

// An unfinished character at a text's end becomes a replacement and does not
// leak into the next text.
TEST(CodePage, EndsEachTextOnItsOwn) {
  CodePageStream to(UnicodeForm::kUtf8, CodePageStream::Direction::kToCodePage);
  std::string out;
  to.Convert("a\xE5\x8C", out, true);
  EXPECT_EQ(out, "a?");
  out.clear();
  to.Convert("\x97x", out, true);
  EXPECT_EQ(out, "?x");
  // A character cut short by the next ASCII byte, in one piece or across two.
  out.clear();
  to.Convert("\xE5\x8C", out, false);
  to.Convert("x\xE5\x8C\x97", out, true);
  EXPECT_EQ(out, "?x\xB1\xB1");
  EXPECT_EQ(Utf8ToCodePage("\xE5\x8Cx"), "?x");
}

// A text file converts in place, a piece at a time with characters cut
// between pieces, to what the whole text gives; code page text stays as it is.
TEST(CodePage, ConvertsAFileInPlaceAsItDoesWhole) {
  // Past one piece, with a four-byte character across the first piece's end.
  const QString line = QString::fromUtf8("\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80\r\n");
  QString text = QStringLiteral("x");
  while (text.size() < (1 << 20)) text += line;
  const std::string codePage = ToCp936(text);
  const struct {
    UnicodeForm form;
    std::string mark;
  } forms[] = {{UnicodeForm::kUtf8, "\xEF\xBB\xBF"},
               {UnicodeForm::kUtf16Le, "\xFF\xFE"},
               {UnicodeForm::kUtf16Be, "\xFE\xFF"}};
  for (const auto& f : forms) {
    SCOPED_TRACE(static_cast<int>(f.form));
    std::string bytes = f.mark + InForm(text, f.form);
    std::vector<double> fractions;
    bytes.resize(FileTextToCodePage(bytes.data(), bytes.size(),
                                    [&](double done) { fractions.push_back(done); }));
    EXPECT_EQ(bytes, codePage);
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_EQ(fractions.back(), 1.0);
  }
  std::string plain = codePage;
  EXPECT_EQ(FileTextToCodePage(plain.data(), plain.size()), codePage.size());
  EXPECT_EQ(plain, codePage);
  // What the watcher throws stops the conversion.
  std::string utf8 = InForm(text, UnicodeForm::kUtf8);
  EXPECT_THROW(FileTextToCodePage(utf8.data(), utf8.size(), [](double) { throw 1; }), int);
}

}  // namespace
}  // namespace brisalo
