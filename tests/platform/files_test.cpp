/*
 * Exercises whole-file reads, atomic writes, the file-type test, the program folder and the CPU
 * count against the real system rather than mocks. Tests on the fixture start in an empty folder
 * of their own, put files there with plain streams, call the function under test, then read the
 * result back. Several finish by counting the folder's entries, so an extra file added to such a
 * test changes its expected number. The CPU test narrows its affinity in a child process, which
 * leaves the parent's mask as it was.
 */
#include "platform/files.h"

#include "platform/cpus.h"
#include "support/child.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// The threads follow the CPUs the process may use, not those the machine has.
TEST(UsableCpus, CountsTheCpusOfTheAffinityMask) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(UsableCpus(), static_cast<unsigned>(CPU_COUNT(&mask)));
  for (const int wanted : {1, 2}) {
    // A machine or container that allows one CPU skips the case of two.
    if (CPU_COUNT(&mask) < wanted) continue;
    const int status = testing::RunInChild(
        [&] {
          cpu_set_t some;
          CPU_ZERO(&some);
          // Picks from the allowed CPUs, since low numbers may be outside the mask: with 2, 3 and
          // 5 allowed and two wanted, it takes 2 and 3.
          for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &mask)) {
              CPU_SET(cpu, &some);
              ++taken;
            }
          }
          return ::sched_setaffinity(0, sizeof some, &some) == 0;
        },
        [&] { return UsableCpus() == static_cast<unsigned>(wanted) ? 0 : 2; });
    EXPECT_EQ(status, 0) << wanted << " CPUs";
  }
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("brisalo-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Without owner rights on the folder, its entries could not be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  static void Put(const fs::path& file, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(FilesTest, ReadsBytesAsTheyStand) {
  // The literal is split because the letter a is a hex digit and would join the escape before it.
  // The length is passed because the text contains a NUL.
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\0b\r\n\xFF",
      8);
  Put(dir_ / "a.txt", bytes);
  EXPECT_EQ(ReadWholeFile(dir_ / "a.txt"), bytes);
}

TEST_F(FilesTest, ReadFailuresNameTheFileAndTheReason) {
  const std::pair<fs::path, std::string> cases[] = {
      {dir_ / "missing.txt", "找不到该文件或文件夹。"},
      {dir_, "这是一个文件夹，不是文件。"},
      {dir_ / "missing" / "a.txt", "找不到该文件或文件夹。"},
  };
  for (const auto& [bad, reason] : cases) {
    try {
      ReadWholeFile(bad);
      FAIL() << bad;
    } catch (const FileOpenError& error) {
      EXPECT_EQ(error.what(), "无法打开文件“" + bad.string() + "”。" + reason);
    }
  }
}

TEST_F(FilesTest, PieceByPieceWriteKeepsOrderAndFailsWhole) {
  Put(dir_ / "out.txt", "old contents");
  // The announced size is the sum of the pieces: 2 + 0 + 4 = 6.
  WriteFileAtomically(dir_ / "out.txt", 6, [](const ByteWriter& write) {
    write("ab");
    write("");
    write("cdef");
  });
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "abcdef");
  // A total other than announced, or a producer that throws, leaves the old file and no temporary.
  EXPECT_THROW(
      WriteFileAtomically(dir_ / "out.txt", 5, [](const ByteWriter& write) { write("xyz"); }),
      FileCreateError);
  EXPECT_THROW(WriteFileAtomically(dir_ / "out.txt", 3,
                                   [](const ByteWriter& write) {
                                     write("x");
                                     throw std::runtime_error("stop");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "abcdef");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, WriteReplacesTheFileAndLeavesNoTemporary) {
  Put(dir_ / "out.txt", "old contents");
  WriteFileAtomically(dir_ / "out.txt", "new");
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "new");
  WriteFileAtomically(dir_ / "empty.txt", "");
  EXPECT_EQ(fs::file_size(dir_ / "empty.txt"), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FilesTest, FailedWriteLeavesThePreviousFileWhole) {
  // A folder of that name cannot be replaced by a file.
  fs::create_directory(dir_ / "folder.txt");
  EXPECT_THROW(WriteFileAtomically(dir_ / "folder.txt", "x"), FileCreateError);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.txt"));
  // A missing folder.
  EXPECT_THROW(WriteFileAtomically(dir_ / "no" / "such.txt", "x"), FileCreateError);
  // A write refused partway leaves the old file as it was (the permission
  // cases run as an ordinary user in safewrite_test).
  Put(dir_ / "keep.txt", "precious");
  EXPECT_THROW(
      WriteFileAtomically(dir_ / "keep.txt", 2, [](const ByteWriter& write) { write("x"); }),
      FileCreateError);
  EXPECT_EQ(ReadWholeFile(dir_ / "keep.txt"), "precious");
  // The two are folder.txt and keep.txt, so the failed write did not create the missing folder
  // either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FilesTest, CreateErrorNamesTheFile) {
  try {
    WriteFileAtomically(dir_ / "no" / "such.txt", "x");
    FAIL();
  } catch (const FileCreateError& error) {
    EXPECT_EQ(error.what(),
              "无法创建文件“" + (dir_ / "no" / "such.txt").string() + "”。找不到该文件或文件夹。");
  }
}

TEST_F(FilesTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  // With no writer, a plain blocking open of this pipe would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(ReadWholeFile(dir_ / "pipe"), FileOpenError);
  EXPECT_THROW(ReadWholeFile("/dev/zero"), FileOpenError);
}

TEST_F(FilesTest, WriteThroughALinkReplacesTheFileItNames) {
  Put(dir_ / "real.txt", "old");
  // The relative target is resolved from the link's folder, not the working directory.
  fs::create_symlink("real.txt", dir_ / "link.txt");
  WriteFileAtomically(dir_ / "link.txt", "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadWholeFile(dir_ / "real.txt"), "new");
}

TEST_F(FilesTest, WritesAFileWhoseNameIsAsLongAsNamesGo) {
  // Linux limits a name to 255 bytes, so a temporary name built by lengthening this one would be
  // refused.
  const fs::path file = dir_ / std::string(255, 'n');
  WriteFileAtomically(file, "x");
  EXPECT_EQ(ReadWholeFile(file), "x");
}

TEST_F(FilesTest, RegularFileTestIgnoresFolders) {
  Put(dir_ / "feedback.exe", "");
  fs::create_directory(dir_ / "folder.exe");
  EXPECT_TRUE(IsRegularFile(dir_ / "feedback.exe"));
  EXPECT_FALSE(IsRegularFile(dir_ / "folder.exe"));
  EXPECT_FALSE(IsRegularFile(dir_ / "missing.exe"));
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram) {
  // Relies on the test executable's name; renaming that target means changing it here.
  EXPECT_TRUE(fs::exists(ProgramDirectory() / "platform_test"));
}

}  // namespace
}  // namespace brisalo
