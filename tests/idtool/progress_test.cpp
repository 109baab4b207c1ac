#include "idtool/listsession.h"

#include "platform/files.h"
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// Ticks after every row and answers false from the `stopAt`-th tick on (never with 0).
class ScriptedProgress : public Progress {
 public:
  explicit ScriptedProgress(std::size_t stopAt = 0) : Progress(1), stopAt_(stopAt) {}
  bool Tick(std::uint64_t rows, double fraction) override {
    rows_.push_back(rows);
    fractions_.push_back(fraction);
    // The tick is recorded before the answer is worked out: with stopAt 3, the first two ticks see
    // sizes 1 and 2 and return true, the third sees 3 and returns false.
    return stopAt_ == 0 || rows_.size() < stopAt_;
  }
  std::vector<std::uint64_t> rows_;
  std::vector<double> fractions_;

 private:
  std::size_t stopAt_;
};

constexpr char kLines[] =
    "110105194912310021\r\n320102198001010016\r\nabc\r\n110105491231002\r\n\r\n"
    "11010519491231002X\r\n";
// The empty fifth line counts; the CR LF at the very end starts no seventh.
constexpr std::size_t kLineCount = 6;

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the same test may run at once from another build.
    std::string name = (fs::temp_directory_path() / "progress-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name;
    std::ofstream(folder_ / "in.txt", std::ios::binary) << kLines;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

// Each test with the export formatted on the thread that writes, and on another one.
class ThreadsTest : public ProgressTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    EntryList::SetThreadsForTesting(GetParam());
  }
  void TearDown() override {
    // The setting is static and would otherwise carry over into the tests that follow.
    EntryList::SetThreadsForTesting(0);
    ProgressTest::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Progress, ThreadsTest, ::testing::Values(1u, 2u));

TEST_P(ThreadsTest, WatchedWorkGivesTheSameRowsResultsFlagAndBytes) {
  EntryListSession plain, watched;
  ScriptedProgress importing, running, sizing, saving;
  EXPECT_EQ(plain.ImportFile(folder_ / "in.txt"), kLineCount);
  EXPECT_EQ(watched.ImportFile(folder_ / "in.txt", &importing), kLineCount);
  EXPECT_EQ(watched.HasUnrunRows(), plain.HasUnrunRows());
  RunOptions options;
  options.sex = false;
  plain.Run(options);
  watched.Run(options, &running);
  EXPECT_EQ(watched.HasUnrunRows(), 0);
  const std::uint64_t size = plain.ExportSize();
  EXPECT_EQ(watched.ExportSize(&sizing), size);
  plain.SaveExport(folder_ / "plain.txt", size);
  watched.SaveExport(folder_ / "watched.txt", size, &saving);
  EXPECT_EQ(ReadWholeFile(folder_ / "watched.txt"), ReadWholeFile(folder_ / "plain.txt"));
  EXPECT_EQ(ReadWholeFile(folder_ / "plain.txt"), plain.ExportText());

  // The read reports no rows and the first half; adding the rows, the second half.
  EXPECT_EQ(importing.rows_.front(), 0u);
  EXPECT_DOUBLE_EQ(importing.fractions_.front(), 0.5);
  EXPECT_EQ(importing.rows_.back(), kLineCount);
  EXPECT_DOUBLE_EQ(importing.fractions_.back(), 1.0);
  // A run on two threads ticks with the rows both have done, as they come.
  EXPECT_TRUE(std::is_sorted(running.rows_.begin(), running.rows_.end()));
  EXPECT_EQ(running.rows_.back(), kLineCount);
  EXPECT_DOUBLE_EQ(running.fractions_.back(), 1.0);
  if (GetParam() == 1) {
    EXPECT_EQ(running.rows_, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  }
  for (const ScriptedProgress* progress : {&sizing, &saving}) {
    EXPECT_EQ(progress->rows_, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(progress->fractions_.back(), 1.0);
  }
}

TEST_F(ProgressTest, StoppedImportAddsNothingAndKeepsTheFlag) {
  // Stopped while reading (first tick) or half-way through the rows.
  for (const std::size_t stopAt : {1u, 2u, 4u, 7u}) {
    SCOPED_TRACE(stopAt);
    EntryListSession tool;
    tool.ImportLines({"a"});
    tool.Run({});
    ScriptedProgress progress(stopAt);
    EXPECT_THROW(tool.ImportFile(folder_ / "in.txt", &progress), WorkStopped);
    EXPECT_EQ(tool.Entries().Size(), 1u);
    EXPECT_EQ(tool.HasUnrunRows(), 0);
    EXPECT_EQ(tool.ExportText(), "a,N/A,N/A,N/A,N/A,N/A\r\n");
    // The list takes a later import as if nothing had happened.
    EXPECT_EQ(tool.ImportFile(folder_ / "in.txt"), kLineCount);
    EXPECT_EQ(tool.Entries().Cell(kLineCount, EntryList::kEntry), "11010519491231002X");
  }
}

TEST_F(ProgressTest, RunGoesToTheEndWhateverTheAnswer) {
  EntryListSession tool;
  tool.ImportFile(folder_ / "in.txt");
  ScriptedProgress progress(1);
  tool.Run({}, &progress);
  for (std::size_t row = 0; row < kLineCount; ++row) EXPECT_TRUE(tool.Entries().HasResults(row));
}

TEST_P(ThreadsTest, StoppedSaveLeavesTheOldFileWholeAndNothingElse) {
  EntryListSession tool;
  tool.ImportFile(folder_ / "in.txt");
  tool.Run({});
  const fs::path file = folder_ / "out.txt";
  std::ofstream(file, std::ios::binary) << "old contents\r\n";
  for (const std::size_t stopAt : {1u, 3u, 6u}) {
    SCOPED_TRACE(stopAt);
    ScriptedProgress sizing(stopAt), saving(stopAt);
    EXPECT_THROW(tool.ExportSize(&sizing), WorkStopped);
    EXPECT_THROW(tool.SaveExport(file, tool.ExportSize(), &saving), WorkStopped);
    EXPECT_EQ(ReadWholeFile(file), "old contents\r\n");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path());
    EXPECT_EQ(left.size(), 2u);  // in.txt and out.txt, no temporary file
  }
}

// A long list's size is added up on two cores: a tick answered false stops
// it, a row without results refuses it, and the ticks come in order.
TEST(LongListSize, StopsAtATickAndRefusesARowWithoutResults) {
  EntryList::SetThreadsForTesting(2);
  EntryListSession tool;
  std::string lines;
  for (int i = 0; i < 300'000; ++i) lines += i % 3 == 0 ? "abc\r\n" : "110105194912310021\r\n";
  tool.ImportText(lines);
  tool.Run({});
  ScriptedProgress watched;
  EXPECT_EQ(tool.ExportSize(&watched), tool.ExportText().size());
  EXPECT_TRUE(std::is_sorted(watched.rows_.begin(), watched.rows_.end()));
  EXPECT_EQ(watched.rows_.back(), 300'000u);
  // The first tick stops it, whichever core did the rows before it.
  ScriptedProgress stopping(1);
  EXPECT_THROW(tool.ExportSize(&stopping), WorkStopped);
  EXPECT_EQ(stopping.rows_.size(), 1u);
  tool.NewEntry();
  EXPECT_THROW(tool.ExportSize(), ListIndexError);
  EntryList::SetThreadsForTesting(0);
}

}  // namespace
}  // namespace brisalo
