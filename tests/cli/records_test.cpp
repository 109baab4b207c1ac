#include "cli/records.h"
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo::cli {
namespace {

TEST(CliRecords, CutsAfterTheLastWholeRecord) {
  struct Case {
    std::string block;
    char separator;
    bool atEnd;
    std::size_t want;
  };
  constexpr auto kNone = std::string_view::npos;
  const Case cases[] = {
      {"a\nb\nc", 0, false, 4},
      {"a\nb\nc", 0, true, 5},
      {"a\r\nb\r", 0, false, 3},  // the CR may be half of a CR LF still to come
      {"a\rb\rc", 0, false, 4},
      {"abc", 0, false, kNone},
      {"a,\"x\ny\"\nb,\"p\nq", ',', false, 8},  // an LF between quotes ends nothing
      {"\"x\ny\nz", ',', false, kNone},
      {"\"x\ny\nz", ',', true, 6},
      {"a,\"\"\"\"\nb", ',', false, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordsEnd(c.block, c.separator, c.atEnd), c.want) << c.block;
}

TEST(CliRecords, SplitsAndQuotesFieldsBothWays) {
  std::vector<std::string_view> cells;
  std::string scratch;
  SplitRecord("a,\"b,\"\"c\"\"\nd\",,e", ',', cells, scratch);
  EXPECT_EQ(cells, (std::vector<std::string_view>{"a", "b,\"c\"\nd", "", "e"}));
  std::string out;
  for (std::string_view cell : cells) {
    if (!out.empty()) out.push_back(',');
    PutDelimitedField(out, cell, ',');
  }
  EXPECT_EQ(out, "a,\"b,\"\"c\"\"\nd\",,e");
  std::string records;
  ForEachRecord("x,\"1\r\n2\"\r\ny\n", ',',
                [&](std::string_view record) { records.append(record).push_back('|'); });
  EXPECT_EQ(records, "x,\"1\r\n2\"|y|");
  std::string json;
  PutJsonString(json,
                "a\"\\\n\x01"
                "北");
  EXPECT_EQ(json, "\"a\\\"\\\\\\n\\u0001北\"");
  EXPECT_EQ(SniffSeparator("\"a,b\"\tc\n"), '\t');
  EXPECT_EQ(SniffSeparator("11010519491231002X\na,b"), 0);
}

TEST(CliOptions, ReadsTheCommandLine) {
  const Options options =
      ParseArguments({"id", "--column=身份证", "--mask", "-o", "out.XLSX", "in.csv"});
  EXPECT_EQ(options.command, Command::kId);
  EXPECT_EQ(options.column, "身份证");
  EXPECT_TRUE(options.mask);
  EXPECT_EQ(options.format, OutputFormat::kXlsx);
  EXPECT_EQ(options.input, "in.csv");
  EXPECT_EQ(ParseArguments({"phone", "--", "-"}).input, "-");
  EXPECT_EQ(ParseArguments({"phone", "-o", "a.jsonl"}).format, OutputFormat::kNdjson);
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{},
                                             {"both"},
                                             {"id", "a", "b"},
                                             {"id", "--column"},
                                             {"id", "--mask=1"},
                                             {"phone", "--history"},
                                             {"id", "--format", "xml"},
                                             {"id", "--encoding", "latin1"},
                                             {"id", "--format", "ndjson", "--encoding", "gbk"},
                                             {"id", "--format", "csv", "-o", "a.xlsx"}})
    EXPECT_THROW(ParseArguments(bad), UsageError) << (bad.empty() ? "" : bad[0]);
}

}  // namespace
}  // namespace brisalo::cli
