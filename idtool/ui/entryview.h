#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

namespace brisalo {

class EntryListModel;

// The report-style entry list: one line per row, no grid and no row numbers,
// the columns sharing the inner width equally whenever the list is resized (the
// user may drag them wider or narrower until then). Several rows can be
// selected; Ctrl+C copies them, Ctrl+V pastes lines as new rows, and text
// files dropped on the list are imported. A table view, as it keeps no per-row
// records of its own: ten million rows stay cheap to add, refresh and scroll.
class EntryListView : public QTableView {
  Q_OBJECT
 public:
  explicit EntryListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  // True when the cell's text does not fit its column as drawn.
  bool IsCut(const QModelIndex& index) const;
  // Makes the row the current, selected one and scrolls it into view.
  void ShowRow(int row);
  // Shows the row and opens the editor of its entry, the whole text selected, so
  // that typing replaces it.
  void EditRow(int row);

 protected:
  // Keys move from row to row and keep the entry cell current, as in a report
  // list: Home and End go to the first and last row, and F2 then edits there.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShareColumns();
  void GiveSexColumnToNumbers(std::vector<int>& sizes) const;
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
  // The longest entry, in characters, edited in the list.
  static constexpr int kLongestEdit = 65536;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The width the cell's text needs beyond what the option's rectangle gives.
  bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace brisalo
