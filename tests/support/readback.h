// Workbooks and HTML tables read back by Python's libraries, for tests.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace brisalo::testing {

// What read_back.py finds in a workbook ("xlsx") or an HTML table ("html"), as
// JSON: the reading is done by the libraries spreadsheets' users have, not by ours.
inline QJsonArray ReadBack(const QString& kind, const QString& file) {
  QProcess python;
  python.start(QStringLiteral(BRISALO_PYTHON), {QStringLiteral(BRISALO_READ_BACK), kind, file});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

}  // namespace brisalo::testing
