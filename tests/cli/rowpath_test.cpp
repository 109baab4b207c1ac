// The row path keeps written forms, answers' tails and converters per thread,
// from batch to batch: what one layout leaves there must not show in another.

#include "cli/rowpath.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brisalo::cli {
namespace {

Layout ListLayout(Command command, OutputFormat format, bool gbk) {
  Layout layout;
  layout.command = command;
  layout.format = format;
  layout.gbk = gbk;
  layout.names = {command == Command::kPhone ? "号码" : "原身份证号码"};
  for (std::string& name : AnswerNames(command)) layout.names.push_back(std::move(name));
  return layout;
}

std::string Process(const Layout& layout, std::string_view text) {
  Batch batch;
  batch.text = std::string(text);
  ProcessBatch(layout, batch);
  return std::string(std::string_view(batch.out));
}

// Each line twice, so that the second of each is written from what the first left.
std::string Twice(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n" + line + "\n";
  return text;
}

TEST(CliRowPath, WritesEachLayoutAsAFreshThreadWould) {
  // Places with long names, a full-width number (code page 936), a note, no number.
  const std::string phones = Twice({"13812345678", "09912345678",
                                    "\xA3\xB1\xA3\xB3\xA3\xB8"
                                    "12345678",
                                    "+86 10 5101 3800", "12", "abc"});
  const std::string ids = Twice({"11010519491231002X", "652824198001011234", "110105491231002",
                                 "\xB5\xA5\xBB\xF7", "1101051949123100"});
  struct Case {
    Command command;
    OutputFormat format;
    bool gbk;
  };
  const Case cases[] = {
      {Command::kPhone, OutputFormat::kCsv, false},    {Command::kPhone, OutputFormat::kCsv, true},
      {Command::kPhone, OutputFormat::kNdjson, false}, {Command::kPhone, OutputFormat::kTsv, false},
      {Command::kId, OutputFormat::kCsv, true},        {Command::kId, OutputFormat::kCsv, false},
      {Command::kId, OutputFormat::kNdjson, false},    {Command::kId, OutputFormat::kTsv, true},
  };
  // All on one thread, one after another; then each on a thread of its own.
  std::vector<std::string> reused;
  for (const Case& c : cases)
    reused.push_back(Process(ListLayout(c.command, c.format, c.gbk),
                             c.command == Command::kPhone ? phones : ids));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string fresh;
    std::thread([&] {
      fresh = Process(ListLayout(c.command, c.format, c.gbk),
                      c.command == Command::kPhone ? phones : ids);
    }).join();
    EXPECT_EQ(reused[i], fresh) << i;
    // The second row of each pair repeats the first.
    std::vector<std::string_view> rows;
    for (std::string_view out = reused[i]; !out.empty();) {
      const std::size_t end = out.find('\n');
      rows.push_back(out.substr(0, end));
      out.remove_prefix(end + 1);
    }
    ASSERT_EQ(rows.size() % 2, 0u) << i;
    for (std::size_t row = 0; row < rows.size(); row += 2) EXPECT_EQ(rows[row], rows[row + 1]) << i;
  }
}

TEST(CliRowPath, WritesAnswersThatNeedQuotesOrAHistoryRegionAsTheirCellsAre) {
  // Rows written from the pieces a thread keeps between rows written cell by
  // cell: a check character to quote, and a code the table lacks.
  const std::string ids =
      "11010519491231002\"\n11010519491231002X\n110105491231002\n12\n110118199001011234\n";
  const std::string region = "北京市市辖区朝阳区,19491231,女,";
  const std::string common = "11010519491231002X," + region + "11010519491231002X,true\n" +
                             "110105491231002," + region + "11010519491231002x,true\n" +
                             "12,N/A,N/A,N/A,N/A,N/A\n";
  const std::string quoted = "\"11010519491231002\"\"\"";
  const std::string first = quoted + "," + region + quoted + ",false\n" + common;
  Layout layout = ListLayout(Command::kId, OutputFormat::kCsv, false);
  EXPECT_EQ(Process(layout, ids + ids),
            first + "110118199001011234,北京市市辖区,19900101,男,110118199001011234,true\n" +
                first + "110118199001011234,北京市市辖区,19900101,男,110118199001011234,true\n");
  layout.history = true;
  EXPECT_EQ(Process(layout, ids),
            first + "110118199001011234,北京市密云区,19900101,男,110118199001011234,true\n");
}

TEST(CliRowPath, TakesAUtf8ListsLinesAroundItsOtherLines) {
  // Lines outside ASCII first, last, in a row and among empty ones, after every line end.
  const std::vector<std::string> lines = {
      "张三", "11010519491231002X", "", "李四", "王五", "110105491231002", "", "", "12", "赵六"};
  const std::string text =
      "张三\r\n11010519491231002X\r\n\r\n李四\n王五\r110105491231002\n\n\r\n12\n赵六";
  const Layout layout = ListLayout(Command::kId, OutputFormat::kCsv, false);
  // Also empty lines last, after a CR: each is a row.
  for (const auto& [body, rows] :
       {std::pair{text, lines},
        std::pair{std::string("12\r张三\r\r\r"), std::vector<std::string>{"12", "张三", "", ""}}}) {
    Batch batch;
    batch.text = body;
    ProcessBatch(layout, batch);
    EXPECT_EQ(batch.records, rows.size());
    std::string alone;
    for (const std::string& line : rows) alone += Process(layout, line + "\n");
    EXPECT_EQ(std::string_view(batch.out), alone);
  }
}

TEST(CliRowPath, TakesAPlainListsLinesWithEveryLineEnd) {
  const Layout layout = ListLayout(Command::kId, OutputFormat::kCsv, false);
  const std::string body = "11010519491231002X\r\n\r\n110105491231002\r\r\n\n440300199001011234";
  Batch batch;
  batch.text = "\xB1\xED\xCD\xB7\r\n" + body;  // a header in code page 936
  batch.skip = 1;
  ProcessBatch(layout, batch);
  EXPECT_EQ(batch.records, 6u);
  EXPECT_EQ(std::string_view(batch.out), Process(layout, body));
  std::vector<std::string> first;
  for (std::string_view out = batch.out; !out.empty();) {
    first.emplace_back(out.substr(0, out.find(',')));
    out.remove_prefix(out.find('\n') + 1);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"11010519491231002X", "", "110105491231002", "", "",
                                             "440300199001011234"}));
}

TEST(CliRowPath, WritesCellsLongerThanTheRoomMadeAhead) {
  const std::string digits(300'000, '7');
  const std::string quoted = "\"" + std::string(200'000, 'a') + "\"\"b\"";
  Layout layout = ListLayout(Command::kId, OutputFormat::kCsv, false);
  EXPECT_EQ(Process(layout, digits + "\n" + digits + "\n"),
            digits + ",N/A,N/A,N/A,N/A,N/A\n" + digits + ",N/A,N/A,N/A,N/A,N/A\n");
  layout.separator = ',';
  layout.width = 2;
  layout.names.insert(layout.names.begin(), "列1");
  EXPECT_EQ(Process(layout, quoted + ",x\n"), quoted + ",x,N/A,N/A,N/A,N/A,N/A\n");
}

}  // namespace
}  // namespace brisalo::cli
