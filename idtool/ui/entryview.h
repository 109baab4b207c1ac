#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

namespace brisalo {

// The report-style entry list: one line per row, no tree decoration, the
// columns sharing the inner width equally whenever the list is resized.
class EntryListView : public QTreeView {
  Q_OBJECT
 public:
  explicit EntryListView(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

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
