// The model both tools' report lists share.
#pragma once

#include "lists/ui/listview.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <functional>
#include <vector>

namespace brisalo {

// A report list's model over a tool's list of many rows: the views are told
// of the rows a command adds in one block when it ends, or of a new list.
class ReportListModel : public QAbstractTableModel, public ListRowCommands {
  Q_OBJECT
 public:
  // The bytes of a cell's text, measured without copying it; the editor asks
  // it before it decodes a cell that may be too long to edit.
  static constexpr int kBytesRole = Qt::UserRole + 1;

  explicit ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;

  // Each runs a command on the list and tells the views once, also when the
  // command throws: rows added at the end, or the list replaced.
  void Append(const std::function<void()>& command);
  void Reset(const std::function<void()>& command);

 protected:
  // The rows of the list behind the model.
  virtual std::size_t ListSize() const = 0;
  // The list's rows as the views may count them.
  int Rows() const;
  // Rows the views have been told about.
  int Shown() const { return shown_; }
  // Takes the list's rows as known, for a model made over a list that has some.
  void KnowAllRows() { shown_ = Rows(); }
  // The rows of these indices the views know, ascending, each once.
  std::vector<std::size_t> PickedRows(const QModelIndexList& rows) const;

 private:
  int shown_ = 0;
};

}  // namespace brisalo
