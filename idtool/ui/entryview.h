#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

namespace brisalo {

class EntryListModel;

// The report-style entry list: one line per row, no tree decoration, the
// columns sharing the inner width equally whenever the list is resized (the
// user may drag them wider or narrower until then). Several rows can be
// selected; Ctrl+C copies them, Ctrl+V pastes lines as new rows, and text
// files dropped on the list are imported.
class EntryListView : public QTreeView {
  Q_OBJECT
 public:
  explicit EntryListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  // True when the cell's text does not fit its column as drawn.
  bool IsCut(const QModelIndex& index) const;
  // Makes the row the current, selected one and scrolls it into view.
  void ShowRow(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShareColumns();
  bool AcceptCopy(QDropEvent* event) const;

  EntryListModel* entries_ = nullptr;
  // What the columns were last shared for, and whether the user has dragged
  // one since: a scroll bar coming or going must not undo a drag.
  QSize sharedSize_;
  int sharedWidth_ = -1;
  bool sharing_ = false;
  bool userSized_ = false;
};

// Edits the entry cell in a line edit that shows a character code page 936
// cannot hold as "?" the moment it is typed, so what is seen is what is stored.
// A cell whose text is cut shows it whole as a tool tip, before any reason.
class EntryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The width the cell's text needs beyond what the option's rectangle gives.
  bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace brisalo
