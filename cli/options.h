// What the command line asks for: `brisalo id|phone [options] [FILE]`.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo::cli {

enum class Command { kNone, kId, kPhone };
enum class OutputFormat { kCsv, kTsv, kNdjson, kXlsx };

struct Options {
  Command command = Command::kNone;
  bool help = false;
  // A file name, or "-" for standard input.
  std::string input = "-";
  // The number column by its header text or its 1-based position; empty: proposed.
  std::string column;
  // The sheet by its name or 1-based position; empty: the first.
  std::string sheet;
  // Whether the first row is a header; none: guessed.
  std::optional<bool> header;
  // The header row, from 1, the rows above it left out; 0: none; none: guessed.
  std::optional<std::size_t> headerRow;
  OutputFormat format = OutputFormat::kCsv;
  // Empty: standard output.
  std::string output;
  // CSV or TSV in code page 936 rather than UTF-8.
  bool gbk = false;
  bool history = false;
  bool mask = false;
  // Only the rows whose validity is not "true".
  bool invalid = false;
};

// A command line that cannot be carried out: the message says why, in UTF-8.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name; throws UsageError. `--output`
// sets the format from its file's extension unless `--format` names one.
Options ParseArguments(const std::vector<std::string>& arguments);

// The one-line usage shown after a usage error, in UTF-8.
std::string_view UsageLine();
// `brisalo --help` (kNone) or `brisalo id|phone --help`, in Chinese or English.
std::string HelpText(Command command, bool chinese);

}  // namespace brisalo::cli
