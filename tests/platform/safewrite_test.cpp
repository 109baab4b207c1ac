// Writing over every kind of file: what is refused, what is followed, what the
// new file keeps, and the in-place write where the replace cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/backups.h"
#include "platform/files.h"
#include "platform/safewrite.h"
#include "support/child.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using testing::BecomeOrdinaryUser;
using testing::kCannotSetUp;
using testing::kOrdinaryUser;
using testing::RunInChild;

constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOtherGroup = 4322;

class SafeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brisalo-safewrite-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0755);  // the unprivileged user must reach it whatever the umask
    // In-place saves keep their backups here; the unprivileged user makes its own folder.
    fs::create_directory(dir_ / "state");
    ::chmod((dir_ / "state").c_str(), 01777);
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    files_detail::SetWriteFaultForTesting({});
    files_detail::SetStepHookForTesting({});
    files_detail::SetUnnamedTempFilesForTesting(true);
    ::unsetenv("XDG_STATE_HOME");
    ::chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  static void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static struct stat Stat(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info;
  }
  // Names in the folder that the write left behind.
  std::size_t Count() const {
    return std::count_if(
        fs::directory_iterator(dir_), fs::directory_iterator(),
        [](const fs::directory_entry& e) { return e.path().filename() != "state"; });
  }
  // Backups in the user's state folder, left or kept.
  std::size_t Backups() const {
    std::error_code error;
    const fs::path folder = dir_ / "state" / "brisalo";
    if (!fs::is_directory(folder, error)) return 0;
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  }
  static bool Root() { return ::geteuid() == 0; }
  // Runs `body` as an unprivileged user; the result is the child's status.
  static int AsOrdinaryUser(const std::function<int()>& body) {
    return RunInChild(BecomeOrdinaryUser, body);
  }
  // Lets the unprivileged user own the test folder.
  void GiveFolderToOrdinaryUser() const {
    if (Root()) {
      ASSERT_EQ(::chown(dir_.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
  }
  static int Writes(const fs::path& file, const std::string& bytes) {
    WriteFileAtomically(file, bytes);
    return ReadWholeFile(file) == bytes ? 0 : 2;
  }
  fs::path dir_;
};

TEST_F(SafeWriteTest, PipesSocketsDevicesAndFoldersAreRefusedUntouched) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir_ / "sock").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(dir_ / "folder");
  // A twin of /dev/null where a test may break it; only root can make one.
  const bool device = ::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::size_t before = Count();
  for (const char* name : {"pipe", "sock", "folder", "null"}) {
    if (!device && std::string(name) == "null") continue;
    SCOPED_TRACE(name);
    const auto type = Stat(dir_ / name).st_mode & S_IFMT;
    EXPECT_THROW(WriteFileAtomically(dir_ / name, "x"), FileCreateError);
    EXPECT_EQ(Stat(dir_ / name).st_mode & S_IFMT, type);
    fs::create_symlink(name, dir_ / "link");  // the same through a link
    EXPECT_THROW(WriteFileAtomically(dir_ / "link", "x"), FileCreateError);
    EXPECT_EQ(Stat(dir_ / name).st_mode & S_IFMT, type);
    fs::remove(dir_ / "link");
  }
  ::close(sock);
  EXPECT_EQ(Count(), before) << "a temporary file was left";
}

TEST_F(SafeWriteTest, LinksAreFollowedAndADanglingOneCreatesItsTarget) {
  fs::create_directory(dir_ / "sub");
  Put(dir_ / "sub" / "real.txt", "old");
  fs::create_symlink("sub/real.txt", dir_ / "one");
  fs::create_symlink("one", dir_ / "two");
  WriteFileAtomically(dir_ / "two", "new");
  EXPECT_EQ(ReadWholeFile(dir_ / "sub" / "real.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "one"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "two"));

  fs::create_symlink("sub/made.txt", dir_ / "dangling");
  WriteFileAtomically(dir_ / "dangling", "made");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(ReadWholeFile(dir_ / "sub" / "made.txt"), "made");
}

TEST_F(SafeWriteTest, ALinkLoopIsAnErrorAndStaysALoop) {
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  fs::create_symlink("self", dir_ / "self");
  for (const char* name : {"a", "self"}) {
    SCOPED_TRACE(name);
    try {
      WriteFileAtomically(dir_ / name, "x");
      ADD_FAILURE() << "no error";
    } catch (const FileCreateError& error) {
      EXPECT_NE(std::string(error.what()).find("符号链接层数过多"), std::string::npos)
          << error.what();
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "a"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "b"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "self"));
  EXPECT_EQ(Count(), 3u);
}

TEST_F(SafeWriteTest, TheNewFileKeepsOwnerGroupAndMode) {
  if (!Root()) GTEST_SKIP() << "giving a file to another owner needs root";
  const fs::path file = dir_ / "user.ini";
  Put(file, "old");
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherGroup), 0);
  // Root's write keeps set-ID bits, so they must stay with the owner they had.
  ASSERT_EQ(::chmod(file.c_str(), 06750), 0);
  WriteFileAtomically(file, "new");
  const struct stat info = Stat(file);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kOtherGroup);
  EXPECT_EQ(info.st_mode & 07777, 06750u);
  EXPECT_EQ(ReadWholeFile(file), "new");
}

TEST_F(SafeWriteTest, SetIdBitsAreNotCarriedToAnotherOwner) {
  if (!Root()) GTEST_SKIP() << "giving a file to another owner needs root";
  GiveFolderToOrdinaryUser();
  const fs::path file = dir_ / "tool";
  Put(file, "old");
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 06777), 0);
  const int status = AsOrdinaryUser([&] { return Writes(file, "new"); });
  if (status == kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
  ASSERT_EQ(status, 0);
  const struct stat info = Stat(file);
  EXPECT_EQ(info.st_uid, kOrdinaryUser);
  EXPECT_EQ(info.st_mode & 07777, 0777u);
}

TEST_F(SafeWriteTest, AHardLinkedFileIsWrittenInPlace) {
  Put(dir_ / "a.txt", "old bytes, longer than the new");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  const ino_t inode = Stat(dir_ / "a.txt").st_ino;
  WriteFileAtomically(dir_ / "a.txt", "new");
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "new");
  EXPECT_EQ(Stat(dir_ / "a.txt").st_ino, inode);
  EXPECT_EQ(Stat(dir_ / "a.txt").st_nlink, 2u);
  EXPECT_EQ(Count(), 2u);
}

// Bytes of a size not known beforehand: renamed into place, or written in
// place from a kept copy where the file has other links; a producer that fails
// leaves the old file whole either way.
TEST_F(SafeWriteTest, AStreamOfUnknownSizeIsWrittenWholeOrNotAtAll) {
  const auto produce = [](const ByteWriter& write) {
    for (int i = 0; i < 3; ++i) write("piece " + std::to_string(i) + "\n");
  };
  WriteStreamAtomically(dir_ / "new.csv", produce);
  EXPECT_EQ(ReadWholeFile(dir_ / "new.csv"), "piece 0\npiece 1\npiece 2\n");
  Put(dir_ / "a.txt", "old");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  const ino_t inode = Stat(dir_ / "a.txt").st_ino;
  WriteStreamAtomically(dir_ / "a.txt", produce);
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "piece 0\npiece 1\npiece 2\n");
  EXPECT_EQ(Stat(dir_ / "a.txt").st_ino, inode);
  for (const char* file : {"new.csv", "a.txt"}) {
    const std::string before = ReadWholeFile(dir_ / file);
    EXPECT_THROW(WriteStreamAtomically(dir_ / file,
                                       [](const ByteWriter& write) {
                                         write("half");
                                         throw std::runtime_error("bad input");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(ReadWholeFile(dir_ / file), before) << file;
  }
  EXPECT_EQ(Count(), 3u);
  EXPECT_THROW(WriteStreamAtomically(dir_ / "none" / "x.csv", produce), FileCreateError);
}

// Where the folder forbids the rename, an ordinary write still succeeds, and so does this one.
TEST_F(SafeWriteTest, WritesInPlaceWhereTheFolderForbidsTheReplace) {
  if (!Root()) GTEST_SKIP() << "a sticky folder with another owner's file needs root to set up";
  struct Case {
    const char* what;
    mode_t folder;
    uid_t folderOwner;
    uid_t fileOwner;
  };
  for (const Case& c : {Case{"folder not writable", 0555, kOrdinaryUser, kOrdinaryUser},
                        Case{"sticky folder", 01777, 0, kOtherUser}}) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / "f";
    fs::create_directory(folder);
    const fs::path file = folder / "user.ini";
    Put(file, "[softinfo]\r\nver=200\r\n");
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    const int status = AsOrdinaryUser([&] { return Writes(file, "[softinfo]\r\nver=206\r\n"); });
    if (status == kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Stat(file).st_uid, c.fileOwner);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
  }
}

TEST_F(SafeWriteTest, ReadOnlyFileOrMissingFileInAReadOnlyFolderIsRefused) {
  GiveFolderToOrdinaryUser();
  Put(dir_ / "ro.txt", "precious");
  ASSERT_EQ(::chmod((dir_ / "ro.txt").c_str(), 0444), 0);
  if (Root()) {
    ASSERT_EQ(::chown((dir_ / "ro.txt").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  }
  const int status = AsOrdinaryUser([&] {
    ::chmod(dir_.c_str(), 0555);
    int failures = 0;
    for (const char* name : {"ro.txt", "new.txt"}) {
      try {
        WriteFileAtomically(dir_ / name, "x");
        ++failures;
      } catch (const FileCreateError&) {
      }
    }
    return failures;
  });
  if (status == kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "ro.txt"), "precious");
  EXPECT_EQ(Count(), 1u);
}

// A small file system, mounted in a child of its own, stands in for a full disk.
int InFullFileSystem(const fs::path& dir, const std::function<int()>& body) {
  return RunInChild(
      [&] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
      },
      body);
}

TEST_F(SafeWriteTest, AFullDiskFailsBeforeTheOldBytesAreTouched) {
  const std::string big(1 << 20, 'n');
  const int status = InFullFileSystem(dir_, [&] {
    const std::string old = "old bytes";
    Put(dir_ / "a.txt", old);
    ::link((dir_ / "a.txt").c_str(), (dir_ / "b.txt").c_str());  // written in place
    Put(dir_ / "c.txt", old);                                    // replaced
    int wrong = 0;
    for (const char* name : {"a.txt", "c.txt"}) {
      try {
        WriteFileAtomically(dir_ / name, big);
        wrong += 1;
      } catch (const FileCreateError&) {
      }
      if (ReadWholeFile(dir_ / name) != old) wrong += 10;
    }
    if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 3) wrong += 100;
    return wrong;
  });
  if (status == kCannotSetUp) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_EQ(status, 0);
}

// The descriptors this process holds on files of `folder`, by the files' names.
std::vector<std::string> HeldIn(const fs::path& folder) {
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == folder) held.push_back(target.filename());
  }
  return held;
}

// A large file replaced is let go of (closed on a thread of its own) once the
// save is done, its space with it; a small one before the save returns.
TEST_F(SafeWriteTest, TheReplacedFileIsLetGo) {
  for (const std::size_t size : {std::size_t{3}, std::size_t{8} << 20}) {
    Put(dir_ / "out.txt", std::string(size, 'o'));
    WriteFileAtomically(dir_ / "out.txt", "new");
    EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "new");
    for (int wait = 0; wait < 500 && !HeldIn(dir_).empty(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(HeldIn(dir_), std::vector<std::string>()) << size;
  }
}

TEST_F(SafeWriteTest, TheTemporaryFileIsCloseOnExecAndRemovedOnEveryFailure) {
  Put(dir_ / "out.txt", "old");
  int checked = 0;
  WriteFileAtomically(dir_ / "out.txt", 3, [&](const ByteWriter& write) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const fs::path target = fs::read_symlink(entry.path(), error);
      // Named ".brisalo-*", or unnamed ("/folder/#inode (deleted)") where the file system allows.
      if (error || target.parent_path() != dir_ || target.filename() == "out.txt") continue;
      EXPECT_NE(::fcntl(std::stoi(entry.path().filename()), F_GETFD) & FD_CLOEXEC, 0);
      ++checked;
    }
    write("new");
  });
  EXPECT_EQ(checked, 1);

  EXPECT_THROW(WriteFileAtomically(dir_ / "out.txt", 3,
                                   [](const ByteWriter&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_THROW(
      WriteFileAtomically(dir_ / "out.txt", 9, [](const ByteWriter& write) { write("x"); }),
      FileCreateError);
  EXPECT_THROW(
      WriteFileAtomically(dir_ / "out.txt", 1, [](const ByteWriter& write) { write("xy"); }),
      FileCreateError);
  // A producer that swallows the failure still gets the write refused.
  EXPECT_THROW(WriteFileAtomically(dir_ / "out.txt", 1,
                                   [](const ByteWriter& write) {
                                     try {
                                       write("xy");
                                     } catch (...) {
                                     }
                                     write("z");
                                   }),
               FileCreateError);
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "new");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(SafeWriteTest, AFileLargerThanMemoryIsAFileOpenError) {
  const fs::path file = dir_ / "huge";
  const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  Put(file, "abc");
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(memory + 1)), 0);  // sparse
  try {
    ReadWholeFile(file);
    ADD_FAILURE() << "no error";
  } catch (const FileOpenError& error) {
    EXPECT_NE(std::string(error.what()).find("文件太大"), std::string::npos);
  }
  // A text list ends at its first NUL, so only the start is read.
  EXPECT_EQ(ReadTextFile(file), "abc");
}

// The ways an in-place write can fail midway: the old bytes are back each time
// and the backup is gone.
TEST_F(SafeWriteTest, AFailedInPlaceWritePutsTheOldBytesBack) {
  const std::string old = "old bytes, kept whole";
  const std::string big(1 << 20, 'n');
  const auto produce = [&](const ByteWriter& write) {
    for (std::size_t at = 0; at < big.size(); at += 4096)
      write(std::string_view(big).substr(at, 4096));
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;  // run in the child before the write
  };
  const Case cases[] = {
      // A full disk where the space cannot be reserved (as on ext3) stops the write midway.
      {"write limit",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{64 << 10, 64 << 10};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       }},
      {"I/O error",
       [] {
         files_detail::SetWriteFaultForTesting(
             [](std::uint64_t offset, std::size_t) { return offset >= (256 << 10) ? EIO : 0; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(dir_ / "a.txt", old);
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");  // written in place
    const int status = RunInChild(
        [] { return true; },
        [&] {
          c.arrange();
          try {
            WriteFileAtomically(dir_ / "a.txt", big.size(), produce);
            return 2;
          } catch (const FileCreateError& error) {
            return std::string(error.what()).find("文件可能已损坏") == std::string::npos ? 0 : 3;
          }
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), old);
    EXPECT_EQ(Backups(), 0u);
    fs::remove(dir_ / "a.txt");
    fs::remove(dir_ / "b.txt");
  }
  // A producer that stops (the user cancelled) also gets the old bytes back.
  Put(dir_ / "a.txt", old);
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  EXPECT_THROW(WriteFileAtomically(dir_ / "a.txt", 8,
                                   [](const ByteWriter& write) {
                                     write("new");
                                     throw std::runtime_error("cancelled");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), old);
  // A save that succeeds leaves no backup.
  WriteFileAtomically(dir_ / "a.txt", "new");
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "new");
  EXPECT_EQ(Backups(), 0u);
}

TEST_F(SafeWriteTest, WhereTheOldBytesCannotBePutBackTheMessageNamesTheBackup) {
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  int calls = 0;
  // The backup is written, then the first piece of the new text, then nothing more.
  files_detail::SetWriteFaultForTesting(
      [&](std::uint64_t, std::size_t) { return ++calls > 2 ? EIO : 0; });
  try {
    WriteFileAtomically(dir_ / "a.txt", 6, [](const ByteWriter& write) {
      write("new");
      write("NEW");
    });
    ADD_FAILURE() << "no error";
  } catch (const FileCreateError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("读写设备时出错。文件可能已损坏，原来的内容已备份到“" +
                           (dir_ / "state" / "brisalo").string() + "/a.txt."),
              std::string::npos)
        << message;
  }
  files_detail::SetWriteFaultForTesting({});
  ASSERT_EQ(Backups(), 1u);
  const fs::path backup = *fs::directory_iterator(dir_ / "state" / "brisalo");
  EXPECT_EQ(ReadWholeFile(backup), "old bytes");
}

// A save killed midway: the next start finds the backup, once; a save that
// still runs keeps its own.
TEST_F(SafeWriteTest, AKilledInPlaceSaveLeavesABackupThatIsReportedOnce) {
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  const int status =
      RunInChild([] { return true; },
                 [&] {
                   WriteFileAtomically(dir_ / "a.txt", 6, [](const ByteWriter& write) {
                     if (!ClaimLeftBackups().empty()) std::_Exit(3);  // its own save runs
                     write("new");
                     ::raise(SIGKILL);
                   });
                   return 2;
                 });
  EXPECT_EQ(status, -1) << "the child was not killed";
  const std::vector<fs::path> left = ClaimLeftBackups();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].parent_path(), dir_ / "state" / "brisalo");
  EXPECT_EQ(left[0].filename().string().rfind("a.txt.", 0), 0u) << left[0];
  EXPECT_EQ(ReadWholeFile(left[0]), "old bytes");
  EXPECT_TRUE(ClaimLeftBackups().empty());
}

// A save killed once every new byte was written lost nothing: its backup goes
// unreported. Where the file changed since, the backup is named after all.
TEST_F(SafeWriteTest, TheBackupOfASaveKilledAfterItsLastByteGoesUnreported) {
  for (const bool changedSince : {false, true}) {
    SCOPED_TRACE(changedSince ? "changed since" : "as written");
    Put(dir_ / "a.txt", "old bytes");
    fs::remove(dir_ / "b.txt");
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
    const int status =
        RunInChild([] { return true; },
                   [&] {
                     files_detail::SetStepHookForTesting([](files_detail::SaveStep step) {
                       if (step == files_detail::SaveStep::kAfterWrite) ::raise(SIGKILL);
                     });
                     WriteFileAtomically(dir_ / "a.txt", "new bytes!");
                     return 2;
                   });
    EXPECT_EQ(status, -1) << "the child was not killed";
    EXPECT_EQ(ReadWholeFile(dir_ / "a.txt"), "new bytes!");
    if (changedSince) Put(dir_ / "b.txt", "new bytes?");
    const std::vector<fs::path> left = ClaimLeftBackups();
    EXPECT_EQ(left.size(), changedSince ? 1u : 0u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "state" / "brisalo"))
      ++files;
    EXPECT_EQ(files, left.size()) << "a note or a backup stayed";
    for (const fs::path& backup : left) fs::remove(backup);
  }
}

TEST_F(SafeWriteTest, AKilledReplaceLeavesNoTemporaryFile) {
  Put(dir_ / "a.txt", "old bytes");
  const int status =
      RunInChild([] { return true; },
                 [&] {
                   WriteFileAtomically(dir_ / "a.txt", 6, [](const ByteWriter& write) {
                     write("new");
                     ::raise(SIGKILL);
                   });
                   return 2;
                 });
  EXPECT_EQ(status, -1) << "the child was not killed";
  EXPECT_EQ(ReadWholeFile(dir_ / "a.txt"), "old bytes");
  EXPECT_EQ(Count(), 1u);
}

// Two saves into the same file at once: the second is refused, and the first
// is written whole.
TEST_F(SafeWriteTest, TwoInPlaceSavesOfOneFileNeverInterleave) {
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string first(1 << 20, 'a');
  const std::string second(1 << 19, 'b');
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    bool told = false;
    WriteFileAtomically(dir_ / "a.txt", first.size(), [&](const ByteWriter& write) {
      for (std::size_t at = 0; at < first.size(); at += 65536) {
        write(std::string_view(first).substr(at, 65536));
        if (!told) told = ::write(ready[1], "x", 1) == 1;
        ::usleep(10000);
      }
    });
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  try {
    WriteFileAtomically(dir_ / "b.txt", second);
    ADD_FAILURE() << "the second save was not refused";
  } catch (const FileCreateError& error) {
    EXPECT_NE(std::string(error.what()).find("文件正被使用"), std::string::npos) << error.what();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "a.txt"), first);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A link that another user planted in /tmp must not carry the user's save to
// a file of theirs; their own link, or the folder owner's, is followed.
TEST_F(SafeWriteTest, APlantedLinkInAStickyFolderIsNotFollowed) {
  if (!Root()) GTEST_SKIP() << "planting another user's link needs root";
  GiveFolderToOrdinaryUser();
  const fs::path shared = dir_ / "tmp";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Put(dir_ / "mine.txt", "precious");
  ASSERT_EQ(::chown((dir_ / "mine.txt").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  fs::create_symlink(dir_ / "mine.txt", shared / "Kadrimo.txt");
  fs::create_symlink(dir_ / "mine.txt", shared / "own.txt");
  ASSERT_EQ(::lchown((shared / "Kadrimo.txt").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::lchown((shared / "own.txt").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  const int status = AsOrdinaryUser([&] {
    try {
      WriteFileAtomically(shared / "Kadrimo.txt", "planted");
      return 2;
    } catch (const FileCreateError& error) {
      if (std::string(error.what()).find("没有访问权限") == std::string::npos) return 3;
    }
    if (ReadWholeFile(dir_ / "mine.txt") != "precious") return 4;
    return Writes(shared / "own.txt", "own");
  });
  if (status == kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "mine.txt"), "own");
  EXPECT_TRUE(fs::is_symlink(shared / "Kadrimo.txt"));
}

// Another user flips the name between a file and a link of theirs: the save
// is decided on what it opened, so the link is never followed past the rule.
TEST_F(SafeWriteTest, ANameFlippedToAPlantedLinkAfterTheCheckIsNotFollowed) {
  if (!Root()) GTEST_SKIP() << "planting another user's link needs root";
  const fs::path shared = dir_ / "tmp";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // A root-only file with a second name, so that a write reaching it goes in place.
  Put(dir_ / "secret", "secret");
  ASSERT_EQ(::chmod((dir_ / "secret").c_str(), 0600), 0);
  fs::create_hard_link(dir_ / "secret", dir_ / "secret2");
  const fs::path name = shared / "out.txt";
  Put(name, "theirs");
  ASSERT_EQ(::chown(name.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  bool flipped = false;
  files_detail::SetStepHookForTesting([&](files_detail::SaveStep step) {
    if (step != files_detail::SaveStep::kBeforeOpen || flipped) return;
    flipped = true;
    fs::remove(name);
    fs::create_symlink(dir_ / "secret", name);
    ASSERT_EQ(::lchown(name.c_str(), kOtherUser, kOtherUser), 0);
  });
  try {
    WriteFileAtomically(name, "root's save");
    ADD_FAILURE() << "the planted link was followed or replaced";
  } catch (const FileCreateError& error) {
    EXPECT_NE(std::string(error.what()).find("没有访问权限"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(flipped);
  EXPECT_EQ(ReadWholeFile(dir_ / "secret"), "secret");
  EXPECT_TRUE(fs::is_symlink(name));
}

// In place, the old bytes are those of the file the save writes, even when
// another program has put a new file under its name meanwhile.
TEST_F(SafeWriteTest, TheBackupHoldsTheBytesOfTheFileBeingWritten) {
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  files_detail::SetStepHookForTesting([&](files_detail::SaveStep step) {
    if (step != files_detail::SaveStep::kBeforeBackup) return;
    Put(dir_ / "c.txt", "another program's file");
    fs::rename(dir_ / "c.txt", dir_ / "a.txt");
  });
  EXPECT_THROW(WriteFileAtomically(dir_ / "a.txt", 9,
                                   [](const ByteWriter& write) {
                                     write("new");
                                     throw std::runtime_error("stopped");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "old bytes");
  EXPECT_EQ(ReadWholeFile(dir_ / "a.txt"), "another program's file");
}

// Space reserved for a longer text goes back when the save fails, however early.
TEST_F(SafeWriteTest, AFailedInPlaceSaveGivesBackTheSpaceItReserved) {
  const std::string old(1 << 20, 'o');
  const std::uint64_t size = std::uint64_t{20} << 20;
  const auto produce = [&](const ByteWriter& write) {
    const std::string piece(1 << 20, 'n');
    for (std::uint64_t at = 0; at < size; at += piece.size()) write(piece);
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no backup folder",
       [&] {
         Put(dir_ / "not-a-folder", "");
         ::setenv("XDG_STATE_HOME", (dir_ / "not-a-folder").c_str(), 1);
       }},
      {"first write fails",
       [] {
         int calls = 0;  // the first write is the backup's; the old bytes go back
         files_detail::SetWriteFaultForTesting(
             [calls](std::uint64_t, std::size_t) mutable { return ++calls == 2 ? EIO : 0; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(dir_ / "a.txt", old);
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
    c.arrange();
    EXPECT_THROW(WriteFileAtomically(dir_ / "a.txt", size, produce), FileCreateError);
    files_detail::SetWriteFaultForTesting({});
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), old);
    EXPECT_LT(Stat(dir_ / "b.txt").st_blocks * 512, 2 << 20) << "reserved space kept";
    fs::remove(dir_ / "a.txt");
    fs::remove(dir_ / "b.txt");
  }
}

// A save killed while it copies the old bytes leaves an incomplete backup: it
// is never reported, and the next start removes it.
TEST_F(SafeWriteTest, ABackupCutShortByAKillIsRemovedUnreported) {
  const std::string old(3 << 20, 'o');
  Put(dir_ / "a.txt", old);
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  const int status =
      RunInChild([] { return true; },
                 [&] {
                   files_detail::SetWriteFaultForTesting([](std::uint64_t offset, std::size_t) {
                     if (offset >= (1 << 20)) ::raise(SIGKILL);
                     return 0;
                   });
                   WriteFileAtomically(dir_ / "a.txt", "new");
                   return 2;
                 });
  EXPECT_EQ(status, -1) << "the child was not killed";
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), old);
  EXPECT_TRUE(ClaimLeftBackups().empty());
  EXPECT_EQ(Backups(), 0u);
}

// The backup folder must be the user's alone: one that others own or may
// write is not used, the save says so naming it, and what lies there is not
// reported as the user's.
TEST_F(SafeWriteTest, ABackupFolderOthersCanWriteIsNotUsed) {
  const fs::path folder = dir_ / "state" / "brisalo";
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
  };
  for (const Case& c : {Case{"writable by all", 0777, ::geteuid()},
                        Case{"another user's", 0700, Root() ? kOtherUser : ::geteuid()}}) {
    if (c.owner == ::geteuid() && c.mode == 0700) continue;  // not root: nothing to test
    SCOPED_TRACE(c.what);
    fs::create_directory(folder);
    Put(folder / ".a.txt.abc123.bak", "planted");
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    Put(dir_ / "a.txt", "old bytes");
    fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
    try {
      WriteFileAtomically(dir_ / "a.txt", "new");
      ADD_FAILURE() << "the folder was used";
    } catch (const FileCreateError& error) {
      EXPECT_NE(std::string(error.what()).find("备份文件夹“" + folder.string() + "”"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "old bytes");
    EXPECT_TRUE(ClaimLeftBackups().empty());
    EXPECT_TRUE(fs::exists(folder / ".a.txt.abc123.bak"));
    fs::remove_all(folder);
    fs::remove(dir_ / "a.txt");
    fs::remove(dir_ / "b.txt");
  }
  // A folder that cannot be made is named too, not the file.
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  Put(dir_ / "not-a-folder", "");
  ::setenv("XDG_STATE_HOME", (dir_ / "not-a-folder").c_str(), 1);
  try {
    WriteFileAtomically(dir_ / "a.txt", "new");
    ADD_FAILURE() << "no error";
  } catch (const FileCreateError& error) {
    EXPECT_NE(
        std::string(error.what())
            .find("备份文件夹“" + (dir_ / "not-a-folder" / "brisalo").string() + "”不能使用："),
        std::string::npos)
        << error.what();
  }
  ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  EXPECT_EQ(ReadWholeFile(dir_ / "b.txt"), "old bytes");
  if (!Root()) return;
  // In the user's own folder, a file another user owns is not the user's backup.
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  Put(folder / ".a.txt.abc123.bak", "planted");
  ASSERT_EQ(::chown((folder / ".a.txt.abc123.bak").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(ClaimLeftBackups().empty());
}

// A backup the save already named is not reported again, under a name the
// user can tell; reported backups a month old are removed at start.
TEST_F(SafeWriteTest, KeptBackupsAreNamedOnceAndOldOnesGo) {
  Put(dir_ / "a.txt", "old bytes");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  int calls = 0;
  files_detail::SetWriteFaultForTesting(
      [&](std::uint64_t, std::size_t) { return ++calls > 2 ? EIO : 0; });
  std::string message;
  try {
    WriteFileAtomically(dir_ / "a.txt", 6, [](const ByteWriter& write) {
      write("new");
      write("NEW");
    });
  } catch (const FileCreateError& error) {
    message = error.what();
  }
  files_detail::SetWriteFaultForTesting({});
  const fs::path folder = dir_ / "state" / "brisalo";
  ASSERT_EQ(Backups(), 1u);
  const fs::path kept = *fs::directory_iterator(folder);
  EXPECT_NE(message.find("“" + kept.string() + "”"), std::string::npos) << message;
  // "<file>.<date>.bak", the date of the save.
  char date[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  EXPECT_EQ(kept.filename().string(), std::string("a.txt.") + date + ".bak");
  EXPECT_TRUE(ClaimLeftBackups().empty());
  EXPECT_TRUE(fs::exists(kept));

  // A backup reported 40 days ago goes; a hidden one of that age is still reported.
  const timespec old[2] = {{now - 40 * 86400, 0}, {now - 40 * 86400, 0}};
  Put(folder / "b.txt.2020-01-01.bak", "reported long ago");
  Put(folder / ".c.txt.abc123.bak", "never reported");
  for (const char* name : {"b.txt.2020-01-01.bak", ".c.txt.abc123.bak"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), old, 0), 0);
  const std::vector<fs::path> left = ClaimLeftBackups();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadWholeFile(left[0]), "never reported");
  EXPECT_EQ(left[0].filename().string().rfind("c.txt.", 0), 0u) << left[0];
  EXPECT_FALSE(fs::exists(folder / "b.txt.2020-01-01.bak"));
  EXPECT_TRUE(fs::exists(kept));
}

// An unnamed working file is named just before it is renamed into place: a
// kill between the two leaves a hidden file that the next start removes.
TEST_F(SafeWriteTest, AReplaceKilledBetweenNamingAndRenamingLeavesNothingKept) {
  Put(dir_ / "list.txt", "old");
  const int status =
      RunInChild([] { return true; },
                 [&] {
                   files_detail::SetStepHookForTesting([](files_detail::SaveStep step) {
                     if (step == files_detail::SaveStep::kBeforeRename) ::raise(SIGKILL);
                   });
                   WriteFileAtomically(dir_ / "list.txt", "new");
                   return 2;
                 });
  EXPECT_EQ(status, -1) << "the child was not killed";
  EXPECT_EQ(ReadWholeFile(dir_ / "list.txt"), "old");
  EXPECT_EQ(RemoveLeftTempFiles(), 1);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "state" / "brisalo"))
    ++files;
  EXPECT_EQ(files, 2u) << "list.txt and the state folder only";
}

// On a file system without unnamed files, a killed replace leaves its hidden
// working file, as large as the whole file; the next start removes it, but
// not that of a save still running.
TEST_F(SafeWriteTest, TheHiddenFileOfAKilledReplaceIsRemovedAtTheNextStart) {
  Put(dir_ / "list.txt", "old");
  files_detail::SetUnnamedTempFilesForTesting(false);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    WriteFileAtomically(dir_ / "list.txt", 1 << 20, [](const ByteWriter& write) {
      write(std::string(1000, '1'));
      ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto hidden = [this] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind(".brisalo-", 0) == 0) found.push_back(entry);
    return found;
  };
  ASSERT_EQ(hidden().size(), 1u);
  EXPECT_EQ(fs::file_size(hidden()[0]), 1000u);  // what was written: a replace reserves nothing

  WriteFileAtomically(dir_ / "other.txt", 10, [&](const ByteWriter& write) {
    EXPECT_EQ(hidden().size(), 2u);
    EXPECT_EQ(RemoveLeftTempFiles(), 1);  // the killed save's only
    EXPECT_EQ(hidden().size(), 1u);
    write("0123456789");
  });
  EXPECT_TRUE(hidden().empty());
  EXPECT_EQ(ReadWholeFile(dir_ / "list.txt"), "old");
  EXPECT_EQ(ReadWholeFile(dir_ / "other.txt"), "0123456789");
  // Their notes go with them.
  EXPECT_EQ(RemoveLeftTempFiles(), 0);
  for (const auto& entry : fs::directory_iterator(dir_ / "state" / "brisalo"))
    EXPECT_NE(entry.path().filename().string().rfind("temp-", 0), 0u) << entry.path();
}

TEST(ProgramDirectoryWithoutProc, TakesAnAbsoluteStartPathOrNothing) {
  const fs::path missing = "/nonexistent-proc/self/exe";
  EXPECT_EQ(ProgramDirectory(missing, "/opt/brisalo/bin/kadrimo"), fs::path("/opt/brisalo/bin"));
  EXPECT_EQ(ProgramDirectory(missing, "bin/kadrimo"), fs::path());
  EXPECT_EQ(ProgramDirectory(missing, nullptr), fs::path());
}

}  // namespace
}  // namespace brisalo
