#pragma once

#include <QAbstractTableModel>

#include <functional>

class QWidget;

namespace brisalo {

class IdTool;

// The entry list as the list view sees it: six columns over the tool's rows,
// converted to Unicode only for display. Only the entry column is editable.
class EntryListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Errors of an in-place edit go to the default error box over `owner`.
  EntryListModel(IdTool& tool, QWidget* owner);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Each runs a command on the tool and tells the views once, also when the
  // command throws: rows added at the end, cells changed, or the list replaced.
  void Append(const std::function<void()>& command);
  void Refill(const std::function<void()>& command);
  void Reset(const std::function<void()>& command);

 private:
  int Rows() const;

  IdTool& tool_;
  QWidget* owner_;
  int shown_;  // rows the views have been told about
};

}  // namespace brisalo
