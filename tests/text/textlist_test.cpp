/*
 * Holds the text line functions to fixed cases and to generated texts. Splitting and counting
 * share one table of expected lines; on generated texts the count is compared with
 * ForEachTextLine, which another test compares with a plain reader written there. The generators
 * start from fixed seeds, so a failure repeats, and the size and round printed with it identify
 * the text.
 */
#include "text/textlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class SplitTextLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextLinesTest, GivesTheLines) {
  EXPECT_EQ(SplitTextLines(GetParam().bytes), GetParam().lines);
  // Splitting stops at the first NUL by itself, while the count is handed the text already cut
  // there.
  EXPECT_EQ(CountTextLines(TextBeforeNul(GetParam().bytes)), GetParam().lines.size());
}

using namespace std::string_literals;

// Cases holding a NUL need the s suffix: from a plain literal the string would end at the NUL, and
// the bytes after it would go untested. A final line end adds no empty line, so "\r\n" gives one
// line, not two.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitTextLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"CrLfNoFinalEnd", "a\r\nb\r\nc", {"a", "b", "c"}},
                      SplitCase{"CrLfFinalEnd", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
                      SplitCase{"LfOnly", "a\nb\nc\n", {"a", "b", "c"}},
                      SplitCase{"CrOnly", "a\rb\rc\r", {"a", "b", "c"}},
                      SplitCase{"Mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLineInMiddle", "a\r\n\r\nb", {"a", "", "b"}},
                      SplitCase{"OnlyLineEnd", "\r\n", {""}},
                      SplitCase{"TwoLineEnds", "\n\n", {"", ""}},
                      SplitCase{"NulEndsText", "a\r\nb\0c\r\nd"s, {"a", "b"}},
                      SplitCase{"NulAtStart", "\0abc"s, {}},
                      SplitCase{"TrailingBlankKept", "123456789012345 \r\n", {"123456789012345 "}},
                      SplitCase{"HighBytesUntouched",
                                "\xB1\xB1\xBE\xA9\n\xFE\xFE\x81",
                                {"\xB1\xB1\xBE\xA9", "\xFE\xFE\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The count, taken many bytes at a time, agrees with the lines given one by
// one for texts of every length, the line ends anywhere in them.
TEST(CountTextLines, AgreesWithTheLinesGiven) {
  unsigned state = 7;
  // Sizes go one by one up to 8, then in growing steps: 10, 12, 14, 16, 19.
  for (std::size_t size = 0; size < 5000; size += 1 + size / 8) {
    for (int round = 0; round < 8; ++round) {
      std::string text(size, 'a');
      for (char& byte : text) {
        state = state * 1103515245u + 12345u;
        // The higher bits are taken because the low bits of such a generator repeat quickly.
        // Rounds 0 to 3 make about half the bytes line ends; later rounds about one in 32, which
        // leaves long runs without any.
        const unsigned pick = (state >> 16) % (round < 4 ? 4 : 64);
        if (pick < 2) byte = pick == 0 ? '\r' : '\n';
      }
      std::size_t given = 0;
      ForEachTextLine(text, [&given](std::string_view) { ++given; });
      EXPECT_EQ(CountTextLines(text), given) << size << " " << round;
    }
  }
}

// The lines found 16 bytes at a time are those a byte-by-byte reading gives:
// CR, LF and CR LF each end one line, wherever they fall in the 16 bytes.
TEST(ForEachTextLine, GivesTheLinesOfAByteByByteReading) {
  const auto byByte = [](std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') continue;
      lines.emplace_back(text.substr(start, i - start));
      // The LF of a CR LF is passed over here, or it would end a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    // After a final line end, start equals the size and nothing is added.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
  };
  unsigned state = 11;
  for (std::size_t size = 0; size < 700; size += 1 + size / 16) {
    for (int round = 0; round < 8; ++round) {
      std::string text(size, 'a');
      for (char& byte : text) {
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 16) % (round < 4 ? 3 : 12);
        if (pick < 2) byte = pick == 0 ? '\r' : '\n';
      }
      Lines given;
      ForEachTextLine(text, [&given](std::string_view line) { given.emplace_back(line); });
      EXPECT_EQ(given, byByte(text)) << size << " " << round;
    }
  }
}

// Text held with "\n" between lines: only LF ends a line, CR and NUL are line bytes.
TEST(SplitTextLines, LfOnlyKeepsCrAndNulInTheLine) {
  EXPECT_EQ(SplitTextLines("", LineBreaks::kLf), Lines{});
  EXPECT_EQ(SplitTextLines("\n", LineBreaks::kLf), Lines{""});
  // The parentheses keep the comma from splitting the macro's arguments.
  EXPECT_EQ(SplitTextLines("a\n\n", LineBreaks::kLf), Lines({"a", ""}));
  EXPECT_EQ(SplitTextLines("a\r\nb\rc\0d\n"s, LineBreaks::kLf), Lines({"a\r", "b\rc\0d"s}));
}

TEST(WithCrLfLineEnds, EndsEveryLineOfEitherKindWithCrLf) {
  EXPECT_EQ(WithCrLfLineEnds("", LineBreaks::kTextFile), "");
  // The NUL drops "e", and "d" gains an end it lacked.
  EXPECT_EQ(WithCrLfLineEnds("a\rb\nc\r\n\nd\0e"s, LineBreaks::kTextFile),
            "a\r\nb\r\nc\r\n\r\nd\r\n");
  // Here CR belongs to the line "a\r", so it stays before the added CR LF.
  EXPECT_EQ(WithCrLfLineEnds("a\r\nb", LineBreaks::kLf), "a\r\r\nb\r\n");
}

TEST(JoinTextLines, EndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinTextLines({}), "");
  EXPECT_EQ(JoinTextLines({""}), "\r\n");
  EXPECT_EQ(JoinTextLines({"a", "", "b,c"}), "a\r\n\r\nb,c\r\n");
}

// This holds only for lines without CR, LF or NUL, which splitting would cut at.
TEST(JoinTextLines, RoundTripsThroughSplit) {
  const Lines lines{"110101199003074477", "", "\xAA\xA1\xFE\xFE", std::string(1 << 20, '7')};
  EXPECT_EQ(SplitTextLines(JoinTextLines(lines)), lines);
}

}  // namespace
}  // namespace brisalo
