// Writes the phone prefix table (code page 936, one row per line, LF after each)
// from the area-code list, the mobile block lists and the hand-kept rows:
//   make_phonetable <cn-area-codes.csv> <cn-mobile-places.csv> <cn-mobile-carriers.csv>
//                   <quoted-rows.txt> <phonetable.txt>
// Every area code gets one row per block of local numbers, keyed by the area
// code and the first local digits up to six characters, the other digits
// written as "*"; mobile blocks get the rows of mobilerows.h; the hand-kept
// rows are added as they stand. The rows are then sorted by the table's
// collation.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/qt/codec.h"
#include "tools/mobilerows.h"
#include "tools/phonecollation.h"

namespace brisalo {
namespace {

constexpr int kBlockKeyLength = 6;

QStringList ReadUtf8Lines(const char* file) {
  const std::string bytes = ReadWholeFile(file);
  QStringList lines = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

// The local digits that follow an area code to make a block key.
QStringList BlockPrefixes(const QString& areaCode) {
  const int digits = kBlockKeyLength - static_cast<int>(areaCode.size());
  QStringList prefixes;
  // Local numbers begin with 2 to 8; under 0807 only 8 is in use.
  const char first = areaCode == QLatin1String("0807") ? '8' : '2';
  for (char lead = first; lead <= '8'; ++lead) {
    QStringList grown{QString(QLatin1Char(lead))};
    for (int k = 1; k < digits; ++k) {
      QStringList next;
      for (const QString& prefix : grown)
        for (char d = '0'; d <= '9'; ++d) next.push_back(prefix + QLatin1Char(d));
      grown = next;
    }
    prefixes += grown;
  }
  // Toll-free, not fixed lines.
  if (areaCode == QLatin1String("010") || areaCode == QLatin1String("021"))
    prefixes.removeAll(QStringLiteral("800"));
  return prefixes;
}

QStringList BlockRows(const QStringList& csv) {
  QStringList rows;
  for (qsizetype i = 1; i < csv.size(); ++i) {  // the first line names the columns
    const QStringList fields = csv[i].split(QLatin1Char(','));
    if (fields.size() != 3) throw std::runtime_error("bad area-code line: " + csv[i].toStdString());
    const QString& areaCode = fields[0];
    const QString& place = fields[1];
    // Where both 7 and 8 local digits occur, the key takes the longer form.
    const int localDigits = fields[2].contains(QLatin1Char('8')) ? 8 : 7;
    for (const QString& prefix : BlockPrefixes(areaCode)) {
      const QString stars(localDigits - prefix.size(), QLatin1Char('*'));
      rows.push_back(areaCode + prefix + stars + QLatin1Char(',') + place);
    }
  }
  return rows;
}

std::vector<std::string> SortedCp936(const QStringList& rows) {
  struct Entry {
    std::string bytes;
    QCollatorSortKey key;
  };
  const QCollator collator = PhoneTableCollator();
  std::vector<Entry> entries;
  for (const QString& row : rows) {
    if (!FitsCp936(row)) throw std::runtime_error("not in code page 936: " + row.toStdString());
    entries.push_back({ToCp936(row), collator.sortKey(PhoneCollationText(row))});
  }
  // Rows the collation holds equal keep their byte order, so identical rows
  // end up side by side.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.bytes < b.bytes; });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
  std::vector<std::string> sorted;
  for (Entry& entry : entries) sorted.push_back(std::move(entry.bytes));
  return sorted;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: %s <cn-area-codes.csv> <cn-mobile-places.csv> <cn-mobile-carriers.csv>"
                 " <quoted-rows.txt> <phonetable.txt>\n",
                 argv[0]);
    return 2;
  }
  try {
    using namespace brisalo;
    const QStringList blocks = BlockRows(ReadUtf8Lines(argv[1]));
    const QStringList mobile = MobileRows(ReadUtf8Lines(argv[2]), ReadUtf8Lines(argv[3]));
    const QStringList quoted = ReadUtf8Lines(argv[4]);
    const std::vector<std::string> rows = SortedCp936(blocks + mobile + quoted);
    std::string text;
    for (const std::string& row : rows) text += row + '\n';
    WriteFileAtomically(argv[5], text);
    std::printf("%zu rows (%lld fixed-line blocks, %lld mobile, %lld kept by hand)\n", rows.size(),
                static_cast<long long>(blocks.size()), static_cast<long long>(mobile.size()),
                static_cast<long long>(quoted.size()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
