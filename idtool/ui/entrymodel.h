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

  // Files dropped from a file manager are imported, one after the other.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Import: reads the whole file, a UTF-8 or UTF-16 one converted to the code
  // page, then appends one row per line. Throws FileOpenError, adding nothing.
  void ImportFile(const QString& file);
  // The six cells of these rows, tab-separated, one line per row, in list order.
  QString CopyRows(const QModelIndexList& rows) const;
  // Text of several lines becomes rows as an imported file would; a single
  // line is left alone. Gives the number of rows added.
  int PasteText(const QString& text);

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
