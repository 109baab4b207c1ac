#include "text/textform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <span>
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
// The block-wise UTF-8 test against a plain decoder: texts of UTF-8 with
// stray bytes of every kind put anywhere, also past the points where a long
// text is checked early.
bool PlainUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t size = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
    if (size == 0 || i + size > text.size()) return false;
    std::uint32_t code = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[size] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += size;
  }
  return true;
}

TEST(IsStrictUtf8, AgreesWithAPlainDecoder) {
  std::mt19937 rng(38);
  // `rounds` texts of `pieces` with up to two `strays` put in, every
  // `shortEvery`th one short; with `cut`, every fifth loses its last byte.
  const auto check = [&rng](std::span<const char* const> pieces,
                            std::span<const unsigned char> strays, int rounds, int shortEvery,
                            std::size_t shortLength, bool cut) {
    for (int round = 0; round < rounds; ++round) {
      std::string text;
      const std::size_t length = round % shortEvery == 0 ? rng() % shortLength : rng() % 9000;
      while (text.size() < length) text += pieces[rng() % pieces.size()];
      for (int k = static_cast<int>(rng() % 3); k > 0 && !text.empty(); --k)
        text[rng() % text.size()] = static_cast<char>(strays[rng() % strays.size()]);
      if (cut && round % 5 == 0 && !text.empty()) text.pop_back();
      EXPECT_EQ(IsStrictUtf8(text), PlainUtf8(text)) << round;
    }
  };
  const char* const pieces[] = {"a",
                                "\xC3\xA9",
                                "\xE4\xB8\xAD",
                                "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xED\x9F\xBF",
                                "\xEF\xBF\xBD"};
  const unsigned char strays[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0,
                                  0xED, 0xF0, 0xF4, 0xF5, 0xFF, 0xD6};
  check(pieces, strays, 3000, 3, 40, false);
  // Texts of the common characters alone, which the blocks judge without the
  // scalar test, their strays at every place of a block.
  const char* const common[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xEF\xBF\xBD"};
  const unsigned char commonStrays[] = {0x80, 0xBF, 0xC2, 0xE4, 0xD6, 0xFF, 0xC0};
  check(common, commonStrays, 6000, 2, 70, true);
}

}  // namespace brisalo
