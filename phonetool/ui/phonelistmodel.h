#pragma once

#include "shell/ui/listview.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

namespace brisalo {

class PhoneListSession;
class Progress;

// Fenlowa's list as the list view sees it: 号码, 归属地, 原运营商 and 说明 over
// the session's rows, converted to Unicode only for display. Nothing is
// editable; rows come from files and pastes.
class PhoneListModel : public QAbstractTableModel, public ListRowCommands {
  Q_OBJECT
 public:
  // Errors go to the default error box over `owner`.
  PhoneListModel(PhoneListSession& session, QWidget* owner);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Reads a file whole, a text list (UTF-8 and UTF-16 converted to the code
  // page) or a table, and adds a row a number. Throws FileOpenError, or
  // WorkStopped when `progress` stops it, adding nothing. Gives the rows added.
  std::size_t ImportFile(const QString& file, Progress* progress = nullptr);

  // A table: its sheet, column and header asked for in the column dialog.
  std::size_t ImportTable(const QString& file, Progress* progress = nullptr);

  void CopyRowsToClipboard(const QModelIndexList& rows) const override;
  int PasteText(const QString& text) override;
  int DeleteRows(const QModelIndexList& rows) override;
  bool Undo() override;

  // Runs a command on the session and tells the views once, also when the
  // command throws: rows added at the end, or the list replaced.
  void Append(const std::function<void()>& command);
  void Reset(const std::function<void()>& command);

 private:
  int Rows() const;
  std::vector<std::size_t> PickedRows(const QModelIndexList& rows) const;

  PhoneListSession& session_;
  QWidget* owner_;
  int shown_ = 0;  // rows the views have been told about
};

}  // namespace brisalo
