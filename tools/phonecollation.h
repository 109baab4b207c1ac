// The order of the phone prefix table: the Chinese (PRC) collation, letters
// without regard to case, with hyphens left out of the comparison. Shared by the
// table's generator and the test that checks the committed table.
#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

namespace brisalo {

inline QCollator PhoneTableCollator() {
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// The text a row is compared by.
inline QString PhoneCollationText(QString row) { return row.remove(QLatin1Char('-')); }

}  // namespace brisalo
