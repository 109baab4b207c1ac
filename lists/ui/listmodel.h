// The model both tools' report lists share: its rows, imports, copies, pastes, Delete and Undo.
#pragma once

#include "lists/ui/listview.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

namespace brisalo {

class ListSession;
class Progress;
class TableReader;

// A report list's model over a tool's session of many rows: the views are told
// of the rows a command adds in one block when it ends, or of a new list. The
// tool's model adds its columns, cells and tips.
class ReportListModel : public QAbstractTableModel, public ListRowCommands {
  Q_OBJECT
 public:
  // The bytes of a cell's text, measured without copying it; the editor asks
  // it before it decodes a cell that may be too long to edit.
  static constexpr int kBytesRole = Qt::UserRole + 1;

  // Errors of the list's commands go to the default error box over `owner`.
  ReportListModel(ListSession& session, QWidget* owner, int columns);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // Files may be dropped anywhere on the list; they always go to the end.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Files dropped from a file manager are imported, one after the other.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Import: a text list is read whole, a UTF-8 or UTF-16 one converted to the
  // code page, then one row is appended per line; an import that ended at a NUL
  // says so. A table (a workbook, CSV) asks for its sheet, column and header
  // first, then appends one row per table row with its other cells kept, and
  // says afterwards when numbers stored as numeric cells may have lost digits.
  // Throws FileOpenError or TableError, or WorkStopped when `progress` stops
  // it, adding nothing. Gives the rows added.
  std::size_t ImportFile(const QString& file, Progress* progress = nullptr);
  // The rows' cells, tab-separated, one line per row, in list order; a null
  // text when it is too large to copy.
  QString CopyRows(const QModelIndexList& rows) const;
  // The same rows as an HTML table whose cells spreadsheets keep as text.
  QString CopyRowsHtml(const QModelIndexList& rows) const;
  // Copies them to the clipboard; a text too large for it is not copied, and
  // the user is told so.
  void CopyRowsToClipboard(const QModelIndexList& rows) const override;
  // Bytes of code page text the clipboard is given at most; tests lower it.
  static inline std::size_t largestCopy = std::size_t{1} << 30;
  // Whether copies hide the middle of the numbers, as the tool's exports do.
  void SetMaskedCopies(bool masked) { maskedCopies_ = masked; }
  // Pasted text becomes rows as an imported file would, a single line one row;
  // lines with tabs are a spreadsheet's range, read as a table's rows.
  // Gives the number of rows added.
  int PasteText(const QString& text) override;
  // Removes the rows of these indices; gives the number removed.
  int DeleteRows(const QModelIndexList& rows) override;
  // Takes back the session's last step; false when there is nothing to take back.
  bool Undo() override;

  // Each runs a command on the list and tells the views once, also when the
  // command throws: rows added at the end, the list replaced, or every cell
  // changed.
  void Append(const std::function<void()>& command);
  void Reset(const std::function<void()>& command);
  void Refill(const std::function<void()>& command);

 protected:
  // The list's rows as the views may count them.
  int Rows() const;
  // Rows the views have been told about.
  int Shown() const { return shown_; }
  // The rows of these indices the views know, ascending, each once.
  std::vector<std::size_t> PickedRows(const QModelIndexList& rows) const;
  // A cell's text as the list shows it: its start only, for a cell far longer
  // than a column holds (eliding a megabyte line on every repaint would freeze
  // the window).
  static QString ShownText(std::string_view cell);
  QWidget* Owner() const { return owner_; }

 private:
  std::size_t ImportTable(const QString& file, TableReader& reader, Progress* progress);

  ListSession& session_;
  QWidget* owner_;
  int columns_;
  bool maskedCopies_ = false;
  int shown_ = 0;
};

}  // namespace brisalo
