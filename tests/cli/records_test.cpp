/*
 * Compares the text helpers and the argument parser of the command line with exact expected
 * values, with no file or process involved. Delimited cells are written and then split again, so
 * writer and reader are held to one quoting rule. Locale text is converted in both directions from
 * one pair of strings, and argument lists are parsed either to options or to a UsageError.
 */
#include "cli/localetext.h"
#include "cli/options.h"
#include "formats/delimited.h"
#include "formats/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo::cli {
namespace {

TEST(CliRecords, QuotesFieldsAsTheReaderReadsThem) {
  std::string out;
  for (std::string_view cell : {"a", "b,\"c\"\nd", "", "e\r"}) {
    // An empty out stands for "no cell yet", which works because the first cell is not empty; an
    // empty one in front would lose its comma.
    if (!out.empty()) out.push_back(',');
    PutDelimitedField(out, cell, ',');
  }
  EXPECT_EQ(out, "a,\"b,\"\"c\"\"\nd\",,\"e\r\"");
  // The cells are views. The second one, with its doubled quotes undone, stands nowhere in out as
  // such, so scratch has to live as long as they do.
  std::vector<std::string_view> cells;
  std::string scratch;
  SplitRecord(out, ',', cells, scratch);
  EXPECT_EQ(cells, (std::vector<std::string_view>{"a", "b,\"c\"\nd", "", "e\r"}));
  std::string json;
  PutJsonString(json,
                "a\"\\\n\x01"
                "北");
  EXPECT_EQ(json, "\"a\\\"\\\\\\n\\u0001北\"");
}

// Messages and help in the locale's encoding, and names typed under it read,
// by the locale's character set as nl_langinfo names it.
TEST(CliLocale, WritesAndReadsTheCharacterSetOfTheLocale) {
  const std::string message = "“标准输入”是空的，没有可读的行。";
  const std::string gbk =
      "\xA1\xB0\xB1\xEA\xD7\xBC\xCA\xE4\xC8\xEB\xA1\xB1\xCA\xC7\xBF\xD5\xB5\xC4\xA3\xAC\xC3\xBB\xD3"
      "\xD0\xBF\xC9\xB6\xC1\xB5\xC4\xD0\xD0\xA1\xA3";
  struct Case {
    const char* codeset;
    bool gb;
  } const cases[] = {{"GBK", true},    {"GB18030", true},         {"GB2312", true},
                     {"UTF-8", false}, {"ANSI_X3.4-1968", false}, {nullptr, false}};
  // The three GB names give the same bytes for this message; the other names, and a null one,
  // leave it as UTF-8 both ways.
  for (const Case& c : cases) {
    const std::string name = c.codeset != nullptr ? c.codeset : "none";
    EXPECT_EQ(ToLocale(message, c.codeset), c.gb ? gbk : message) << name;
    EXPECT_EQ(FromLocale(c.gb ? gbk : message, c.codeset), message) << name;
  }
  // A file's name from the command line stays as it came.
  const std::string file = "\xC3\xFB\xB5\xA5.csv";  // 名单.csv in GBK
  // The file name is already GBK and no valid UTF-8, so the list of arguments tells ToLocale which
  // stretch to leave alone while the text around it is converted.
  EXPECT_EQ(ToLocale("“" + file + "”是空的", "GBK", {"id", file}),
            "\xA1\xB0" + file + "\xA1\xB1\xCA\xC7\xBF\xD5\xB5\xC4");
}

TEST(CliOptions, ReadsTheCommandLine) {
  const Options options =
      ParseArguments({"id", "--column=身份证", "--mask", "-o", "out.XLSX", "in.csv"});
  EXPECT_EQ(options.command, Command::kId);
  EXPECT_EQ(options.column, "身份证");
  EXPECT_TRUE(options.mask);
  EXPECT_EQ(options.format, OutputFormat::kXlsx);
  EXPECT_EQ(options.input, "in.csv");
  // After "--" a dash counts as the input, not as an option.
  EXPECT_EQ(ParseArguments({"phone", "--", "-"}).input, "-");
  EXPECT_EQ(ParseArguments({"phone", "-o", "a.jsonl"}).format, OutputFormat::kNdjson);
  EXPECT_EQ(ParseArguments({"id", "--header-row=3"}).headerRow, std::size_t{3});
  EXPECT_EQ(ParseArguments({"id", "--header-row", "0"}).headerRow, std::size_t{0});
  // Besides malformed values, these hold pairs that are refused only together: --history with
  // phone, gbk with ndjson, and a csv format with an .xlsx output name.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{},
                                             {"both"},
                                             {"id", "a", "b"},
                                             {"id", "--column"},
                                             {"id", "--mask=1"},
                                             {"id", "--header-row", "x"},
                                             {"id", "--header-row", "-1"},
                                             {"phone", "--history"},
                                             {"id", "--format", "xml"},
                                             {"id", "--encoding", "latin1"},
                                             {"id", "--format", "ndjson", "--encoding", "gbk"},
                                             {"id", "--format", "csv", "-o", "a.xlsx"}})
    EXPECT_THROW(ParseArguments(bad), UsageError) << (bad.empty() ? "" : bad[0]);
}

}  // namespace
}  // namespace brisalo::cli
