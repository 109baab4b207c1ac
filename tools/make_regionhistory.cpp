// Writes Kadrimo's region history and country name tables in code page 936
// from their UTF-8 sources, at every build that changes them:
//   make_regionhistory <cn-region-history.csv> <cn-country-names.csv>
//                      <regionhistory.txt> <countrynames.txt>
// regionhistory.txt: "CODE,START,END,FULL NAME,SUCCESSORS" per line, ascending
// by code then start year; END is empty while the code is in use. The full
// name joins province, prefecture at the time (none where it is 直辖) and the
// name. countrynames.txt: "NNN,NAME" per line. LF after every line. A line
// that breaks the form, or a name the code page cannot hold, stops the build.

#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "platform/qt/codec.h"
#include "text/textlist.h"

namespace brisalo {
namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::string Cp936(const std::string& utf8, const std::string& where) {
  const QString unicode = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  const std::string bytes = ToCp936(unicode);
  if (unicode.toUtf8().toStdString() != utf8 || FromCp936(bytes) != unicode)
    throw std::runtime_error(where + "not convertible to code page 936 without loss");
  return bytes;
}

// The source's lines after its header, which must be `header`.
std::vector<std::string> Body(const char* file, const std::string& header) {
  std::vector<std::string> lines = SplitTextLines(ReadWholeFile(file));
  if (lines.empty() || lines.front() != header)
    throw std::runtime_error(std::string(file) + ": expected the header " + header);
  lines.erase(lines.begin());
  return lines;
}

struct Record {
  std::string code;
  int start = 0, end = 0;  // end 0: in use
  std::string line;
};

std::string RegionHistory(const char* file) {
  static const std::regex code("[1-9][0-9]{5}");
  static const std::regex year("(19|20)[0-9]{2}");
  static const std::regex successors("[0-9]{6}(\\[[0-9]{4}\\])?(;[0-9]{6}(\\[[0-9]{4}\\])?)*");
  std::vector<Record> records;
  int number = 1;
  for (const std::string& line :
       Body(file, "代码,一级行政区,二级行政区,名称,级别,状态,启用时间,变更/弃用时间,新代码")) {
    const std::string where = std::string(file) + ":" + std::to_string(++number) + ": ";
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 9) throw std::runtime_error(where + "expected 9 fields");
    const auto& [c, province, prefecture, name, level] = std::tie(f[0], f[1], f[2], f[3], f[4]);
    const bool ok = std::regex_match(c, code) && std::regex_match(f[6], year) &&
                    (f[7].empty() || std::regex_match(f[7], year)) &&
                    (f[8].empty() || std::regex_match(f[8], successors)) && !province.empty() &&
                    !name.empty() && (level == "省级" || level == "地级" || level == "县级");
    if (!ok) throw std::runtime_error(where + "not a history line: " + line);
    std::string full = name;
    if (level == "地级") full = province + name;
    if (level == "县级")
      full = province + (prefecture == "直辖" || prefecture.empty() ? "" : prefecture) + name;
    Record record{c, std::stoi(f[6]), f[7].empty() ? 0 : std::stoi(f[7]), {}};
    if (record.end != 0 && record.end <= record.start)
      throw std::runtime_error(where + "ends before it starts");
    record.line = c + "," + f[6] + "," + f[7] + "," + Cp936(full, where) + "," + f[8] + "\n";
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::tie(a.code, a.start) < std::tie(b.code, b.start);
  });
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    // The lookup picks one name a year: the names of a code must not overlap.
    if (i > 0 && records[i - 1].code == r.code &&
        (records[i - 1].end == 0 || records[i - 1].end > r.start))
      throw std::runtime_error(std::string(file) + ": names of " + r.code + " overlap");
    out += r.line;
  }
  return out;
}

std::string CountryNames(const char* file) {
  static const std::regex numeric("[0-9]{3}");
  std::string out;
  std::string last;
  int number = 1;
  for (const std::string& line : Body(file, "numeric,alpha2,alpha3,name")) {
    const std::string where = std::string(file) + ":" + std::to_string(++number) + ": ";
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 4 || !std::regex_match(f[0], numeric) || f[3].empty() || f[0] <= last)
      throw std::runtime_error(where + "not a country line in ascending order: " + line);
    last = f[0];
    out += f[0] + "," + Cp936(f[3], where) + "\n";
  }
  return out;
}

// An unchanged table keeps its time, so nothing that embeds it is rebuilt.
void WriteIfChanged(const char* file, const std::string& bytes) {
  std::string old;
  try {
    old = ReadWholeFile(file);
  } catch (const FileOpenError&) {
  }
  if (old != bytes) WriteFileAtomically(file, bytes);
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: make_regionhistory <cn-region-history.csv> <cn-country-names.csv> "
                 "<regionhistory.txt> <countrynames.txt>\n");
    return 2;
  }
  try {
    brisalo::WriteIfChanged(argv[3], brisalo::RegionHistory(argv[1]));
    brisalo::WriteIfChanged(argv[4], brisalo::CountryNames(argv[2]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_regionhistory: %s\n", error.what());
    return 1;
  }
  return 0;
}
