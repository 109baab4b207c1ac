#include "cli/records.h"
#include "cli/options.h"
#include "platform/delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisalo::cli {
namespace {

TEST(CliRecords, QuotesFieldsAsTheReaderReadsThem) {
  std::string out;
  for (std::string_view cell : {"a", "b,\"c\"\nd", "", "e\r"}) {
    if (!out.empty()) out.push_back(',');
    PutDelimitedField(out, cell, ',');
  }
  EXPECT_EQ(out, "a,\"b,\"\"c\"\"\nd\",,\"e\r\"");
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
