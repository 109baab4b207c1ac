// Imports of UTF-8 and UTF-16 files through the window's converter: memory
// bounded by the file, progress and a stop as for code page files, and files
// too large for the machine refused before they are read.
#include "idtool/listsession.h"

#include "platform/files.h"
#include "platform/largealloc.h"
#include "platform/progress.h"
#include "platform/qt/codec.h"
#include "support/child.h"
#include "support/guitest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brisalo {
namespace {

namespace fs = std::filesystem;

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override { SetAvailableMemoryForTesting(0); }
  fs::path Path(const std::string& name) const {
    return fs::path(dir_.path().toStdString()) / name;
  }
  // `line` repeated to about `size` bytes after `start`.
  fs::path Repeated(const std::string& name, const std::string& start, const std::string& line,
                    std::size_t size) const {
    std::string bytes = start;
    bytes.reserve(size + line.size());
    while (bytes.size() < size) bytes += line;
    testing::PutFile(Path(name), bytes);
    return Path(name);
  }
  std::size_t Import(EntryListSession& tool, const fs::path& file, Progress* progress = nullptr) {
    return tool.ImportFile(file, progress);
  }

  QTemporaryDir dir_;
};

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A UTF-16 text ends at its first NUL character, which is two NUL bytes at an
// even place: a sparse tail of gigabytes is never read, nor held.
TEST_F(ImportTest, AUtf16FileEndsAtItsFirstNulCharacterAndIsReadOnce) {
  // U+4E00 holds a NUL byte; with the last byte of "1" before it, two at an odd place.
  const std::string text = "\xFF\xFE" + Utf16Le("1") + std::string("\x00\x4E", 2) +
                           std::string(2, '\0') + Utf16Le("2\r\n");
  testing::PutFile(Path("short.txt"), text);
  EntryListSession tool;
  EXPECT_EQ(Import(tool, Path("short.txt")), 1u);
  EXPECT_TRUE(tool.ImportStoppedAtNul());
  EXPECT_EQ(FromCp936(tool.Entries().Cell(0, EntryList::kEntry)), QStringLiteral("1\u4E00"));

  if (testing::kAddressSanitizer) GTEST_SKIP() << "no address-space limit with the sanitizer";
  const fs::path sparse = Path("sparse.txt");
  testing::PutFile(sparse, "\xFF\xFE" + Utf16Le("110101199001011234\r\n"));
  constexpr std::uint64_t kSize = std::uint64_t{256} << 20;
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(kSize)), 0);
  // Room for the file and its rows once, not for a second reading or its decoding.
  const int status = testing::RunInChild(
      [] { return testing::LimitAddressSpace(kSize * 5 / 2); },
      [&] {
        EntryListSession big;
        if (Import(big, sparse) != 1) return 2;
        if (!big.ImportStoppedAtNul()) return 3;
        return big.Entries().Cell(0, EntryList::kEntry) == "110101199001011234" ? 0 : 4;
      });
  if (status == testing::kCannotSetUp) GTEST_SKIP() << "cannot limit the memory here";
  EXPECT_EQ(status, 0);
}

// Converted in place, piece by piece: a UTF-8 file takes no more memory than
// its bytes and its rows.
TEST_F(ImportTest, AUtf8FileTakesLessThanTwiceItsSize) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "no address-space limit with the sanitizer";
  constexpr std::size_t kSize = std::size_t{64} << 20;
  const fs::path file = Repeated("utf8.txt", "\xEF\xBB\xBF",
                                 "110101199001011234,\xE5\xBC\xA0\xE4\xB8\x89\r\n", kSize);
  const int status =
      testing::RunInChild([] { return testing::LimitAddressSpace(2 * kSize + (16 << 20)); },
                          [&] {
                            EntryListSession tool;
                            const std::size_t rows = Import(tool, file);
                            return rows > 2'000'000 && tool.Entries().Cell(0, EntryList::kEntry) ==
                                                           "110101199001011234,\xD5\xC5\xC8\xFD"
                                       ? 0
                                       : 2;
                          });
  if (status == testing::kCannotSetUp) GTEST_SKIP() << "cannot limit the memory here";
  EXPECT_EQ(status, 0);
}

class StopAfterRead : public Progress {
 public:
  StopAfterRead() : Progress(1) {}
  bool Tick(std::uint64_t, double fraction) override {
    if (fraction <= 0.5) return true;
    ++afterRead;
    return false;
  }
  int afterRead = 0;
};

// Converting ticks the bar as reading does, and Esc there adds nothing.
TEST_F(ImportTest, AConvertedImportShowsProgressAndStops) {
  for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE"}) {
    SCOPED_TRACE(mark[0] == '\xEF' ? "UTF-8" : "UTF-16");
    const std::string start(mark);
    const std::string line = start.size() == 3 ? std::string("110101199001011234\r\n")
                                               : Utf16Le("110101199001011234\r\n");
    const fs::path file = Repeated("in.txt", start, line, std::size_t{24} << 20);
    EntryListSession tool;
    tool.ImportLines({"1"});
    tool.Run({});
    StopAfterRead progress;
    EXPECT_THROW(Import(tool, file, &progress), WorkStopped);
    EXPECT_EQ(progress.afterRead, 1);
    EXPECT_EQ(tool.Entries().Size(), 1u);
    EXPECT_FALSE(tool.HasUnrunRows());
  }
}

// The memory an import needs is checked before it starts, against what the
// machine has free: the file is refused, not the program killed.
TEST_F(ImportTest, AFileTooLargeForTheFreeMemoryIsRefusedBeforeItIsRead) {
  const fs::path file = Repeated("in.txt", "", "110101199001011234\r\n", std::size_t{16} << 20);
  for (const char* what : {"code page", "UTF-8"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "UTF-8") {
      std::string bytes = "\xEF\xBB\xBF" + ReadWholeFile(file);
      testing::PutFile(file, bytes);
    }
    SetAvailableMemoryForTesting(std::uint64_t{8} << 20);
    EntryListSession tool;
    try {
      Import(tool, file);
      ADD_FAILURE() << "imported";
    } catch (const FileOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "无法打开文件“" + file.string() + "”。文件太大。");
    }
    EXPECT_EQ(tool.Entries().Size(), 0u);
    SetAvailableMemoryForTesting(0);
    EXPECT_GT(Import(tool, file), 0u);
  }
}

}  // namespace
}  // namespace brisalo
