/*
 * Expands two prefix tables into one list of rows in ascending number order, folding ten
 * neighbouring blocks into one row where it can. Both tables are loaded and checked before the
 * walk over the six-digit heads starts. Each head's ten blocks are looked up in both tables, and
 * the joined answers decide between one row, ten rows or none. Bad input throws, so a caller gets
 * the whole list or nothing.
 */
#include "tools/mobilerows.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

namespace brisalo {
namespace {

using PrefixMap = QHash<QString, QString>;

PrefixMap ReadPrefixes(const QStringList& csv, qsizetype shortest, qsizetype longest) {
  PrefixMap map;
  for (qsizetype i = 1; i < csv.size(); ++i) {  // the first line names the columns
    const QStringList fields = csv[i].split(QLatin1Char(','));
    const QString& prefix = fields.value(0);
    bool digits = !prefix.isEmpty();
    for (const QChar c : prefix) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // The field count is tested first because fields[1] exists only when there are two. A repeated
    // prefix is refused, since insert would silently replace the earlier text.
    if (fields.size() != 2 || !digits || prefix.size() < shortest || prefix.size() > longest ||
        !prefix.startsWith(QLatin1Char('1')) || fields[1].isEmpty() || map.contains(prefix))
      throw std::runtime_error("bad mobile prefix line: " + csv[i].toStdString());
    map.insert(prefix, fields[1]);
  }
  return map;
}

std::optional<QString> Longest(const PrefixMap& map, const QString& block, qsizetype shortest,
                               qsizetype longest) {
  // With 1381 and 138123 both in the map, block 1381234 misses at seven digits and stops at
  // 138123.
  for (qsizetype n = longest; n >= shortest; --n)
    if (const auto found = map.constFind(block.left(n)); found != map.cend()) return *found;
  return std::nullopt;
}

std::optional<QString> Answer(const PrefixMap& places, const PrefixMap& carriers,
                              const QString& block) {
  const std::optional<QString> place = Longest(places, block, 4, 7);
  const std::optional<QString> carrier = Longest(carriers, block, 2, 4);
  if (place && carrier) return *place + QLatin1Char(' ') + *carrier;
  if (carrier) return QStringLiteral("归属地未收录 ") + *carrier;
  return place;
}

}  // namespace

// Prefixes such as 12 are refused because the walk starts at 130000 and would never reach them.
QStringList MobileRows(const QStringList& placesCsv, const QStringList& carriersCsv) {
  const PrefixMap places = ReadPrefixes(placesCsv, 4, 7);
  const PrefixMap carriers = ReadPrefixes(carriersCsv, 2, 4);
  for (const PrefixMap* map : {&places, &carriers})
    for (auto it = map->cbegin(); it != map->cend(); ++it)
      if (it.key().at(1) < QLatin1Char('3'))
        throw std::runtime_error("prefix below 13: " + it.key().toStdString());

  QStringList rows;
  for (int six = 130000; six <= 199999; ++six) {
    const QString head = QString::number(six);
    std::array<std::optional<QString>, 10> answers;
    bool known = false;
    bool unknown = false;
    bool alike = true;
    for (int d = 0; d < 10; ++d) {
      answers[d] = Answer(places, carriers, head + QChar(u'0' + d));
      known = known || answers[d].has_value();
      unknown = unknown || !answers[d].has_value();
      // Two empty answers compare equal, so alike alone does not prove there is an answer to
      // write.
      alike = alike && answers[d] == answers[0];
    }
    if (!known) continue;
    if (unknown) throw std::runtime_error("known and unknown blocks under " + head.toStdString());
    if (alike) {
      rows.push_back(head + QStringLiteral("*****,") + *answers[0]);
      continue;
    }
    // Past the two checks above, all ten answers hold a value, so each can be dereferenced.
    for (int d = 0; d < 10; ++d)
      rows.push_back(head + QChar(u'0' + d) + QStringLiteral("****,") + *answers[d]);
  }
  return rows;
}

}  // namespace brisalo
