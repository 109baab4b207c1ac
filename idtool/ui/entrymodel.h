// Kadrimo's list model: the entry list's columns, edits and tips for the list view.
#pragma once

#include "lists/ui/listmodel.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

namespace brisalo {

class IdTool;
class Progress;
class TableReader;

// The entry list as the list view sees it: six columns over the tool's rows,
// converted to Unicode only for display. Only the entry column is editable.
class EntryListModel : public ReportListModel {
  Q_OBJECT
 public:
  // Errors of an in-place edit go to the default error box over `owner`.
  EntryListModel(IdTool& tool, QWidget* owner);

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Files dropped from a file manager are imported, one after the other.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Import: reads the whole file, a UTF-8 or UTF-16 one converted to the code
  // page, then appends one row per line. A table (a workbook, CSV) asks for
  // its sheet, column and header first, then appends one row per table row
  // with its other cells kept, and says afterwards when numbers stored as
  // numeric cells may have lost digits. Throws FileOpenError or TableError,
  // or WorkStopped when `progress` stops it, adding nothing.
  void ImportFile(const QString& file, Progress* progress = nullptr);
  // The six cells of these rows, tab-separated, one line per row, in list order.
  QString CopyRows(const QModelIndexList& rows) const;
  // Copies them to the clipboard; a text too large for it is not copied, and
  // the user is told so.
  void CopyRowsToClipboard(const QModelIndexList& rows) const override;
  // Bytes of code page text the clipboard is given at most; tests lower it.
  static inline std::size_t largestCopy = std::size_t{1} << 30;
  // The same rows as an HTML table whose cells spreadsheets keep as text.
  QString CopyRowsHtml(const QModelIndexList& rows) const;
  // Whether copies hide the middle of the numbers, as the workbook export does.
  void SetMaskedCopies(bool masked) { maskedCopies_ = masked; }
  // Pasted text becomes rows as an imported file would, a single line one row;
  // lines with tabs are a spreadsheet's range, read as a table's rows.
  // Gives the number of rows added.
  int PasteText(const QString& text) override;
  // Removes the rows of these indices; gives the number removed.
  int DeleteRows(const QModelIndexList& rows) override;
  // Takes back the tool's last Clear, Delete, import, paste or drop; false
  // when there is nothing to take back.
  bool Undo() override;

  // Runs a command on the tool and tells the views once, also when the
  // command throws, that the cells changed.
  void Refill(const std::function<void()>& command);

 protected:
  std::size_t ListSize() const override;

 private:
  void ImportTable(const QString& file, TableReader& reader, Progress* progress);

  IdTool& tool_;
  QWidget* owner_;
  bool maskedCopies_ = false;
};

}  // namespace brisalo
