// What the Kadrimo benchmarks share: the mix of entries, the import files made
// of it, the process's resident memory, and fresh processes to measure it in.
#pragma once

#include "idtool/listsession.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "rules/idcore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisalo::bench {

inline std::string Digits(unsigned value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10) text[static_cast<std::size_t>(i)] += value % 10;
  return text;
}

// 60 % 18-character numbers (most of them valid), 25 % 15-digit numbers and
// 15 % wrongly shaped entries, over the region codes of the table; with
// `history`, also over every code in use since 1981, the residence permits and
// foreigners' cards.
class EntryMaker {
 public:
  explicit EntryMaker(bool history = false) : rng_(2006) {
    for (const std::string& row : RegionTable())
      if (row.size() > 6) codes_.push_back(row.substr(0, 6));
    codes_.push_back("990101");
    if (!history) return;
    for (const HistoryRecord& record : RegionHistoryTable()) codes_.emplace_back(record.code);
    for (const char* code : {"810000", "820000", "830000", "911398", "931156", "940999"})
      codes_.push_back(code);
  }

  std::string Next() {
    const std::string& code = codes_[Pick(static_cast<unsigned>(codes_.size()))];
    const std::string date = Digits(1 + Pick(12), 2) + Digits(1 + Pick(28), 2);
    const std::string sequence = Digits(Pick(1000), 3);
    const unsigned kind = Pick(100);
    if (kind < 60) {
      std::string number = code + Digits(1930 + Pick(80), 4) + date + sequence;
      number += kind < 50 ? detail::CheckCharOf(number.data()) : static_cast<char>('0' + Pick(10));
      return number;
    }
    if (kind < 85) return code + Digits(Pick(100), 2) + date + sequence;
    static const std::string wrong[] = {"", "1101051949123100", "11010519491231002",
                                        "11010519491231002x1", "a10105194912310021"};
    return kind < 90 ? std::string(EntryListSession::kPlaceholder) : wrong[Pick(5)];
  }

 private:
  unsigned Pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  std::mt19937 rng_;
  std::vector<std::string> codes_;
};

// Writes an import file of `lines` entries of the mix, CR LF after each.
inline void MakeImportFile(const std::filesystem::path& file, std::size_t lines,
                           bool history = false) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
  EntryMaker maker(history);
  std::string piece;
  for (std::size_t i = 0; i < lines; ++i) {
    piece += maker.Next();
    piece += "\r\n";
    if (piece.size() > (1 << 20) || i + 1 == lines) {
      std::fwrite(piece.data(), 1, piece.size(), out);
      piece.clear();
    }
  }
  std::fclose(out);
}

// A field of /proc/self/status in kB, such as "VmRSS" or "VmHWM" (the peak).
inline long StatusKiB(const char* field) {
  long value = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, field, length) == 0 && line[length] == ':')
        value = std::atol(line + length + 1);
    std::fclose(status);
  }
  return value;
}

// Sets the peak resident size back to the present one, so that a peak read
// later counts from here.
inline void ResetPeakMemory() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// Runs this program again in a fresh process with these arguments (a flag its
// main answers before anything else), so that what the run measures starts
// from a clean heap; waits for it and gives what it printed.
inline std::string RunFreshProcess(const std::vector<std::string>& arguments) {
  std::fflush(stdout);
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return {};
  }
  if (child == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return output;
}

}  // namespace brisalo::bench
