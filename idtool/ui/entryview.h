#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

namespace brisalo {

// The report-style entry list: one line per row, no grid and no row numbers,
// the columns sharing the inner width equally whenever the list is resized.
// A table view, as it keeps no per-row records of its own beyond the row
// header's sizes: ten million rows stay cheap to add, refresh and scroll.
class EntryListView : public QTableView {
  Q_OBJECT
 public:
  explicit EntryListView(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Keys move from row to row and keep the entry cell current, as in a report
  // list: Home and End go to the first and last row, and F2 then edits there.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void ShareColumns();
};

// Edits the entry cell in a line edit that shows a character code page 936
// cannot hold as "?" the moment it is typed, so what is seen is what is stored.
class EntryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
};

}  // namespace brisalo
