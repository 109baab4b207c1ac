// The dialog that confirms a table's sheet, column and header row.
#pragma once

#include "formats/tables/tablereader.h"
#include "lists/tablecolumns.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QTableWidget;
class QWidget;

namespace brisalo {

// A small dialog that shows a table's first rows and proposes the sheet (the
// first), the column of the numbers and the header row, which the user
// confirms or changes. Choosing another sheet proposes anew for it.
class TableColumnsDialog : public QDialog {
  Q_OBJECT
 public:
  TableColumnsDialog(const QString& file, TableReader& reader, CellFits fits,
                     QWidget* parent = nullptr);
  TableColumns Choice() const;

 private:
  void ShowSheet(int sheet);
  void ShowColumns();

  TableReader& reader_;
  CellFits fits_;
  std::vector<TableRow> rows_;  // the first rows of the sheet shown
  QComboBox* sheets_;
  QComboBox* columns_;
  QCheckBox* header_;
  QTableWidget* preview_;
};

// Asks through CurrentDesktop(), so tests answer without a modal wait; nothing
// when the user cancels (Esc or 取消).
std::optional<TableColumns> AskTableColumns(QWidget* owner, const QString& file,
                                            TableReader& reader, const CellFits& fits);

}  // namespace brisalo
