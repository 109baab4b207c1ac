// The mobile blocks' rows of the phone prefix table, made from the places and carriers files.
#pragma once

#include <QStringList>

namespace brisalo {

// Rows for the mobile number blocks 1300000 to 1999999 from the places file
// (longest prefix of 4 to 7 digits) and the carriers file (longest prefix of 2
// to 4 digits), both read as lines with a header line first.
//
// A block's answer is "place carrier", "归属地未收录 carrier" without a place, the
// place alone without a carrier, and nothing when neither file knows it. Each
// block gets a row "1234567****,answer"; where all ten blocks under six digits
// answer alike, one row "123456*****,answer" stands for them. A number then
// finds its own block's row: at seven characters, or at six where no row of seven
// shares its prefix. A six-digit prefix mixing known and unknown blocks cannot be
// expressed (the unknown ones would find their neighbours at six) and is refused.
QStringList MobileRows(const QStringList& placesCsv, const QStringList& carriersCsv);

}  // namespace brisalo
