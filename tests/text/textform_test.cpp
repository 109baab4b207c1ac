#include "text/textform.h"

#include <gtest/gtest.h>

#include <string>

namespace brisalo {
namespace {

TEST(DetectTextForm, MarksAndValidUtf8WithNonAsciiBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::size_t mark;
  };
  const Case cases[] = {
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "110105",
       TextEncoding::kUtf8, 3},
      {"UTF-16 LE mark",
       std::string("\xFF\xFE"
                   "1\0",
                   4),
       TextEncoding::kUtf16Le, 2},
      {"UTF-16 BE mark",
       std::string("\xFE\xFF\0"
                   "1",
                   4),
       TextEncoding::kUtf16Be, 2},
      {"UTF-8 Chinese", "1\r\n\xE5\x8C\x97\xE4\xBA\xAC\r\n", TextEncoding::kUtf8, 0},
      {"UTF-8 four bytes", "\xF0\x9F\x98\x80", TextEncoding::kUtf8, 0},
      {"ASCII", "110105491231002\r\n", TextEncoding::kCodePage, 0},
      {"empty", "", TextEncoding::kCodePage, 0},
      {"code page 936", "\xB1\xB1\xBE\xA9\r\n", TextEncoding::kCodePage, 0},
      // Code page 936 bytes that happen to form UTF-8 sequences stop at the first that does not.
      {"mostly UTF-8-shaped",
       "\xC4\x80"
       "abc\xB1\xB1",
       TextEncoding::kCodePage, 0},
      {"overlong", "\xC0\xAF", TextEncoding::kCodePage, 0},
      {"overlong three bytes", "\xE0\x80\xAF", TextEncoding::kCodePage, 0},
      {"surrogate", "\xED\xA0\x80", TextEncoding::kCodePage, 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::kCodePage, 0},
      {"cut short", "12345678\xE5\x8C", TextEncoding::kCodePage, 0},
      {"stray continuation", "\x80", TextEncoding::kCodePage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextForm form = DetectTextForm(c.bytes);
    EXPECT_EQ(form.encoding, c.encoding);
    EXPECT_EQ(form.markSize, c.mark);
  }
}

// GB 18030 judged whole or a byte at a time, as a file's pieces cut it.
TEST(Gb18030Scan, JudgesTheTextAlikeWholeOrInPieces) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } const cases[] = {
      {"ASCII", "abc", true},
      {"GBK", "\xD5\xC5\xC8\xFD", true},
      {"four bytes", "\x95\x34\xB2\x35\xCC\xEF", true},  // 𠮷田
      {"a lead byte cut short", "\xD5", false},
      {"four bytes cut short", "\x95\x34\xB2", false},
      {"a bad third byte", "\x95\x34\x35\x35", false},
      {"a bad fourth byte", "\x95\x34\xB2\xB2", false},
      {"a bad trail byte", "\xD5\x20", false},
      {"the code page's euro sign", "\x80", false},
      {"0xFF", "a\xFF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsGb18030(c.bytes), c.valid);
    Gb18030Scan pieces;
    for (const char byte : c.bytes) pieces.Feed(std::string_view(&byte, 1));
    EXPECT_EQ(pieces.Valid(), c.valid);
  }
}

}  // namespace
}  // namespace brisalo
