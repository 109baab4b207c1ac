// What the workbook export's tests share: a window with a fake desktop, a
// temporary folder, and the workbook and copied table read back.
#pragma once

#include "idtool/ui/kadrimowindow.h"

#include "support/cp936.h"
#include "support/fakedesktop.h"
#include "support/guitest.h"
#include "support/readback.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace brisalo {

// Drives a KadrimoWindow through its own actions and checks what it exports against what its list
// model shows. Input and output files lie in dir_, and file dialogs are answered from the queue in
// desktop_, so a test first calls ImportAndRun, then WithFile or Copy. The result comes back as
// JSON, which ExpectSheet compares cell by cell with the model or with a test's own version of its
// text.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<KadrimoWindow>();
  }

  QAction* Command(const char* name) {
    auto* action = window_->findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  QTableView* List() { return window_->findChild<QTableView*>(QStringLiteral("ListView1")); }
  QString Shown(int row, int column) {
    return List()->model()->index(row, column).data().toString();
  }
  QString Caption(int column) {
    return List()->model()->headerData(column, Qt::Horizontal).toString();
  }
  QString Path(const char* name) { return dir_.filePath(QLatin1String(name)); }
  void WithFile(const char* command, const QString& file) {
    // Queued before the trigger, since the command runs inside trigger() and its dialog takes the
    // answer there.
    desktop_.files.push_back(file);
    Command(command)->trigger();
  }
  void ImportAndRun(const std::string& bytes) {
    testing::PutFile(Path("in.txt").toStdString(), testing::Cp936(bytes.c_str()));
    WithFile("N13", Path("in.txt"));
    Command("ToolButton1")->trigger();
  }
  // Copies the rows with Ctrl+C, as the user does.
  const QMimeData* Copy(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = List()->selectionModel();
    selection->clearSelection();
    // Rows are added one at a time, so they may have gaps and come in any order; the Rows flag
    // widens column 0 to the whole row.
    for (const int row : rows)
      selection->select(List()->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard owns this object, so it must be read before the next copy replaces it.
    return QApplication::clipboard()->mimeData();
  }
  QJsonArray CopiedTable(const QMimeData* copied) {
    EXPECT_TRUE(copied->hasHtml());
    testing::PutFile(Path("copy.html").toStdString(), copied->html().toStdString());
    return testing::ReadBack(QStringLiteral("html"), Path("copy.html"));
  }

  // Every cell of the sheet holds the text `shown` gives for its row and column, as a
  // string in the text format; an empty cell is blank. Rows start at list row `firstRow`.
  void ExpectSheet(const QJsonObject& sheet, int firstRow, int rows,
                   const std::function<QString(int, int)>& shown) {
    EXPECT_EQ(sheet["freeze"].toString(), "A2");
    const QJsonArray cells = sheet["rows"].toArray();
    // The header takes index 0, so with firstRow 5 the list's row 5 is at cells[1]. A wrong count
    // ends the check before any row is indexed.
    ASSERT_EQ(cells.size(), rows + 1);
    for (int column = 0; column < 6; ++column) {
      const QJsonArray header = cells[0].toArray()[column].toArray();
      EXPECT_EQ(header[0].toString(), Caption(column));
      EXPECT_EQ(header[1].toString(), "s");
    }
    for (int row = 0; row < rows; ++row) {
      const QJsonArray line = cells[row + 1].toArray();
      ASSERT_EQ(line.size(), 6) << row;
      for (int column = 0; column < 6; ++column) {
        const QJsonArray cell = line[column].toArray();
        const QString text = shown(firstRow + row, column);
        SCOPED_TRACE(
            QStringLiteral("row %1, column %2: %3").arg(row).arg(column).arg(text).toStdString());
        // A cell reads back as value, type and number format. The text format is required of blank
        // cells too; it keeps an 18-digit number from being rounded to 15 digits.
        EXPECT_EQ(cell[2].toString(), "@");
        if (text.isEmpty()) {
          EXPECT_TRUE(cell[0].isNull());
        } else {
          EXPECT_EQ(cell[1].toString(), "s");
          EXPECT_EQ(cell[0].toString(), text);
        }
      }
    }
  }

  // Declared before window_, so it is destroyed after it.
  testing::FakeDesktop desktop_;
  QTemporaryDir dir_;
  std::unique_ptr<KadrimoWindow> window_;
};

}  // namespace brisalo
