// The program end to end: invocations with their input, output and exit status.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run leaves for a test to judge. Both streams are kept as raw bytes, so GBK output can
// be compared byte for byte. A child that could not be started gives status 127, which no test
// expects, so a wrong program path cannot pass for one of the program's own failures.
struct Outcome {
  int status = -1;  // -1: it did not end within the time allowed, or died by a signal
  std::string out, err;
};

// Reads in binary, so CR, NUL and GBK bytes come back as they stand. A file that cannot be opened
// gives an empty string, not an error: a test that must know the file exists has to check that
// separately.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and a child
// started next sees the whole file. The string goes out by its length, so NUL bytes inside it are
// written too.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Gives each test a folder of its own and the means to run the program in it. Run writes the input
// to a file and calls RunWith, which forks, redirects and executes; Wait then puts a bound on how
// long the child may take. Tests that need a pipe or a device as standard output fork for
// themselves and share just Wait.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name together keep test processes that run side by side
    // out of each other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process number can come round again, so a folder left by an earlier, interrupted test
    // process may be in the way. Removing one that does not exist is no error.
    fs::remove_all(dir_);
    // Both folders must exist before the program starts: a workbook is built in the temporary
    // folder, and a run pointed at a missing one is expected to end with status 1.
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "state");
    // The program's own temporary and state folders: what it sweeps at its
    // start is then only what these tests left, and it has nothing to say.
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  // Also called after a failed ASSERT, which merely returns from the test's body, so files of a
  // failed test are gone as well. To look at them, disable this for the time being.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with these arguments, standard input from `input` (a
  // file's path) and `env` added to a C locale.
  Outcome RunWith(const std::vector<std::string>& args, const fs::path& input,
                  const std::vector<std::string>& env = {}) {
    // Files, not pipes: the child can write megabytes to either stream while the parent does
    // nothing but wait, with no full pipe to block it. Each run truncates both, so an Outcome must
    // be taken before the next run starts, as RunWith does.
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    // The child inherits TMPDIR and XDG_STATE_HOME from this process, where SetUp put them; a test
    // overrides them through `env`.
    const pid_t child = ::fork();
    if (child == 0) {
      // O_NONBLOCK keeps the open itself from waiting should `input` be a FIFO that has no writer.
      // The flag is cleared before the descriptor becomes standard input, so the program gets an
      // ordinary blocking one.
      const int in = ::open(input.c_str(), O_RDONLY | O_NONBLOCK);
      // If the file cannot be opened, the child goes on with the standard input it inherited.
      if (in >= 0) {
        ::fcntl(in, F_SETFL, 0);
        ::dup2(in, 0);
      }
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("LANG");
      // These come after the LC_ALL default, so an entry such as LC_ALL=zh_CN.UTF-8 replaces it.
      // putenv keeps the pointer instead of copying the text, which is sound here because `env`
      // stays alive in the child until execv takes over.
      for (const std::string& each : env) ::putenv(const_cast<char*>(each.c_str()));
      // The first entry is the program's own path, as argv[0]; the callers' lists therefore start
      // with the command, such as "id". The casts are there for execv's signature, which does not
      // modify the strings.
      std::vector<char*> argv{const_cast<char*>(BRISALO_CLI)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      // execv finds the end of the list by this null pointer, so nothing may be appended after it.
      argv.push_back(nullptr);
      ::execv(BRISALO_CLI, argv.data());
      ::_exit(127);
    }
    // The order matters: the two files are complete only once the child has ended, so Wait comes
    // before either is read. After a timeout they hold whatever the child had written until it was
    // killed.
    Outcome outcome;
    outcome.status = Wait(child);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
  }

  // The form for tests that have their input as text. An empty `input` becomes an empty file, so
  // standard input ends at once; tests that name a file among the arguments pass "" for that
  // reason.
  Outcome Run(const std::vector<std::string>& args, const std::string& input,
              const std::vector<std::string>& env = {}) {
    // One name for all runs of a test, overwritten each time. It can be reused because RunWith
    // returns after the previous child has ended.
    const fs::path file = dir_ / "stdin";
    WriteFile(file, input);
    return RunWith(args, file, env);
  }

  // The exit status, or -1 when it takes longer than 30 s (then it is killed).
  static int Wait(pid_t child) {
    // The steady clock, so that a change of the system's time neither cuts a run short nor extends
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, and its process number
    // once it has ended and been reaped.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // The child was killed and reaped just above, so no process outlives the test, and its
        // later writes cannot reach the files of the next run.
        return -1;
      }
      // Two milliseconds add little to a short run, of which the tables below make dozens, while
      // keeping the wait from occupying a processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child that died by a signal has no exit status. Reporting -1 keeps a crash from matching
    // 0, 1 or 2, the values that tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Besides the tests' own files it holds "tmp", "state", "stdin", "stdout" and "stderr". A test
  // must not use the last three names for data it wants to keep, since the next run overwrites
  // them.
  fs::path dir_;
};

// The header written for a list that has none of its own: the entry, then the five answers. With a
// table as input the table's own header takes the place of the first name, so those cases spell
// their headers out.
constexpr const char* kIdHeader = "原身份证号码,归属地,生日,性别,18位身份证号码,效验\n";
// The row starts with the number itself, so a table whose last column is the number can be
// expected as "张三," followed by this. In 11010519491231002X, 110105 is the area, 19491231 the
// birth date and 002 the sequence, whose even last digit means 女; 110110198001010017 has 001, odd,
// and gives 男.
constexpr const char* kValidRow =
    "11010519491231002X,北京市市辖区朝阳区,19491231,女,11010519491231002X,true\n";

// Each case is one process with its own input. A row of the table fixes the behaviour of one
// combination of options and input shape, so a change in the program's output shows up as the case
// that describes it.
TEST_F(Cli, AnswersTheInvocationsOfTheTable) {
  struct Case {
    // Printed when an expectation fails; as all cases share one loop, it is what tells them apart.
    const char* what;
    std::vector<std::string> args;
    std::string input;
    // 0 for a finished run, also when some cells have no answer; 1 when the input or a file fails;
    // 2 when the arguments do not fit the input or each other.
    int status;
    std::string out;  // the whole standard output
    std::string err;  // a part of standard error
  };
  // The same name in GBK, two bytes a character, against three each in UTF-8. It serves as input
  // in one case and as expected output in another.
  const std::string gbkName = "\xD5\xC5\xC8\xFD";  // 张三
  // Strings with NUL bytes carry a length, or they would end at the first one: the UTF-16 text is
  // 2 bytes of mark, 18 times 2 and 2 for the line end, 40 in all. It is split into pieces because
  // "\0" followed by a digit would be read as a longer octal escape. An old number grows by the
  // century and a check character: 110105 491231 002 becomes 110105 19491231 002x, with a small x,
  // whereas a capital X in the input is kept.
  const Case cases[] = {
      {"a plain list, with Kadrimo's cells (N/A rows and an upgraded number included)",
       {"id"},
       "11010519491231002X\r\n110105491231002\nabc\n\n",
       0,
       std::string(kIdHeader) + kValidRow +
           "110105491231002,北京市市辖区朝阳区,19491231,女,11010519491231002x,true\n"
           "abc,N/A,N/A,N/A,N/A,N/A\n,N/A,N/A,N/A,N/A,N/A\n",
       ""},
      {"a UTF-8 mark, and the last line without its end",
       {"id", "-"},
       "\xEF\xBB\xBF"
       "11010519491231002X",
       0,
       std::string(kIdHeader) + kValidRow,
       ""},
      {"CSV with a header: its columns, quoted cells and the proposed column",
       {"id"},
       "姓名,身份证,备注\n张三,11010519491231002X,\"a,\"\"b\"\"\nc\"\n",
       0,
       "姓名,身份证,备注,归属地,生日,性别,18位身份证号码,效验\n"
       "张三,11010519491231002X,\"a,\"\"b\"\"\nc\",北京市市辖区朝阳区,19491231,女,"
       "11010519491231002X,"
       "true\n",
       ""},
      {"CSV read as the table reader reads it: CR line ends, a quote inside a cell is text",
       {"id"},
       "姓名,身份证\r张\"三,11010519491231002X\r",
       0,
       "姓名,身份证,归属地,生日,性别,18位身份证号码,效验\n\"张\"\"三\"," + std::string(kValidRow),
       ""},
      {"empty cells at the end of the header make no columns, nor do blank lines fill them",
       {"id"},
       "身份证号" + std::string(4000, ',') + "\n11010519491231002X\n\n",
       0,
       "身份证号,归属地,生日,性别,18位身份证号码,效验\n" + std::string(kValidRow) +
           ",N/A,N/A,N/A,N/A,N/A\n",
       ""},
      {"a column by number, without a header; short rows are filled",
       {"id", "--column", "2", "--no-header", "--format", "tsv"},
       "x\t110110198001010017\ty\nz\n",
       0,
       "\t原身份证号码\t\t归属地\t生日\t性别\t18位身份证号码\t效验\n"
       "x\t110110198001010017\ty\t北京市市辖区\t19800101\t男\t110110198001010017\ttrue\n"
       "z\t\t\tN/A\tN/A\tN/A\tN/A\tN/A\n",
       ""},
      {"NDJSON with the history and a column by name",
       {"id", "--format", "ndjson", "--history", "--column", "号码"},
       "号码;x\n110110198001010017;1\n",
       0,
       "{\"号码\":\"110110198001010017\",\"x\":\"1\",\"归属地\":\"北京市燕山区\",\"生日\":"
       "\"19800101\","
       "\"性别\":\"男\",\"18位身份证号码\":\"110110198001010017\",\"效验\":\"true\"}\n",
       ""},
      {"the mask hides the middle and the birth date; --invalid keeps what is not true",
       {"id", "--mask", "--invalid"},
       "11010519491231002X\n110110198001010018\nabc\n",
       0,
       std::string(kIdHeader) +
           "110110********0018,北京市市辖区,********,男,110110********0018,false\n"
           "***,N/A,N/A,N/A,N/A,N/A\n",
       ""},
      {"GBK in, UTF-8 out",
       {"id"},
       "name,id\n" + gbkName + ",11010519491231002X\n",
       0,
       "name,id,归属地,生日,性别,18位身份证号码,效验\n张三," + std::string(kValidRow),
       ""},
      {"UTF-8 in, GBK out",
       {"id", "--encoding", "gbk"},
       "name,id\n张三,110105491231002\n",
       0,
       "name,id,"
       "\xB9\xE9\xCA\xF4\xB5\xD8"
       ",\xC9\xFA\xC8\xD5,\xD0\xD4\xB1\xF0,18\xCE\xBB\xC9\xED\xB7\xDD"
       "\xD6\xA4\xBA\xC5\xC2\xEB,\xD0\xA7\xD1\xE9\n" +
           gbkName +
           ",110105491231002,"
           "\xB1\xB1\xBE\xA9\xCA\xD0\xCA\xD0\xCF\xBD\xC7\xF8\xB3\xAF\xD1\xF4\xC7\xF8,"
           "19491231,\xC5\xAE,11010519491231002x,true\n",
       ""},
      {"UTF-16 with its mark",
       {"id"},
       std::string("\xFF\xFE"
                   "1\0"
                   "1\0"
                   "0\0"
                   "1\0"
                   "0\0"
                   "5\0"
                   "1\0"
                   "9\0"
                   "4\0"
                   "9\0"
                   "1\0"
                   "2\0"
                   "3\0"
                   "1\0"
                   "0\0"
                   "0\0"
                   "2\0"
                   "X\0"
                   "\n\0",
                   40),
       0,
       std::string(kIdHeader) + kValidRow,
       ""},
      {"phone: Fenlowa's list answers",
       {"phone"},
       "13812345678\n+86 138-1234-5678\nabc\n",
       0,
       "号码,归属地,原运营商,说明\n13812345678,江苏省连云港市,中国移动,\n"
       "+86 138-1234-5678,江苏省连云港市,中国移动,\nabc,,,不是电话号码\n",
       ""},
      {"--header on a plain list: its first line names the column",
       {"id", "--header"},
       "证件号\n11010519491231002X\n",
       0,
       "证件号,归属地,生日,性别,18位身份证号码,效验\n" + std::string(kValidRow),
       ""},
      {"a title above the header: neither a row nor a name; the cell is written as it was",
       {"id"},
       "2026年员工花名册,,\n姓名,身份证号码,部门\n张三,' 11010519491231002X\t,人事\n",
       0,
       "姓名,身份证号码,部门,归属地,生日,性别,18位身份证号码,效验\n"
       "张三,' 11010519491231002X\t,人事,北京市市辖区朝阳区,19491231,女,11010519491231002X,true\n",
       ""},
      {"a no-break space and full-width digits in a UTF-8 table's cell",
       {"id", "--no-header"},
       "\xC2\xA0１１０１０５１９４９１２３１００２Ｘ,x\n",
       0,
       "原身份证号码,,归属地,生日,性别,18位身份证号码,"
       "效验\n\xC2\xA0１１０１０５１９４９１２３１００２Ｘ,x,"
       "北京市市辖区朝阳区,19491231,女,11010519491231002X,true\n",
       ""},
      {"a plain list's line is its entry as it stands",
       {"id"},
       " 11010519491231002X\n",
       0,
       std::string(kIdHeader) + " 11010519491231002X,N/A,N/A,N/A,N/A,N/A\n",
       ""},
      {"--header-row N: the rows above it are left out",
       {"id", "--header-row", "2"},
       "内部资料,\n证件,x\n11010519491231002X,1\n",
       0,
       "证件,x,归属地,生日,性别,18位身份证号码,效验\n11010519491231002X,1,北京市市辖区朝阳区,"
       "19491231,女,11010519491231002X,true\n",
       ""},
      {"--header-row 0: every row is data",
       {"id", "--header-row", "0"},
       "a,b\n11010519491231002X,1\n",
       0,
       "原身份证号码,,归属地,生日,性别,18位身份证号码,效验\na,b,N/A,N/A,N/A,N/A,N/A\n"
       "11010519491231002X,1,北京市市辖区朝阳区,19491231,女,11010519491231002X,true\n",
       ""},
      {"a column by name below a title",
       {"id", "--column", "证件"},
       "名单,\n姓名,证件\n张三,11010519491231002X\n",
       0,
       "姓名,证件,归属地,生日,性别,18位身份证号码,效验\n张三," + std::string(kValidRow),
       ""},
      {"phone: a header text names the column over another one of numbers",
       {"phone"},
       "姓名,联系电话,工号\n张三,+86 138-1234-5678,13000031234\n",
       0,
       "姓名,联系电话,工号,归属地,原运营商,说明\n张三,+86 138-1234-5678,13000031234,"
       "江苏省连云港市,中国移动,\n",
       ""},
      {"usage: a header row past the rows read",
       {"id", "--header-row", "5"},
       "1\n2\n",
       2,
       "",
       "没有第 5 行可作表头"},
      {"usage: --header-row with --header",
       {"id", "--header-row", "1", "--header"},
       "",
       2,
       "",
       "不能与 --header"},
      {"usage: no command", {}, "", 2, "", "缺少命令"},
      {"usage: an unknown option", {"id", "--bogus"}, "", 2, "", "用法：brisalo"},
      {"usage: --history is for id", {"phone", "--history"}, "", 2, "", "只用于 id"},
      {"phone: cells as people write them, one answer a row",
       {"phone"},
       "张先生 13800138000；021-62288888转123\n\n10086\n1391234567\n+852 2345 6789\n",
       0,
       "号码,归属地,原运营商,说明\n"
       "张先生 13800138000；021-62288888转123,北京市；上海市,中国移动；,有 2 个号码；分机 123\n"
       ",,,\n10086,,中国移动,运营商客服号码\n1391234567,,,号码位数不对\n"
       "+852 2345 6789,,,境外号码（香港）\n",
       ""},
      {"phone --mask: the numbers' middles hidden, the cell's other text kept",
       {"phone", "--mask"},
       "张先生 13800138000；021-62288888转123\n10086\n",
       0,
       "号码,归属地,原运营商,说明\n"
       "张先生 138****8000；021-6****888转123,北京市；上海市,中国移动；,有 2 个号码；分机 123\n"
       "10086,,中国移动,运营商客服号码\n",
       ""},
      {"usage: a plain list has one column",
       {"id", "--column", "2"},
       "1\n",
       2,
       "",
       "纯文本列表只有一列"},
      {"usage: a column name the header lacks",
       {"id", "--column", "证件"},
       "姓名,号码\n张三,1\n",
       2,
       "",
       "表头中没有名为“证件”的列"},
      {"usage: no column holds numbers", {"id"}, "a,b\nc,d\n", 2, "", "找不到号码所在的列"},
      {"empty input", {"id"}, "", 1, "", "“标准输入”是空的"},
      {"a NUL byte: the rows before it are written",
       {"id"},
       std::string("11010519491231002X\nab\0c\nd\n", 25),
       1,
       std::string(kIdHeader) + kValidRow,
       "“标准输入”第 2 行含有 NUL 字节"},
      {"bytes that are neither UTF-8 nor GBK",
       {"id", "--no-header"},
       "11010519491231002X\n\xE5\xBC\xA0\n\xFF\xFF\n",
       1,
       std::string(kIdHeader) + kValidRow + "张,N/A,N/A,N/A,N/A,N/A\n",
       "第 3 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本"},
      {"a missing file",
       {"id", "/nonexistent/list.txt"},
       "",
       1,
       "",
       "无法打开文件“/nonexistent/list.txt”"},
      {"a folder", {"id", "/"}, "", 1, "", "这是一个文件夹"},
      {"an unterminated quote takes the rest as one cell, and says so as the windows do",
       {"id", "--column", "2"},
       "姓名,身份证号\n张三,11010519491231002X\n\"李四,1\n",
       0,
       "姓名,身份证号,归属地,生日,性别,18位身份证号码,效验\n张三," + std::string(kValidRow) +
           "\"李四,1\n\",,N/A,N/A,N/A,N/A,N/A\n",
       "“标准输入”第 3 行的引号没有结束，其后的内容都读作了一个单元格。"},
      {"/dev/zero", {"id", "/dev/zero"}, "", 1, kIdHeader, "“/dev/zero”第 1 行含有 NUL 字节"},
  };
  // The checks are EXPECTs, so a failing case does not hide those after it.
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args, c.input);
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.err;
    // For a usage error the message on standard error is what counts; its standard output is not
    // compared.
    if (c.status != 2) {
      EXPECT_EQ(outcome.out, c.out) << c.what;
    }
    // An empty expectation means silence. It needs its own branch, because searching for an empty
    // string succeeds in any text and would let unexpected messages through.
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err, "") << c.what;
    } else {
      EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.what << "\n" << outcome.err;
    }
  }
}

// The second line is 9 << 20 = 9,437,184 bytes, past the limit of 8 MB that the message names. The
// expected output stops after the first row: the "1" on the third line gets no answer, so an
// overlong line ends the reading and is not skipped.
TEST_F(Cli, ALongLineEndsTheRunAfterTheRowsBeforeIt) {
  const Outcome outcome = Run({"id"}, "11010519491231002X\n" + std::string(9 << 20, '1') + "\n1\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, std::string(kIdHeader) + kValidRow);
  EXPECT_NE(outcome.err.find("第 2 行长于 8 MB"), std::string::npos) << outcome.err;
}

// The first rows take as many blocks as they need: rows of 1 MB cells still
// show which column holds the numbers.
TEST_F(Cli, ChoosesTheColumnFromFirstRowsOfLargeCells) {
  // 1,048,576 bytes, so three rows make over 3 MB, while each line stays well below the 8 MB at
  // which a run gives up.
  const std::string note(1 << 20, 'x');
  std::string input = "备注,证件\n";
  for (int i = 0; i < 3; ++i) input += note + ",11010519491231002X\n";
  const Outcome outcome = Run({"id"}, input);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // rfind with position 0 looks at the start of the text and nowhere else, so this means "begins
  // with". The failure message is cut to 80 bytes because the output carries the megabyte cells.
  EXPECT_EQ(outcome.out.rfind("备注,证件,归属地", 0), 0u) << outcome.out.substr(0, 80);
  // Counts the rows answered instead of comparing megabytes of text. The commas on both sides tie
  // the match to a whole cell.
  std::size_t answers = 0;
  for (std::size_t at = outcome.out.find(",北京市市辖区朝阳区,"); at != std::string::npos;
       at = outcome.out.find(",北京市市辖区朝阳区,", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u);
}

TEST_F(Cli, WritesFilesThroughTheSafeWriteAndKeepsThemOnFailure) {
  const fs::path csv = dir_ / "out.csv", ndjson = dir_ / "out.jsonl";
  // ASSERT, because the file made here is the old content that the failing run further down must
  // leave alone.
  ASSERT_EQ(Run({"id", "-o", csv.string()}, "11010519491231002X\n").status, 0);
  EXPECT_EQ(ReadFile(csv), std::string(kIdHeader) + kValidRow);
  ASSERT_EQ(Run({"phone", "--output=" + ndjson.string()}, "13812345678\n").status, 0);
  EXPECT_EQ(ReadFile(ndjson),
            "{\"号码\":\"13812345678\",\"归属地\":\"江苏省连云港市\",\"原运营商\":\"中国移动\","
            "\"说明\":\"\"}\n");
  // Bad input midway: the old file stays as it was.
  const Outcome failed = Run({"id", "-o", csv.string()}, std::string("1\n\0", 3));
  EXPECT_EQ(failed.status, 1);
  // The failing input has a good first line before its NUL byte, so a program writing straight
  // into the file would already have replaced the old header and row by then.
  EXPECT_EQ(ReadFile(csv), std::string(kIdHeader) + kValidRow);
  // A file that cannot be made names itself.
  const Outcome refused = Run({"id", "-o", (dir_ / "none" / "x.csv").string()}, "1\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("无法创建文件"), std::string::npos) << refused.err;
}

// The program's workbook is read back by a separate script, whose listing gives each cell as its
// value, its type and its number format. The expectations are looked up as fragments of that
// listing, so they do not depend on the rows' order.
TEST_F(Cli, WritesAWorkbookOfTextCells) {
  const fs::path book = dir_ / "out.xlsx";
  ASSERT_EQ(Run({"id", "-o", book.string()}, "11010519491231002X\n110105491231002\n").status, 0);
  const fs::path listing = dir_ / "listing";
  // The script's standard output goes to a file through the shell. A nonzero result ends the test,
  // since the checks that follow would otherwise search an empty or stale listing.
  ASSERT_EQ(std::system((std::string(BRISALO_PYTHON) + " " + BRISALO_READ_BACK + " xlsx " +
                         book.string() + " > " + listing.string())
                            .c_str()),
            0);
  // Every cell a text cell, the numbers whole.
  const std::string json = ReadFile(listing);
  // "s" is a string cell and "@" the text format. Stored as a number, an 18-digit entry would not
  // survive: a double holds integers exactly up to about 9.0e15, some 16 digits. The 15-digit
  // entry and the date are text for the same treatment throughout.
  for (const char* cell :
       {"[\"原身份证号码\", \"s\", \"@\"]", "[\"11010519491231002X\", \"s\", \"@\"]",
        "[\"110105491231002\", \"s\", \"@\"]", "[\"11010519491231002x\", \"s\", \"@\"]",
        "[\"19491231\", \"s\", \"@\"]"})
    EXPECT_NE(json.find(cell), std::string::npos) << cell << "\n" << json;

  // A phone list's cells masked in the workbook as in CSV.
  const fs::path phones = dir_ / "phones.xlsx";
  // Two numbers in one cell, each masked by its own kind: of 13800138000 the first three and last
  // four digits stay, of 62288888 the first and the last three, with the area code 021. The slash
  // and the extension x12 are left as they were.
  ASSERT_EQ(
      Run({"phone", "--mask", "-o", phones.string()}, "13800138000/021-62288888 x12\n").status, 0);
  ASSERT_EQ(std::system((std::string(BRISALO_PYTHON) + " " + BRISALO_READ_BACK + " xlsx " +
                         phones.string() + " > " + listing.string())
                            .c_str()),
            0);
  const std::string phoneJson = ReadFile(listing);
  EXPECT_NE(phoneJson.find("[\"138****8000/021-6****888 x12\", \"s\", \"@\"]"), std::string::npos)
      << phoneJson;
  // The masked form being present does not prove the full number absent, for instance from another
  // cell, so that is checked over the whole listing.
  EXPECT_EQ(phoneJson.find("13800138000"), std::string::npos) << phoneJson;
}

// The input is the program's own output from a first run, so this also shows that a workbook it
// writes can be read by it again, with the answers of the first run as ordinary columns.
TEST_F(Cli, ReadsWorkbooks) {
  const fs::path book = dir_ / "book.xlsx", unnamed = dir_ / "book.dat";
  ASSERT_EQ(Run({"id", "-o", book.string()}, "11010519491231002X\n").status, 0);
  fs::copy_file(book, unnamed);
  // The workbook's header names the columns; a zip without the extension is a workbook too.
  for (const fs::path& input : {book, unnamed}) {
    // The chosen column is the fifth of the book, the one with the 18-digit form, and five new
    // answer columns follow the six that are there.
    const Outcome masked = Run({"id", "--sheet", "1", "--column", "18位身份证号码", "--mask",
                                "--format", "tsv", input.string()},
                               "");
    EXPECT_EQ(masked.status, 0) << masked.err;
    // The mask covers the number in both input columns, not just in the chosen one: 110105 and
    // 002X stay, with eight stars between. The birth date is hidden in the new answers, while the
    // book's own 生日 column passes through as 19491231.
    EXPECT_EQ(masked.out,
              "原身份证号码\t归属地\t生日\t性别\t18位身份证号码\t效验\t归属地\t生日\t性别\t"
              "18位身份证号码\t效验\n"
              "110105********002X\t北京市市辖区朝阳区\t19491231\t女\t110105********002X\ttrue\t"
              "北京市市辖区朝阳区\t********\t女\t110105********002X\ttrue\n");
  }
  // The book has one sheet, so number 2 does not exist. That counts as a wrong argument, status 2,
  // unlike the unreadable file below, which gives 1.
  const Outcome noSheet = Run({"id", "--sheet", "2", book.string()}, "");
  EXPECT_EQ(noSheet.status, 2);
  EXPECT_NE(noSheet.err.find("工作簿中没有工作表“2”"), std::string::npos) << noSheet.err;
  // Not a workbook after all: the reader's message, exit 1.
  const fs::path broken = dir_ / "broken.xlsx";
  // The first four bytes are a zip archive's signature, so the content looks like a workbook at
  // its start and fails when the archive is actually read.
  WriteFile(broken, "PK\x03\x04 not a zip");
  const Outcome bad = Run({"id", broken.string()}, "");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("broken.xlsx"), std::string::npos) << bad.err;
}

// A roster with characters outside GBK, a blank header cell, a second
// column of numbers and a row wider than its header, as CSV, as GB 18030 and
// as workbooks (.xlsx, .xls): every format writes every cell and every character.
TEST_F(Cli, KeepsEveryCellAndCharacterInEveryFormat) {
  // The header has four columns, the third blank. The first row has seven cells: the fifth and
  // seventh lie past the header, with an empty sixth between them. The second row has just two.
  // Between them they cover a blank name, a wide row and a short one.
  const std::string csv =
      "姓名,身份证号,,紧急联系人身份证号\n"
      "王䶮,11010519491231002X,𠮷田,110105491231002,😀שלום,,末\n"
      "张𬌗,110105194912310021\n";
  // Four forms of one roster. The CSV text is the source of the first two, the JSON of the two
  // workbooks, so a change to the data has to be made in both places or the shared expectations
  // below stop holding.
  const fs::path utf8 = dir_ / "roster.csv", gb18030 = dir_ / "roster-gb.csv",
                 book = dir_ / "roster.xlsx", old = dir_ / "roster.xls",
                 json = dir_ / "roster.json";
  WriteFile(utf8, csv);
  WriteFile(
      json,
      R"({"sheets": [{"title": "名单", "rows": [["姓名", "身份证号", null, "紧急联系人身份证号"],)"
      R"( ["王䶮", "11010519491231002X", "𠮷田", "110105491231002", "😀שלום", null, "末"],)"
      R"( ["张𬌗", "110105194912310021"]]}]})");
  // The same JSON goes to the script twice, with the kind of workbook as its first argument.
  for (const auto& [kind, file] : {std::pair{"xlsx", book}, std::pair{"xls", old}})
    ASSERT_EQ(std::system((std::string(BRISALO_PYTHON) + " " + BRISALO_MAKE_TABLES + " " + kind +
                           " " + json.string() + " " + file.string())
                              .c_str()),
              0);
  std::string national;
  brisalo::CodePageStream("UTF-8", brisalo::kGb18030).Convert(csv, national, true);
  WriteFile(gb18030, national);
  // Makes sure that the input really contains a four-byte character, without which the GB 18030
  // case would test little more than GBK. For 𠮷, U+20BB7, the offset from U+10000 is 68535 = 5 ×
  // 12600 + 4 × 1260 + 49 × 10 + 5, which gives 0x90+5, 0x30+4, 0x81+49 and 0x30+5: 95 34 B2 35.
  ASSERT_NE(ReadFile(gb18030).find("\x95\x34\xB2\x35"), std::string::npos);  // 𠮷, four bytes

  const std::string answers1 = "北京市市辖区朝阳区,19491231,女,11010519491231002X,true";
  // The number ends in 1 where its digits call for X: their weighted sum is 167, and 167 mod 11 =
  // 2 stands for X. The row still gets its area, date and sex, and just the last answer turns
  // false.
  const std::string answers2 = "北京市市辖区朝阳区,19491231,女,110105194912310021,false";
  const std::string header =
      "姓名,身份证号,,紧急联系人身份证号,归属地,生日,性别,18位身份证号码,效验\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Makes the tab-separated expectation from the comma-separated one. This holds as long as no
  // expected cell contains a comma, a tab or a quote. The text is taken by value, so the caller's
  // string is unchanged.
  const auto tabs = [](std::string text) {
    std::replace(text.begin(), text.end(), ',', '\t');
    return text;
  };
  // The first entry has to stay the plain CSV run, because the GBK check further down compares
  // with cases[0].out. The masks keep six digits in front and four at the end: 18 digits get eight
  // stars, and the 15 of 110105491231002 get five. The keys for unnamed cells count input columns
  // from 1, so 😀שלום is 第 5 列 and 末 is 第 7 列, and the empty sixth cell yields no key.
  const std::vector<Case> cases = {
      // Cells past the header follow the answers; short rows end at their last filled cell's
      // column.
      {{"id"},
       header + "王䶮,11010519491231002X,𠮷田,110105491231002," + answers1 + ",😀שלום,,末\n" +
           "张𬌗,110105194912310021,,," + answers2 + "\n"},
      {{"id", "--format", "tsv"},
       tabs(header + "王䶮,11010519491231002X,𠮷田,110105491231002," + answers1 + ",😀שלום,,末\n" +
            "张𬌗,110105194912310021,,," + answers2 + "\n")},
      // Every cell holding a number masked, the header never.
      {{"id", "--mask"},
       header + "王䶮,110105********002X,𠮷田,110105*****1002,北京市市辖区朝阳区,********,女,"
                "110105********002X,true,😀שלום,,末\n"
                "张𬌗,110105********0021,,,北京市市辖区朝阳区,********,"
                "女,110105********0021,false\n"},
      // A blank header cell and a cell past the header keyed by its column; no empty keys at the
      // end.
      {{"id", "--format", "ndjson"},
       R"({"姓名":"王䶮","身份证号":"11010519491231002X","第 3 列":"𠮷田","紧急联系人身份证号":)"
       R"("110105491231002","归属地":"北京市市辖区朝阳区","生日":"19491231","性别":"女",)"
       R"("18位身份证号码":"11010519491231002X","效验":"true","第 5 列":"😀שלום","第 7 列":"末"})"
       "\n"
       R"({"姓名":"张𬌗","身份证号":"110105194912310021","归属地":"北京市市辖区朝阳区",)"
       R"("生日":"19491231","性别":"女","18位身份证号码":"110105194912310021","效验":"false"})"
       "\n"},
  };
  // Every form of the roster runs through every case against one expectation, 16 runs in all, so a
  // reader that drops or shifts a cell differs from the other three.
  for (const fs::path& input : {utf8, gb18030, book, old}) {
    for (const Case& c : cases) {
      // A copy, since the input's path is appended and the same case serves the next input as
      // well.
      std::vector<std::string> args = c.args;
      args.push_back(input.string());
      const Outcome outcome = Run(args, "");
      EXPECT_EQ(outcome.status, 0) << input << "\n" << outcome.err;
      EXPECT_EQ(outcome.err, "") << input;
      EXPECT_EQ(outcome.out, c.out) << input << " " << c.args.back();
    }
  }

  // GBK output: what GBK holds in its two bytes (王, the answers), what it lacks in its
  // GB 18030 form, so that the file reads back as GB 18030 to every character.
  for (const fs::path& input : {utf8, book}) {
    const Outcome gbk = Run({"id", "--encoding", "gbk", input.string()}, "");
    EXPECT_EQ(gbk.status, 0) << gbk.err;
    // A question mark is the usual substitute for a character that an encoding lacks. The search
    // by single bytes is reliable: 0x3F does not occur inside a multi-byte character of GBK or GB
    // 18030, and the roster has none of its own.
    EXPECT_EQ(gbk.out.find('?'), std::string::npos) << input;
    EXPECT_EQ(gbk.out.rfind(brisalo::Utf8ToCodePage("姓名,身份证号,,"), 0), 0u) << input;
    // The whole output, converted back, must equal the UTF-8 result of the plain run, which shows
    // that neither the characters outside GBK nor the cells around them were altered.
    EXPECT_EQ(brisalo::Gb18030ToUtf8(gbk.out), cases[0].out) << input;
  }

  // The workbook output: the same cells, those past the header after the answers.
  const fs::path out = dir_ / "out.xlsx", listing = dir_ / "listing";
  ASSERT_EQ(Run({"id", "-o", out.string(), book.string()}, "").status, 0);
  ASSERT_EQ(std::system((std::string(BRISALO_PYTHON) + " " + BRISALO_READ_BACK + " xlsx " +
                         out.string() + " > " + listing.string())
                            .c_str()),
            0);
  const std::string read = ReadFile(listing);
  // The brackets carry meaning: "[[" ties a cell to the start of its row and "]]" to the end, so
  // 王䶮 and 张𬌗 must be first and 末 last. The blank sixth cell is listed as null between its
  // neighbours, which shows that it keeps its place.
  for (const char* cell :
       {R"([["姓名", "s", "@"], ["身份证号", "s", "@"], [null, )", R"([["王䶮", "s", "@"])",
        R"(["𠮷田", "s", "@"])",
        R"(["true", "s", "@"], ["😀שלום", "s", "@"], [null, "n", "@"], ["末", "s", "@"]])",
        R"([["张𬌗", "s", "@"])"})
    EXPECT_NE(read.find(cell), std::string::npos) << cell << "\n" << read;
}

// Identity numbers a spreadsheet kept as numbers, in an .xls of xlwt: each
// reads as its own digits, and the rows that hold them are named.
TEST_F(Cli, NamesTheRowsOfNumbersThatLostDigits) {
  // The program writes its numbers as text, so a sheet with real numeric cells has to come from
  // elsewhere; a short script makes it.
  const fs::path book = dir_ / "numbers.xls";
  // The script stands in single quotes for the shell and therefore uses double quotes inside. The
  // book's path is passed as an argument, not pasted into the script's text.
  const std::string make =
      std::string("'") + BRISALO_PYTHON +
      "' -c 'import sys, xlwt\n"
      "book = xlwt.Workbook()\n"
      "sheet = book.add_sheet(\"S\")\n"
      "for r, v in enumerate([\"id\", 1.2345e17, 1.234e17, 1.2e17, \"110105194912310021\"]):\n"
      "    sheet.write(r, 0, v)\n"
      "book.save(sys.argv[1])' '" +
      book.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const Outcome read = Run({"id", "--format", "tsv", book.string()}, "");
  EXPECT_EQ(read.status, 0) << read.err;
  std::vector<std::string> entries;
  // Collects the first cell of each line after the header, from the line end to the next tab. The
  // loop stops at the output's last line end, after which no byte follows.
  for (std::size_t at = read.out.find('\n'); at + 1 < read.out.size();
       at = read.out.find('\n', at + 1))
    entries.push_back(read.out.substr(at + 1, read.out.find('\t', at + 1) - at - 1));
  // The numeric cells must come out as plain digits, 1.2345e17 as 123450000000000000, not in
  // exponent form. The fourth entry was stored as text and is the control: it keeps its last
  // digits and is not counted in the message.
  EXPECT_EQ(entries, (std::vector<std::string>{"123450000000000000", "123400000000000000",
                                               "120000000000000000", "110105194912310021"}));
  // The rows are numbered as the sheet shows them, from 1 with the header in row 1, so the three
  // numeric cells are in rows 2, 3 and 4.
  EXPECT_NE(read.err.find("有 3 个号码以数值形式保存，末几位可能已丢失。第 2、3、4 行。"),
            std::string::npos)
      << read.err;
}

// Workbooks made to cost the reader memory or time, or to crash it, and whole
// ones of unusual form: each read or refused at once, the file named.
TEST_F(Cli, ReadsOrRefusesUnusualWorkbooksAtOnce) {
  // Runs the script for one workbook and returns its path. The middle argument is a mode for some
  // kinds and the path of a JSON file for "rawxlsx".
  const auto make = [&](const std::string& kind, const std::string& mode, const char* name) {
    const fs::path file = dir_ / name;
    const std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                                "' " + kind + " '" + mode + "' '" + file.string() + "'";
    // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a lambda
    // that returns a string.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file.string();
  };
  const Outcome zip64 = Run({"id", "--format", "tsv", make("zip64", "place", "zip64.xlsx")}, "");
  EXPECT_EQ(zip64.status, 0) << zip64.err;
  // The book counts as readable: its own second cell, 7, has to appear between the number and the
  // answers.
  EXPECT_NE(zip64.out.find("11010519491231002X\t7\t北京市市辖区朝阳区"), std::string::npos)
      << zip64.out;
  const std::string json = (dir_ / "stray.json").string();
  // The one cell names its place, B1, and has a stray row element nested before its value. With
  // --no-header the value must still be found in column 2.
  WriteFile(json,
            R"({"sheets": [{"name": "S", "xml": "<row><c r=\"B1\"><row/><v>1</v></c></row>"}]})");
  const Outcome stray =
      Run({"id", "--column", "2", "--no-header", make("rawxlsx", json, "stray.xlsx")}, "");
  EXPECT_EQ(stray.status, 0) << stray.err;
  // The first header name is empty because column A has no cell, and the name for the numbers
  // stands second. That shows the cell was placed by its reference and not moved by the nested
  // element.
  EXPECT_EQ(stray.out.substr(0, stray.out.find('\n')),
            ",原身份证号码,归属地,生日,性别,18位身份证号码,效验");
  // `mode` selects what the script builds and names the file; `message` is the text that must
  // follow the file's name directly.
  struct Refused {
    const char* mode;
    const char* message;
  } const refused[] = {{"depth", "中的 XML 元素嵌套超过 256 层"},
                       {"strings", "中的共享字符串超过"}};
  for (const Refused& c : refused) {
    const std::string file = make("many", c.mode, (std::string(c.mode) + ".xlsx").c_str());
    const Outcome outcome = Run({"id", file}, "");
    EXPECT_EQ(outcome.status, 1) << c.mode;
    // The name in its quotation marks and the message are searched as one string, so a right
    // message about another file would not pass.
    EXPECT_NE(outcome.err.find("“" + file + "”" + c.message), std::string::npos) << outcome.err;
  }
  // Damaged far in, past many batches in flight: every row before the damage goes out, then
  // the message, the same on every run.
  const std::string damaged = make("many", "damaged", "damaged.xlsx");
  // Repeated, because batches handled at the same time could finish in a different order from run
  // to run; one good run would not show that the output is stable.
  for (int run = 0; run < 3; ++run) {
    const Outcome outcome = Run({"id", damaged}, "");
    EXPECT_EQ(outcome.status, 1);
    // Counts line ends, the header's among them, so a batch lost or written twice before the
    // damage changes the figure.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 199999) << run;
    // The output must end with a whole row, line end included, so the damage does not leave half a
    // row behind.
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - std::strlen(kValidRow)), kValidRow);
    EXPECT_NE(outcome.err.find("“" + damaged + "”不是有效的工作簿"), std::string::npos)
        << outcome.err;
  }
}

// A roster whose first sheet, hidden, holds notes with numbers in them: the
// sheet it opens at is read, from under its title.
TEST_F(Cli, ProposesTheShownSheetAndItsHeaderRow) {
  // The numbers in the hidden first sheet are a bait: a choice by position, or by the first sheet
  // that holds a number, would land there.
  const fs::path json = dir_ / "roster.json", book = dir_ / "roster.xlsx";
  // "active" counts from 0, so 1 is the second sheet. There the merged title is in row 1, row 2 is
  // empty, and the header stands in row 3.
  WriteFile(json, R"({"sheets": [
      {"title": "说明", "rows": [["11010519491231002X"], ["11010519491231002X"]], "state": "hidden"},
      {"title": "花名册", "rows": [["2026年员工花名册"], [], ["姓名", "身份证号码"],
                                   ["张三", "11010519491231002X"]], "merge": ["A1:B1"]}],
      "active": 1})");
  const std::string make = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                           "' xlsx '" + json.string() + "' '" + book.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const Outcome outcome = Run({"id", book.string()}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The output begins with the names from row 3; neither the title nor the empty row below it
  // turns up as data.
  EXPECT_EQ(outcome.out,
            "姓名,身份证号码,归属地,生日,性别,18位身份证号码,效验\n张三," + std::string(kValidRow));
  // Named, the hidden sheet is read all the same.
  const Outcome hidden = Run({"id", "--sheet", "说明", "--no-header", book.string()}, "");
  EXPECT_EQ(hidden.status, 0) << hidden.err;
  // Both rows of the hidden sheet are answered, and with --no-header the program supplies its own
  // header.
  EXPECT_EQ(hidden.out, std::string(kIdHeader) + kValidRow + kValidRow);
}

// The test forks for itself because RunWith sends standard output to a file, and here the reading
// end of a pipe has to be closed while the program is still writing.
TEST_F(Cli, AClosedOutputPipeEndsQuietly) {
  std::string many;
  // 200,000 rows of output are many times what a pipe holds, so the program cannot have finished
  // by the time the reader goes away.
  for (int i = 0; i < 200000; ++i) many += "11010519491231002X\n";
  const fs::path input = dir_ / "many";
  WriteFile(input, many);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const fs::path err = dir_ / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe[1], 1);
    ::close(pipe[0]);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execl(BRISALO_CLI, BRISALO_CLI, "id", input.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe[1]);
  char line[64];
  // Waiting for some bytes proves that the program had started to write, so the pipe is broken in
  // the middle of the output and not before it.
  ASSERT_GT(::read(pipe[0], line, sizeof line), 0);
  ::close(pipe[0]);  // as `head` does once it has its lines
  // Death by SIGPIPE would come back from Wait as -1, so 0 requires the program to notice the
  // closed pipe and end by itself.
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(ReadFile(err), "");
}

// Writes to /dev/full fail with "no space left on device". One row may sit in a buffer until the
// end, so the failure may appear as late as the last flush, and the status still has to report it.
TEST_F(Cli, AFullDiskOnStandardOutputIsAFileError) {
  const fs::path input = dir_ / "one";
  WriteFile(input, "11010519491231002X\n");
  // A fork of its own again, as standard output has to be a device here. Standard input is left as
  // inherited, since the input is named among the arguments.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open("/dev/full", O_WRONLY), 1);
    ::dup2(::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execl(BRISALO_CLI, BRISALO_CLI, "id", input.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_EQ(Wait(child), 1);
  EXPECT_NE(ReadFile(dir_ / "stderr").find("无法写入标准输出"), std::string::npos);
}

// An ordinary open of a FIFO for reading waits until someone opens it for writing, and no one does
// here. The program is expected to treat it as empty input instead. Should it hang, Wait kills it
// after its time limit and the status is -1.
TEST_F(Cli, AFifoWithoutAWriterDoesNotHang) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome outcome = Run({"id", fifo.string()}, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("是空的"), std::string::npos) << outcome.err;
}

// The language follows the locale: LC_ALL given here replaces RunWith's C.UTF-8, and the run
// without it gets English. Help counts as success and goes to standard output, both after a
// command and without one.
TEST_F(Cli, HelpsInChineseAndEnglish) {
  const Outcome chinese = Run({"id", "--help"}, "", {"LC_ALL=zh_CN.UTF-8"});
  EXPECT_EQ(chinese.status, 0);
  EXPECT_NE(chinese.out.find("用法：brisalo id"), std::string::npos) << chinese.out;
  EXPECT_NE(chinese.out.find("--history"), std::string::npos);
  const Outcome english = Run({"--help"}, "");
  EXPECT_EQ(english.status, 0);
  EXPECT_NE(english.out.find("Usage: brisalo id|phone"), std::string::npos) << english.out;
}

// A locale of this machine whose character set is GBK or its kin, or "".
// Each is tried in a child that ends without the leak check: glibc keeps
// what it parsed of LOCPATH for good.
std::string GbLocale() {
  // Tried in order, and the first that fits is taken. The spellings differ because systems name
  // their locales differently; plain zh_CN comes last, as its name says nothing about its
  // character set.
  for (const char* name :
       {"zh_CN.GBK", "zh_CN.gbk", "zh_CN.GB18030", "zh_CN.gb18030", "zh_CN.GB2312", "zh_CN"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      // newlocale returns null for a locale that is not installed. The character set is asked of
      // the locale and not inferred from its name; the prefix "GB" covers GBK, GB18030 and GB2312
      // alike.
      const locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
      ::_exit(locale != nullptr && std::strncmp(::nl_langinfo_l(CODESET, locale), "GB", 2) == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    // Exit status 0 is the child's yes. A failed wait or a child that died counts as no, and the
    // next name is tried.
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      return name;
  }
  return "";
}

// In such a locale the arguments arrive and the messages leave in GBK, while the table written to
// standard output stays UTF-8. The test keeps these apart: messages, help and file names are
// compared in GBK, the rows in UTF-8.
TEST_F(Cli, SpeaksAndReadsTheEncodingOfAGbLocale) {
  const std::string locale = GbLocale();
  // The locales are the machine's, so their absence is no failure of the program and the test is
  // skipped.
  if (locale.empty()) {
    GTEST_SKIP() << "No GBK locale on this machine (localedef -i zh_CN -f GBK zh_CN.GBK makes one)";
  }
  const std::vector<std::string> env{"LC_ALL=" + locale};
  // Expectations are written in UTF-8 like the rest of the source and converted here, so that the
  // comparison is by GBK bytes.
  const auto gbk = [](const char* utf8) { return brisalo::Utf8ToCodePage(utf8); };
  const Outcome empty = Run({"id"}, "", env);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, gbk("“标准输入”是空的，没有可读的行。\n"));
  // A file's name typed in GBK is named as typed.
  const std::string file = "/nonexistent/" + gbk("名单.csv");
  const Outcome missing = Run({"id", file}, "", env);
  EXPECT_EQ(missing.status, 1);
  // The path is inserted as the very bytes that were passed, between converted pieces of the
  // message. A program that converted it a second time would fail here.
  EXPECT_EQ(missing.err.rfind(gbk("无法打开文件“") + file + gbk("”。"), 0), 0u) << missing.err;
  const Outcome help = Run({"id", "--help"}, "", env);
  EXPECT_NE(help.out.find(gbk("用法：brisalo id")), std::string::npos) << help.out;
  // A column's name typed in GBK finds a UTF-8 header; the output stays UTF-8.
  const std::string table = "姓名,身份证\n张三,11010519491231002X\n";
  const Outcome byName = Run({"id", "--column", gbk("身份证")}, table, env);
  EXPECT_EQ(byName.status, 0) << byName.err;
  // Finding the column shows that the GBK argument was converted before it was compared with the
  // UTF-8 header; the rows themselves must not follow the locale.
  EXPECT_EQ(byName.out,
            "姓名,身份证,归属地,生日,性别,18位身份证号码,效验\n张三," + std::string(kValidRow));
  const Outcome noColumn = Run({"id", "--column", gbk("证件")}, table, env);
  EXPECT_EQ(noColumn.status, 2);
  // The name was converted for the search and must return to GBK in the message, where it stands
  // as the user typed it.
  EXPECT_NE(noColumn.err.find(gbk("表头中没有名为“证件”的列")), std::string::npos) << noColumn.err;
}

}  // namespace
