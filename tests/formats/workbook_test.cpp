// The workbook export as a long write: refused before the work, a full
// temporary folder, a stop in every stage, and what a stopped or killed
// export leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/workbook.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/workfolder.h"
#include "support/child.h"
#include "support/filesizelimit.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;

constexpr uid_t kOtherUser = 4321;

// Rows shaped as the export's: a number, a place, a date, a sex, the number, a verdict.
void ProduceRows(const RowWriter& write, std::size_t rows) {
  for (std::size_t row = 0; row < rows; ++row) {
    const std::string number = "1101051949" + std::to_string(10000000 + row * 7919 % 9000000);
    const std::string_view cells[] = {number, "北京市东城区", "1949年12月31日",
                                      "女",   number,         "正确"};
    write(cells);
  }
}

WorkbookLayout Layout(std::size_t rows, Progress* progress = nullptr) {
  WorkbookLayout layout;
  layout.header = {"原身份证号码", "归属地", "生日", "性别", "18位身份证号码", "效验"};
  layout.rowCount = rows;
  layout.progress = progress;
  return layout;
}

// Answers every tick with `keepGoing`, and records what it saw.
class Watch : public Progress {
 public:
  Watch() : Progress(1024) {}
  bool Tick(std::uint64_t, double fraction) override {
    fractions.push_back(fraction);
    if (stage == Stage::kPacking) ++packingTicks;
    return keepGoing(*this);
  }
  void SetStage(Stage now) override { stage = now; }

  std::function<bool(const Watch&)> keepGoing = [](const Watch&) { return true; };
  Stage stage = Stage::kRows;
  int packingTicks = 0;
  std::vector<double> fractions;
};

class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brisalo-workbook-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    ::chmod(dir_.c_str(), 0755);
    saved_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    // The working files go where the test sees them.
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    std::ofstream(dir_ / "old.xlsx", std::ios::binary) << "good workbook";
  }
  void TearDown() override {
    if (saved_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    }
    fs::remove_all(dir_);
  }

  fs::path Temp() const { return dir_ / "tmp"; }
  std::size_t LeftInTemp() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(Temp()), fs::directory_iterator()));
  }
  // Descriptors of this process still open on files in the temporary folder.
  int OpenInTemp() const {
    int open = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = fs::read_symlink(fd.path(), error).string();
      if (!error && target.rfind(Temp().string() + "/", 0) == 0) ++open;
    }
    return open;
  }
  bool OldKept() const { return ReadWholeFile(dir_ / "old.xlsx") == "good workbook"; }

  fs::path dir_;
  std::string saved_;
};

TEST_F(WorkbookTest, RefusesAPipeOrAPlantedLinkBeforeTheWork) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.xlsx").c_str(), 0600), 0);
  std::vector<fs::path> targets = {dir_ / "pipe.xlsx", dir_ / "missing" / "book.xlsx"};
  if (::geteuid() == 0) {
    // Another user's link in a sticky folder open to all, as in /tmp.
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(dir_ / "old.xlsx", shared / "Kadrimo.xlsx");
    ASSERT_EQ(::lchown((shared / "Kadrimo.xlsx").c_str(), kOtherUser, kOtherUser), 0);
    targets.push_back(shared / "Kadrimo.xlsx");
  }
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    bool produced = false;
    try {
      WriteTextWorkbook(target, Layout(10), [&](const RowWriter& write) {
        produced = true;
        ProduceRows(write, 10);
      });
      ADD_FAILURE() << "written";
    } catch (const FileCreateError& error) {
      EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    }
    EXPECT_FALSE(produced);
  }
  EXPECT_TRUE(OldKept());
  EXPECT_EQ(LeftInTemp(), 0u);

  // A folder the user may not write to, as Save finds it; the temporary folder would do.
  ::chmod(Temp().c_str(), 01777);
  const int status = testing::RunInChild(testing::BecomeOrdinaryUser, [&] {
    bool produced = false;
    try {
      WriteTextWorkbook(dir_ / "new.xlsx", Layout(10), [&](const RowWriter& write) {
        produced = true;
        ProduceRows(write, 10);
      });
      return 2;
    } catch (const FileCreateError&) {
    }
    return produced ? 3 : 0;
  });
  if (status != testing::kCannotSetUp && ::geteuid() == 0) {
    EXPECT_EQ(status, 0);
  }
}

// A temporary folder that fills up (here: a file size limit, which root
// obeys too) cuts the library's working files short; the library says
// nothing, and the export must not replace the good workbook with a cut one.
TEST_F(WorkbookTest, AFullTemporaryFolderFailsNamingItAndKeepsTheOldWorkbook) {
  for (const std::size_t rows : {40'000u, 60'000u}) {
    SCOPED_TRACE(rows);
    {
      const FileSizeLimit limit(1u << 20);
      try {
        WriteTextWorkbook(dir_ / "old.xlsx", Layout(rows),
                          [&](const RowWriter& write) { ProduceRows(write, rows); });
        ADD_FAILURE() << "reported written";
      } catch (const FileCreateError& error) {
        EXPECT_NE(std::string(error.what()).find("“" + Temp().string() + "”"), std::string::npos)
            << error.what();
      }
    }
    EXPECT_TRUE(OldKept());
    // Failed, it keeps no working file open, nor any left.
    EXPECT_EQ(OpenInTemp(), 0);
    EXPECT_EQ(LeftInTemp(), 0u);
  }
}

// Esc while the rows are written, while the library packs the zip, and while
// it is read back: the old workbook stays, and the working files are closed
// and gone at once, not when the program ends.
TEST_F(WorkbookTest, AStopInEveryStageKeepsTheOldFileAndClosesTheWorkingFiles) {
  constexpr std::size_t kRows = 60'000;
  struct Case {
    const char* stage;
    std::function<bool(const Watch&)> keepGoing;
  };
  bool ownerOnly = false;
  const auto checkModes = [&] {
    ownerOnly = true;
    for (const auto& folder : fs::directory_iterator(Temp())) {
      struct stat info {};
      ownerOnly =
          ownerOnly && ::stat(folder.path().c_str(), &info) == 0 && (info.st_mode & 077) == 0;
      for (const auto& file : fs::directory_iterator(folder.path()))
        ownerOnly =
            ownerOnly && ::stat(file.path().c_str(), &info) == 0 && (info.st_mode & 077) == 0;
    }
  };
  const Case cases[] = {
      {"rows", [](const Watch& watch) { return watch.fractions.size() < 20; }},
      // The first look after the library started packing, before the zip is read back.
      {"packing",
       [&](const Watch& watch) {
         if (watch.packingTicks < 2) return true;
         EXPECT_LT(watch.fractions.back(), kWorkbookReadBackAt);
         checkModes();
         return false;
       }},
      // Reading the zip back, past the library's part.
      {"reading back", [](const Watch& watch) { return watch.fractions.back() < 0.91; }},
  };
  for (const Case& stop : cases) {
    SCOPED_TRACE(stop.stage);
    Watch watch;
    watch.keepGoing = stop.keepGoing;
    EXPECT_FALSE(RanToEnd([&] {
      WriteTextWorkbook(dir_ / "old.xlsx", Layout(kRows, &watch),
                        [&](const RowWriter& write) { ProduceRows(write, kRows); });
    }));
    EXPECT_TRUE(OldKept());
    EXPECT_EQ(OpenInTemp(), 0);
    EXPECT_EQ(LeftInTemp(), 0u);
  }
  EXPECT_TRUE(ownerOnly);

  // Unstopped, the progress runs through both stages to the end.
  Watch watch;
  WriteTextWorkbook(dir_ / "old.xlsx", Layout(kRows, &watch),
                    [&](const RowWriter& write) { ProduceRows(write, kRows); });
  EXPECT_GT(watch.packingTicks, 0);
  EXPECT_TRUE(std::is_sorted(watch.fractions.begin(), watch.fractions.end()));
  ASSERT_FALSE(watch.fractions.empty());
  EXPECT_DOUBLE_EQ(watch.fractions.back(), 1.0);
  EXPECT_FALSE(OldKept());
}

// A killed export leaves its working files, numbers readable in them; the
// next start removes them, but never those of an export still running.
TEST_F(WorkbookTest, TheWorkingFilesOfAKilledExportAreRemovedAtTheNextStart) {
  const pid_t child = ::fork();
  if (child == 0) {
    Watch watch;
    watch.keepGoing = [](const Watch& seen) {
      if (seen.stage == Progress::Stage::kPacking) ::raise(SIGKILL);
      return true;
    };
    WriteTextWorkbook(dir_ / "old.xlsx", Layout(5000, &watch),
                      [&](const RowWriter& write) { ProduceRows(write, 5000); });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(LeftInTemp(), 1u);
  EXPECT_TRUE(OldKept());

  const WorkFolder running;
  fs::create_directory(Temp() / "brisalo-notour");
  if (::geteuid() == 0) {
    fs::create_directory(Temp() / "brisalo-theirs");
    ASSERT_EQ(::chown((Temp() / "brisalo-theirs").c_str(), kOtherUser, kOtherUser), 0);
  }
  // Killed between making its folder and marking it, long ago: empty, and it
  // goes; one of the same name that holds something stays.
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::create_directory(Temp() / "brisalo-unmark");
  fs::last_write_time(Temp() / "brisalo-unmark", longAgo);
  fs::create_directory(Temp() / "brisalo-hasone");
  std::ofstream(Temp() / "brisalo-hasone" / "mine.txt") << "mine";
  fs::last_write_time(Temp() / "brisalo-hasone", longAgo);
  const std::size_t before = LeftInTemp();
  EXPECT_EQ(RemoveLeftWorkFolders(), 2);  // the killed export's, and the unmarked one
  EXPECT_EQ(LeftInTemp(), before - 2);
  EXPECT_FALSE(fs::exists(Temp() / "brisalo-unmark"));
  EXPECT_TRUE(fs::is_directory(running.path()));
  // A folder of the user's that only looks like one stays.
  EXPECT_TRUE(fs::is_directory(Temp() / "brisalo-notour"));
  EXPECT_TRUE(fs::exists(Temp() / "brisalo-hasone" / "mine.txt"));
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::is_directory(Temp() / "brisalo-theirs"));
  }
}

}  // namespace
}  // namespace brisalo
