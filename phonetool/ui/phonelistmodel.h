// Fenlowa's list model: the list's columns and tips for the list view.
#pragma once

#include "lists/ui/listmodel.h"

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

namespace brisalo {

class PhoneListSession;
class Progress;
class TableReader;

// Fenlowa's list as the list view sees it: 号码, 归属地, 原运营商 and 说明 over
// the session's rows, converted to Unicode only for display. Nothing is
// editable; rows come from files and pastes.
class PhoneListModel : public ReportListModel {
  Q_OBJECT
 public:
  // Errors go to the default error box over `owner`.
  PhoneListModel(PhoneListSession& session, QWidget* owner);

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Reads a file whole, a text list (UTF-8 and UTF-16 converted to the code
  // page) or a table, and adds a row a number. Throws FileOpenError, or
  // WorkStopped when `progress` stops it, adding nothing. Gives the rows added.
  std::size_t ImportFile(const QString& file, Progress* progress = nullptr);

  // A table: its sheet, column and header asked for in the column dialog.
  std::size_t ImportTable(const QString& file, TableReader& reader, Progress* progress);

  void CopyRowsToClipboard(const QModelIndexList& rows) const override;
  int PasteText(const QString& text) override;
  int DeleteRows(const QModelIndexList& rows) override;
  bool Undo() override;

 protected:
  std::size_t ListSize() const override;

 private:
  PhoneListSession& session_;
  QWidget* owner_;
};

}  // namespace brisalo
