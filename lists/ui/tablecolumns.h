// The dialog that chooses a table's sheet, number column and header row.
#pragma once

#include "formats/tables/tablereader.h"
#include "lists/tablecolumns.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QTableWidget;
class QWidget;

namespace brisalo {

// A small dialog that shows a table's first rows and proposes the sheet, the
// column of the numbers and the header row (ProposeTable), which the user
// confirms or changes. Hidden sheets are listed with "（隐藏）" after their
// name. Choosing another sheet proposes anew for it.
class TableColumnsDialog : public QDialog {
  Q_OBJECT
 public:
  TableColumnsDialog(const QString& file, TableReader& reader, ColumnGuess guess,
                     QWidget* parent = nullptr);
  TableColumns Choice() const;

 private:
  void ShowSheet(int sheet);
  void ShowRows(const TableColumns& proposed);
  void ShowColumns();
  void MarkRows();

  TableReader& reader_;
  ColumnGuess guess_;
  std::vector<TableRow> rows_;  // the first rows of the sheet shown
  QComboBox* sheets_;
  QComboBox* columns_;
  QComboBox* headerRows_;
  QTableWidget* preview_;
};

// Asks through CurrentDesktop(), so tests answer without a modal wait; nothing
// when the user cancels (Esc or 取消).
std::optional<TableColumns> AskTableColumns(QWidget* owner, const QString& file,
                                            TableReader& reader, const ColumnGuess& guess);

}  // namespace brisalo
