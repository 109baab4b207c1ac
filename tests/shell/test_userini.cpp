/*
 * Checks that writing one value into an INI file changes only what that value needs, and that a
 * write which cannot be done throws IniError with the full path and leaves the old bytes in place.
 * Nearly every test lays down real files in a fresh temporary folder, writes the value 206, and
 * compares the whole file byte for byte. The table covers the text rules; the tests after it cover
 * failures, the choice and making of the configuration folder, and the file beside the program.
 * That last test works outside the temporary folders and changes the process's working directory,
 * so it must put both back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "shell/userini.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the six X's in the string itself, so it needs a writable buffer, and the
    // folder's real name can be read only afterwards.
    std::string pattern = (fs::temp_directory_path() / "brisalo-ini-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // A test may have left the folder without write permission, and then its files could not be
    // deleted. Errors go into the unused code because a destructor must not throw.
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool RunningAsRoot() { return ::geteuid() == 0; }

void WriteBytes(const fs::path& file, const std::string& bytes) {
  WriteFileAtomically(file, bytes);
}

// One write of "206" with the whole file before and after it. GoogleTest takes `name` as the
// test's suffix, so it must be unique and hold only letters and digits.
struct ProfileCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file yet
  const char* section;
  const char* key;
  std::string after;
};

class ProfileRules : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileRules, WritesOneValueAndKeepsEverythingElse) {
  const ProfileCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir.path() / "user.ini";
  // No file and a file of zero bytes are separate cases, though both must end as the new section
  // alone.
  if (c.before) WriteBytes(file, *c.before);
  WriteProfileString(file, c.section, c.key, "206");
  EXPECT_EQ(ReadWholeFile(file), c.after);
}

// GBK bytes of "您好=中" in a line of its own, to show other lines travel unchanged.
const std::string kGbkLine = "\xC4\xFA\xBA\xC3=\xD6\xD0\r\n";

// Section and key names match whatever their case and the blanks around them. A replaced line
// keeps the file's spelling of the key but loses its blanks and ends in CR LF: "  Ver = 200 "
// becomes "Ver=206". Other lines keep their own ends, even a bare LF. A missing key goes after the
// section's last line that is not blank, and a missing section goes to the end of the file; a last
// line without an end first gets CR LF. Of two equal keys only the first changes.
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

// Returns the message of the IniError. The function pointer lets the folder-making writer go
// through the same check as the plain one. If nothing is thrown the test is marked failed and an
// empty string comes back; an exception of another type passes through.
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
  // The plain writer must not make the missing folder, not even on its way to failing.
  const fs::path underMissing = dir.path() / "missing" / "user.ini";
  EXPECT_EQ(ExpectIniError(underMissing), "Unable to write to " + underMissing.string());
  EXPECT_FALSE(fs::exists(underMissing.parent_path()));

  // A folder bearing the settings file's name must be neither replaced nor emptied.
  const fs::path folder = dir.path() / "user.ini";
  fs::create_directory(folder);
  WriteBytes(folder / "inside", "kept");
  EXPECT_EQ(ExpectIniError(folder), "Unable to write to " + folder.string());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadWholeFile(folder / "inside"), "kept");
}

TEST(ProfileErrors, RelativePathIsReportedInFull) {
  TempDir dir;
  // The relative form climbs out of the working directory with ".." steps, so the message matches
  // only if the path is made absolute and those steps are resolved.
  const fs::path relative = fs::relative(dir.path() / "missing" / "user.ini");
  EXPECT_EQ(ExpectIniError(relative),
            "Unable to write to " + (dir.path() / "missing" / "user.ini").string());
}

// Root may write anything, so these need an ordinary user.
TEST(ProfileErrors, ReadOnlyOrUnreadableFileAndReadOnlyFolderKeepTheOldFile) {
  if (RunningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
  const std::string old = "[softinfo]\r\nver=200\r\n[other]\r\nb=2\r\n";
  struct Setup {
    const char* what;
    fs::perms file;
    fs::perms folder;
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  // Renaming a new file over an old one needs write permission on the folder only, so a read-only
  // file would not stop it by itself; a refusal is required all the same. An unreadable file must
  // be refused because its other lines could not be carried over.
  for (const Setup& s :
       {Setup{"read-only file", fs::perms::owner_read, fs::perms::owner_all},
        Setup{"unreadable file", fs::perms::owner_write, fs::perms::owner_all},
        Setup{"read-only folder", rw, fs::perms::owner_read | fs::perms::owner_exec}}) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    const fs::path file = dir.path() / "user.ini";
    WriteBytes(file, old);
    fs::permissions(file, s.file);
    fs::permissions(dir.path(), s.folder);
    EXPECT_EQ(ExpectIniError(file), "Unable to write to " + file.string());
    // Access is given back first, as the unreadable file could not be compared otherwise.
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::permissions(file, rw);
    EXPECT_EQ(ReadWholeFile(file), old);
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file) << "a temporary file was left";
  }
}

// A null pointer stands for an unset variable. The XDG folder counts only if it is absolute;
// unset, empty or relative, it gives way to .config under the home folder. If the home folder is
// not absolute either, there is no path at all.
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
  // Both levels were missing, so both must come out as 0700. The mask leaves out bits such as
  // set-group-ID, which a new folder can inherit from its parent.
  for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path()}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
  // The other tool's start rewrites the stamp in the same file.
  WriteBytes(file, "[softinfo]\r\nver=200\r\n[x]\r\na=1\r\n");
  WriteProfileStringMakingFolders(file, "softinfo", "ver", "206");
  EXPECT_EQ(ReadWholeFile(file), "[softinfo]\r\nver=206\r\n[x]\r\na=1\r\n");
}

// Making the folders fails at "cfg", yet the error must name the settings file, as for any other
// failed write.
TEST(ConfigUserIni, AFileInTheWayOfTheFolderThrowsForTheSettingsFile) {
  TempDir dir;
  WriteBytes(dir.path() / "cfg", "not a folder");
  const fs::path file = dir.path() / "cfg" / "brisalo" / "user.ini";
  EXPECT_EQ(ExpectIniError(file, WriteProfileStringMakingFolders),
            "Unable to write to " + file.string());
  EXPECT_EQ(ReadWholeFile(dir.path() / "cfg"), "not a folder");
}

// The test executable stands in for the program file.
TEST(UserIni, WritesBesideTheProgramFileNotIntoTheWorkingDirectory) {
  const fs::path beside = ProgramDirectory() / "user.ini";
  // A user.ini may already lie beside the test executable; its bytes are kept here and written
  // back at the end.
  std::optional<std::string> saved;
  if (IsRegularFile(beside)) saved = ReadWholeFile(beside);
  // Starting without a file makes the exact comparison below possible. Removing one that is not
  // there is no error.
  fs::remove(beside);
  const fs::path startDir = fs::current_path();
  {
    TempDir work;
    fs::current_path(work.path());
    WriteUserIni("softinfo", "ver", "206");
    EXPECT_FALSE(fs::exists(work.path() / "user.ini"));
    // Must come before the block ends: `work` deletes its folder there, and the process would be
    // left in a directory that no longer exists.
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
