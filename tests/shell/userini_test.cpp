/*
 * Checks how one value is written into an INI file and what happens when that cannot be done. A
 * table of cases fixes the resulting bytes; the other tests look at the error, which must be an
 * IniError naming the full path, and at the old file, which must survive it. TempDir gives a test
 * its own folder. Tests about permissions run the write in a child process under an ordinary user,
 * because root is not bound by them. The last group covers where the file lies: in the
 * configuration folder or beside the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
#include "shell/userini.h"
#include "support/child.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// Owns a new folder with a unique name and deletes it with its contents when the test leaves the
// scope, also after a failed ASSERT.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brisalo-ini-XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so pattern holds the real name only after
    // this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // A test may have left the folder without write permission, and then its entries could not be
    // deleted. The error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The body reports by its return value, which comes back as the status; kCannotSetUp means that
// the change of user failed and the body's answer is missing.
int AsOrdinaryUser(const std::function<int()>& body) {
  return testing::RunInChild(testing::BecomeOrdinaryUser, body);
}

// Needed only under root, which alone may give files away; otherwise the test already runs as
// their owner. With an empty path for file, just the folder changes hands.
void GiveToOrdinaryUser(const fs::path& folder, const fs::path& file) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(folder.c_str(), testing::kOrdinaryUser, testing::kOrdinaryUser), 0);
  if (fs::exists(file)) {
    ASSERT_EQ(::chown(file.c_str(), testing::kOrdinaryUser, testing::kOrdinaryUser), 0);
  }
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  WriteFileAtomically(file, bytes);
}

struct ProfileCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file yet
  const char* section;
  const char* key;
  std::string after;
};

// The cases share these rules: section and key match regardless of letter case and of blanks
// around them, only the first match changes, and other lines keep their bytes and line ends. A
// written line ends in CRLF even among bare LFs, so VER=200\n becomes VER=206\r\n.
class ProfileRules : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileRules, WritesOneValueAndKeepsEverythingElse) {
  const ProfileCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir.path() / "user.ini";
  // No value means no file at all, while an empty string makes an empty file; both must end up the
  // same.
  if (c.before) WriteBytes(file, *c.before);
  WriteProfileString(file, c.section, c.key, "206");
  EXPECT_EQ(ReadWholeFile(file), c.after);
}

// GBK bytes of "您好=中" in a line of its own, to show other lines travel unchanged.
const std::string kGbkLine = "\xC4\xFA\xBA\xC3=\xD6\xD0\r\n";

// A replaced line keeps the file's spelling of the key but loses its blanks. A missing key goes
// after the section's last line with text: after lang=zh, before the two blank lines. A missing
// section goes to the end of the file. If the last line has no line end, it gets one first, so a=1
// becomes a=1\r\nver=206\r\n and the two do not run together.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRules,
    ::testing::Values(
        ProfileCase{"NewFile", std::nullopt, "softinfo", "ver", "[softinfo]\r\nver=206\r\n"},
        ProfileCase{"EmptyFile", "", "softinfo", "ver", "[softinfo]\r\nver=206\r\n"},
        ProfileCase{"OldVersionReplaced", "[softinfo]\r\nver=200\r\n", "softinfo", "ver",
                    "[softinfo]\r\nver=206\r\n"},
        ProfileCase{"ReplacedInPlaceOthersByteForByte",
                    "; note\n[Other]\r\nver=1\n\n[SoftInfo]\r\n" + kGbkLine +
                        "VER=200\nname = x\r\nno equals here\n",
                    "softinfo", "ver",
                    "; note\n[Other]\r\nver=1\n\n[SoftInfo]\r\n" + kGbkLine +
                        "VER=206\r\nname = x\r\nno equals here\n"},
        ProfileCase{"BlanksAroundNames", "  [ SOFTINFO ] \r\n  Ver = 200 \r\nz=1\r\n", "softinfo",
                    "ver", "  [ SOFTINFO ] \r\nVer=206\r\nz=1\r\n"},
        ProfileCase{"MissingKeyAfterSectionsLastLine",
                    "[softinfo]\r\nlang=zh\r\n\r\n\r\n[other]\r\nb=2\r\n", "softinfo", "ver",
                    "[softinfo]\r\nlang=zh\r\nver=206\r\n\r\n\r\n[other]\r\nb=2\r\n"},
        ProfileCase{"MissingKeyInLastSectionWithoutFinalNewline", "[softinfo]\na=1", "softinfo",
                    "ver", "[softinfo]\na=1\r\nver=206\r\n"},
        ProfileCase{"MissingSectionAtEnd", "[other]\nver=2\n", "softinfo", "ver",
                    "[other]\nver=2\n[softinfo]\r\nver=206\r\n"},
        ProfileCase{"MissingSectionWithoutFinalNewline", "[other]\r\nb=2", "softinfo", "ver",
                    "[other]\r\nb=2\r\n[softinfo]\r\nver=206\r\n"},
        ProfileCase{"KeyWithoutValueReplacedInPlace", "[softinfo]\r\nver\r\nz=1\r\n", "softinfo",
                    "ver", "[softinfo]\r\nver=206\r\nz=1\r\n"},
        ProfileCase{"FirstOfTwoMatchingKeys", "[softinfo]\r\nver=1\r\nver=2\r\n", "softinfo", "ver",
                    "[softinfo]\r\nver=206\r\nver=2\r\n"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// Returns the error's text, or an empty string after noting a failure when nothing was thrown.
// Other exception types pass through and fail the test. The write parameter lets the same check
// serve WriteProfileStringMakingFolders.
std::string ExpectIniError(const fs::path& file,
                           decltype(&WriteProfileString) write = WriteProfileString) {
  try {
    write(file, "softinfo", "ver", "206");
  } catch (const IniError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no IniError for " << file;
  return {};
}

TEST(ProfileErrors, UnwritablePlacesThrowTheFullPath) {
  TempDir dir;
  const fs::path underMissing = dir.path() / "missing" / "user.ini";
  EXPECT_EQ(ExpectIniError(underMissing), "Unable to write to " + underMissing.string());
  // The plain write must not create the missing folder; that is left to
  // WriteProfileStringMakingFolders.
  EXPECT_FALSE(fs::exists(underMissing.parent_path()));

  const fs::path folder = dir.path() / "user.ini";
  fs::create_directory(folder);
  // With something inside, a write that removed or replaced the folder would be noticed.
  WriteBytes(folder / "inside", "kept");
  EXPECT_EQ(ExpectIniError(folder), "Unable to write to " + folder.string());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadWholeFile(folder / "inside"), "kept");
}

TEST(ProfileErrors, RelativePathIsReportedInFull) {
  TempDir dir;
  // The path starts from the current directory, but the message must give the absolute one, which
  // means the same wherever it is read.
  const fs::path relative = fs::relative(dir.path() / "missing" / "user.ini");
  EXPECT_EQ(ExpectIniError(relative),
            "Unable to write to " + (dir.path() / "missing" / "user.ini").string());
}

// Permissions bind only an ordinary user: when the suite runs as root, these
// run in a child that has become one.
TEST(ProfileErrors, ReadOnlyOrUnreadableFileAndReadOnlyFolderKeepTheOldFile) {
  const std::string old = "[softinfo]\r\nver=200\r\n[other]\r\nb=2\r\n";
  // The modes are those the child sets before it writes. A file of mode 0200 could be written but
  // not read, so its other lines could not be kept and the write must refuse.
  struct Setup {
    const char* what;
    mode_t file;
    mode_t folder;
    bool exists;
  };
  for (const Setup& s :
       {Setup{"read-only file", 0400, 0700, true}, Setup{"unreadable file", 0200, 0700, true},
        Setup{"new file in a read-only folder", 0600, 0500, false}}) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    const fs::path file = dir.path() / "user.ini";
    if (s.exists) WriteBytes(file, old);
    // Done before the child starts: once it is an ordinary user, it can change modes only on what
    // it owns, and the owner bits apply to it only as the owner.
    GiveToOrdinaryUser(dir.path(), file);
    const int status = AsOrdinaryUser([&] {
      ::chmod(file.c_str(), s.file);
      ::chmod(dir.path().c_str(), s.folder);
      // The status tells the outcomes apart: 0 for the right error, 2 for an IniError with another
      // text, 1 for no error.
      try {
        WriteProfileString(file, "softinfo", "ver", "206");
      } catch (const IniError& error) {
        return error.what() == "Unable to write to " + file.string() ? 0 : 2;
      }
      return 1;
    });
    if (status == testing::kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
    EXPECT_EQ(status, 0);
    ::chmod(dir.path().c_str(), 0700);
    ::chmod(file.c_str(), 0600);
    // Read after the modes were opened again, as an ordinary user could not read the file at 0200.
    if (s.exists) {
      EXPECT_EQ(ReadWholeFile(file), old);
    }
    // One entry is the old file itself. Where there was none, the folder must still be empty.
    const std::size_t names =
        std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(names, s.exists ? 1u : 0u) << "a temporary file was left";
  }
}

// The XDG folder counts only when it is an absolute path. Unset, empty or relative, it gives way
// to .config under the home folder, and when home is unset or relative as well, there is no path
// at all.
TEST(ConfigUserIni, FollowsTheXdgRule) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> want;
  };
  const fs::path inHome = "/home/u/.config/brisalo/user.ini";
  for (const Case& c : {Case{"/x/cfg/", "/home/u", fs::path("/x/cfg/brisalo/user.ini")},
                        Case{nullptr, "/home/u", inHome}, Case{"", "/home/u", inHome},
                        Case{"relative/cfg", "/home/u", inHome}, Case{nullptr, nullptr, {}},
                        Case{"", "relative", {}}}) {
    EXPECT_EQ(ConfigUserIniPath(c.xdg, c.home), c.want)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(ConfigUserIni, MakesMissingFoldersPrivateAndSharesTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "cfg" / "brisalo" / "user.ini";
  WriteProfileStringMakingFolders(file, "softinfo", "ver", "206");
  EXPECT_EQ(ReadWholeFile(file), "[softinfo]\r\nver=206\r\n");
  // Both folders were missing, so both cfg and brisalo must be open to their owner alone.
  for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path()}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
  // The other tool's start rewrites the stamp in the same file.
  WriteBytes(file, "[softinfo]\r\nver=200\r\n[x]\r\na=1\r\n");
  // The folders exist by now, which must not count as an error, and the section [x] has to stay.
  WriteProfileStringMakingFolders(file, "softinfo", "ver", "206");
  EXPECT_EQ(ReadWholeFile(file), "[softinfo]\r\nver=206\r\n[x]\r\na=1\r\n");
}

TEST(ConfigUserIni, AFileInTheWayOfTheFolderThrowsForTheSettingsFile) {
  TempDir dir;
  WriteBytes(dir.path() / "cfg", "not a folder");
  const fs::path file = dir.path() / "cfg" / "brisalo" / "user.ini";
  // It is the folder cfg/brisalo that cannot be made, yet the message names the settings file the
  // caller asked for.
  EXPECT_EQ(ExpectIniError(file, WriteProfileStringMakingFolders),
            "Unable to write to " + file.string());
  EXPECT_EQ(ReadWholeFile(dir.path() / "cfg"), "not a folder");
}

// An ordinary write would succeed there, so the stamp does too, into the file itself.
TEST(ProfileErrors, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
  TempDir dir;
  const fs::path file = dir.path() / "user.ini";
  WriteBytes(file, "[other]\r\nb=2\r\n");
  GiveToOrdinaryUser(dir.path(), file);
  TempDir state;  // the in-place write's backup goes to the user's own state folder
  GiveToOrdinaryUser(state.path(), {});
  const int status = AsOrdinaryUser([&] {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    ::chmod(dir.path().c_str(), 0500);
    // At mode 0500 no new file can be made in the folder, so a temporary one cannot be put in the
    // old one's place. The file itself is still writable by its owner, which leaves writing into
    // it directly.
    WriteProfileString(file, "softinfo", "ver", "206");
    return 0;
  });
  if (status == testing::kCannotSetUp) GTEST_SKIP() << "cannot become the unprivileged user";
  EXPECT_EQ(status, 0);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(ReadWholeFile(file), "[other]\r\nb=2\r\n[softinfo]\r\nver=206\r\n");
}

TEST(ProfileErrors, AFileLargerThanMemoryIsUnableToWrite) {
  TempDir dir;
  const fs::path file = dir.path() / "user.ini";
  WriteBytes(file, "[softinfo]\r\n");
  // Pages times page size gives the machine's physical memory, so the file, one byte longer,
  // exceeds it on whatever machine runs the test. Being sparse, it takes up almost no disk space.
  const auto memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                      static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(memory + 1)), 0);  // sparse
  EXPECT_EQ(ExpectIniError(file), "Unable to write to " + file.string());
}

// A settings file of megabytes is no stamp's to read and rewrite: it stays as it is.
TEST(ProfileErrors, AFileOfSomeMegabytesIsLeftAsItIs) {
  TempDir dir;
  const fs::path file = dir.path() / "user.ini";
  WriteBytes(file, "[softinfo]\r\nver=200\r\n");
  // 16 << 20 is 16,777,216 bytes, all but the first few of them a hole.
  ASSERT_EQ(::truncate(file.c_str(), 16 << 20), 0);  // sparse
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_EQ(ExpectIniError(file), "Unable to write to " + file.string());
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The same inode shows that no new file was put in its place. The same number of blocks shows
  // that the hole was not filled, as writing its zeros out would take up disk space.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
}

// The test executable stands in for the program file.
TEST(UserIni, WritesBesideTheProgramFileNotIntoTheWorkingDirectory) {
  const fs::path beside = ProgramDirectory() / "user.ini";
  // Keeps a stamp already lying beside the test program, to be put back at the end; without a
  // value there was none, and the new file is deleted instead.
  std::optional<std::string> saved;
  if (IsRegularFile(beside)) saved = ReadWholeFile(beside);
  fs::remove(beside);
  const fs::path startDir = fs::current_path();
  {
    TempDir work;
    fs::current_path(work.path());
    WriteUserIni("softinfo", "ver", "206");
    EXPECT_FALSE(fs::exists(work.path() / "user.ini"));
    // Back to the start before work goes out of scope, or the process would stand in a deleted
    // folder.
    fs::current_path(startDir);
  }
  EXPECT_EQ(ReadWholeFile(beside), "[softinfo]\r\nver=206\r\n");
  if (saved) {
    WriteBytes(beside, *saved);
  } else {
    fs::remove(beside);
  }
}

}  // namespace
}  // namespace brisalo
