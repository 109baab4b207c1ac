// The program's bounds on hostile input and what killed runs leave: memory under
// an address-space limit on two CPUs, numbers past any table, the working
// files of a killed run swept at the next, and messages that name the thing at fault.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace cli_bounds {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Ran {
  int status = -1;          // -1: killed by a signal or after 60 s
  std::uint64_t bytes = 0;  // written to standard output
  std::string err;
};

// The most address space a run may take: rows of 8 MB cells held a batch of
// thousands at a time, or a column count taken as an allocation, pass it many
// times over; a bounded run stays well inside it.
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

class CliBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("cli-bounds-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "state");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program on two CPUs under kAddressSpace, with its own temporary
  // and state folders; standard output is counted, not kept.
  Ran Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
          rlim_t addressSpace = kAddressSpace) {
    const fs::path err = dir_ / "stderr";
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      cpu_set_t mask;
      CPU_ZERO(&mask);
      if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
          if (CPU_ISSET(cpu, &mask)) {
            CPU_SET(cpu, &two);
            ++taken;
          }
        }
        ::sched_setaffinity(0, sizeof two, &two);
      }
      // The sanitizer's own memory lives under no limit.
      const rlimit limit{addressSpace, addressSpace};
      if (!UnderAddressSanitizer()) ::setrlimit(RLIMIT_AS, &limit);
      ::dup2(pipe[1], 1);
      ::close(pipe[0]);
      ::close(pipe[1]);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
      for (const std::string& each : env) ::putenv(const_cast<char*>(each.c_str()));
      std::vector<char*> argv{const_cast<char*>(BRISALO_CLI)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(BRISALO_CLI, argv.data());
      ::_exit(127);
    }
    ::close(pipe[1]);
    Ran ran;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
      ran.bytes += static_cast<std::uint64_t>(got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.err = Slurp(err);
    return ran;
  }

  // make_tables.py <kind> <contents> <file>.
  fs::path Make(const std::string& kind, const std::string& json, const std::string& name) {
    const fs::path file = dir_ / name, contents = dir_ / (name + ".json");
    Put(contents, json);
    const std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                                "' " + kind + " '" + contents.string() + "' '" + file.string() +
                                "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
  }

  fs::path dir_;
};

constexpr int kRows = 24;
constexpr std::size_t kCell = 8'000'000;

// A few hundred bytes of OpenDocument: one row of an 8 MB cell (spaces, from
// one element), repeated.
std::string RepeatedCellOds() {
  return std::string(R"({"tables": "<table:table table:name=\"s\"><table:table-row>)") +
         R"(<table:table-cell office:value-type=\"string\"><text:p>号码</text:p></table:table-cell>)"
         R"(<table:table-cell office:value-type=\"string\"><text:p>备注</text:p></table:table-cell>)"
         R"(</table:table-row><table:table-row table:number-rows-repeated=\")" +
         std::to_string(kRows) +
         R"(\"><table:table-cell office:value-type=\"string\"><text:p>11010519491231002X)"
         R"(</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>)"
         R"(<text:s text:c=\")" +
         std::to_string(kCell) +
         R"(\"/></text:p></table:table-cell></table:table-row>)"
         R"(</table:table>"})";
}

// A workbook of a few KB: one 8 MB shared string in every row.
std::string SharedCellXlsx() {
  // Varied text the zip cannot squeeze past its ratio bound.
  std::string varied;
  for (unsigned i = 0, x = 12345; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    varied += static_cast<char>('a' + (x >> 16) % 26);
  }
  std::string rows = R"(<row><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>)";
  for (int i = 0; i < kRows; ++i)
    rows += R"(<row><c t=\"inlineStr\"><is><t>11010519491231002X</t></is></c>)"
            R"(<c t=\"s\"><v>0</v></c></row>)";
  return R"({"shared": ["<si><t>)" + std::string(kCell, 'x') +
         R"(</t></si>", "<si><t>号码</t></si>",)"
         R"( "<si><t>)" +
         varied + R"(</t></si>"], "sheets": [{"name": "s", "xml": ")" + rows + "\"}]}";
}

TEST_F(CliBounds, RowsOfLargeCellsGoThroughInBoundedMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's memory lives under no limit";
  const fs::path ods = Make("rawods", RepeatedCellOds(), "cells.ods");
  const fs::path xlsx = Make("rawxlsx", SharedCellXlsx(), "cells.xlsx");
  EXPECT_LT(fs::file_size(ods), 1000u);
  EXPECT_LT(fs::file_size(xlsx), 100'000u);
  for (const fs::path& file : {ods, xlsx}) {
    for (const char* format : {"csv", "ndjson"}) {
      SCOPED_TRACE(file.filename().string() + " " + format);
      const Ran ran = Run({"id", "--column", "1", "--format", format, file.string()});
      EXPECT_EQ(ran.status, 0) << ran.err;
      EXPECT_EQ(ran.err, "");
      EXPECT_GT(ran.bytes, std::uint64_t{kRows} * kCell);
    }
  }
}

TEST_F(CliBounds, ANumberPastAnyTableIsAUsageError) {
  Put(dir_ / "in.csv", "姓名,号码\n张三,11010519491231002X\n");
  const std::string book = Make("rawxlsx",
                                R"({"sheets": [{"name": "s", "xml": "<row><c t=\"inlineStr\">)"
                                R"(<is><t>11010519491231002X</t></is></c></row>"}]})",
                                "one.xlsx")
                               .string();
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string csv = (dir_ / "in.csv").string();
  const Case cases[] = {
      {{"id", "--column", "99999999999999999999", csv}, "没有第 99999999999999999999 列"},
      {{"id", "--column", "4294967296", csv}, "没有第 4294967296 列"},
      {{"id", "--column", "1000000", csv}, "没有第 1000000 列"},
      {{"id", "--column", "3", csv}, "没有第 3 列"},
      {{"id", "--column", "0", csv}, "没有第 0 列"},
      {{"id", "--sheet", "99999999999999999999", book}, "工作簿中没有工作表“99999999999999999999”"},
      {{"id", "--sheet", "2", book}, "工作簿中没有工作表“2”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_EQ(ran.bytes, 0u);
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
  }
  // The last column there is, and the sheet by its number, still work.
  EXPECT_EQ(Run({"id", "--column", "2", csv}).status, 0);
  EXPECT_EQ(Run({"id", "--sheet", "1", book}).status, 0);
}

// A killed run's working files: a work folder of the temporary folder, a
// backup still being copied, and the backup of a save killed midway.
TEST_F(CliBounds, TheNextRunRemovesWhatAKilledRunLeftAndNamesATornFilesBackupOnce) {
  const fs::path work = dir_ / "tmp" / "brisalo-AbC123";
  fs::create_directories(work);
  Put(work / ".brisalo-work", "");
  Put(work / "book.xlsx", "partial");
  const fs::path backups = dir_ / "state" / "brisalo";
  fs::create_directories(backups);
  fs::permissions(backups, fs::perms::owner_all);
  Put(backups / ".list.csv.Xy12Ab.part", "half");
  Put(backups / ".list.csv.Qr34Cd.bak", "old bytes");
  Put(dir_ / "in.txt", "11010519491231002X\n");
  const Ran first = Run({"id", "-o", (dir_ / "out.csv").string(), (dir_ / "in.txt").string()});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(backups / ".list.csv.Xy12Ab.part"));
  EXPECT_FALSE(fs::exists(backups / ".list.csv.Qr34Cd.bak"));
  EXPECT_NE(first.err.find("已删除上次意外中止时留下的 1 份临时文件"), std::string::npos)
      << first.err;
  EXPECT_NE(first.err.find("文件可能已损坏，原来的内容已备份到“" + backups.string() + "/list.csv."),
            std::string::npos)
      << first.err;
  // Said once: the next run has nothing to say.
  const Ran second = Run({"id", "-o", (dir_ / "out.csv").string(), (dir_ / "in.txt").string()});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
}

TEST_F(CliBounds, MessagesNameTheFolderOrTheFileAtFault) {
  Put(dir_ / "in.txt", "11010519491231002X\n");
  const std::string input = (dir_ / "in.txt").string();
  // A workbook is made in the temporary folder: a missing one is named as set.
  const Ran book = Run({"id", "-o", (dir_ / "out.xlsx").string(), input},
                       {"TMPDIR=" + (dir_ / "gone").string()});
  EXPECT_EQ(book.status, 1);
  EXPECT_NE(book.err.find("“" + (dir_ / "gone").string() + "”"), std::string::npos) << book.err;
  EXPECT_EQ(book.err.find("/tmp”"), std::string::npos) << book.err;
  // A file with another link is written in place, its bytes first kept in the
  // temporary folder: that folder is the trouble, not the file.
  const fs::path out = dir_ / "out.csv";
  Put(out, "old\n");
  fs::create_hard_link(out, dir_ / "link.csv");
  const Ran inPlace =
      Run({"id", "-o", out.string(), input}, {"TMPDIR=" + (dir_ / "gone").string()});
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_NE(inPlace.err.find("临时文件夹“" + (dir_ / "gone").string() + "”不能使用"),
            std::string::npos)
      << inPlace.err;
  EXPECT_EQ(Slurp(out), "old\n");
}

TEST_F(CliBounds, OutOfMemoryNamesTheInput) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's memory lives under no limit";
  // Records near the limit, under a limit that holds the program but not them.
  const fs::path input = dir_ / "wide.csv";
  Put(input, "号码,备注\n11010519491231002X,\"" + std::string(7 << 20, 'x') + "\"\n");
  // The program loads in about 68 MB of address space and takes about 120 for such a record.
  const Ran ran = Run({"id", "--column", "1", input.string()}, {}, rlim_t{88} << 20);
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ran.err, "处理“" + input.string() + "”时内存不足。\n");
}

}  // namespace
}  // namespace cli_bounds
