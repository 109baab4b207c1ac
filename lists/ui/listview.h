// The report list both tools show: its view and the commands of its keys.
#pragma once

#include <QModelIndexList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

namespace brisalo {

// What a list's model does for the list's keys: Ctrl+C, Ctrl+V, Delete and
// Ctrl+Z. Each command runs guarded inside.
class ListRowCommands {
 public:
  virtual ~ListRowCommands() = default;
  // Copies the rows to the clipboard, as text and as an HTML table.
  virtual void CopyRowsToClipboard(const QModelIndexList& rows) const = 0;
  // Pasted text becomes rows; gives the number of rows added.
  virtual int PasteText(const QString& text) = 0;
  // Removes the rows of these indices; gives the number removed.
  virtual int DeleteRows(const QModelIndexList& rows) = 0;
  // Takes back the last step; false when there is nothing to take back.
  virtual bool Undo() = 0;
};

// Puts a copy of `rows` rows on the clipboard: `text` always, `html` for a
// table no longer than a sheet. A null text, or memory running out, means the
// copy is too large: the user is told so over `owner`.
void CopyRowsToClipboard(QWidget* owner, int rows, const std::function<QString()>& text,
                         const std::function<QString()>& html);

// The report-style list of both tools: one line per row, no grid and no row
// numbers, the columns sharing the inner width equally whenever the list is
// resized (the user may drag them wider or narrower until then). Several rows
// can be selected; Ctrl+C copies them, Ctrl+V pastes lines as new rows (through
// the model's ListRowCommands), and files dropped on the list go to the model.
// A table view, as it keeps no per-row records of its own: ten million rows
// stay cheap to add, refresh and scroll.
class ReportListView : public QTableView {
  Q_OBJECT
 public:
  explicit ReportListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  // True when the cell's text does not fit its column as drawn.
  bool IsCut(const QModelIndex& index) const;
  // Makes the row the current, selected one and scrolls it into view.
  void ShowRow(int row);
  // Shows the row and opens the editor of its first cell, the whole text
  // selected, so that typing replaces it.
  void EditRow(int row);

 protected:
  // The widths the columns share out, one a column, before they are set.
  virtual void AdjustShares(std::vector<int>& /*sizes*/) const {}
  // Keys move from row to row and keep the first cell current, as in a report
  // list: Home and End go to the first and last row, and F2 then edits there.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShareColumns();
  bool AcceptCopy(QDropEvent* event) const;

  ListRowCommands* commands_ = nullptr;
  // What the columns were last shared for, and whether the user has dragged
  // one since: a scroll bar coming or going must not undo a drag.
  QSize sharedSize_;
  int sharedWidth_ = -1;
  bool sharing_ = false;
  bool userSized_ = false;
};

// Edits a cell in a line edit that shows a character code page 936 cannot
// hold as "?" the moment it is typed, so what is seen is what is stored.
// A cell whose text is cut shows it whole as a tool tip, before its own tip.
class ListCellDelegate : public QStyledItemDelegate {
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

// Keys on a list beyond the tool-bar commands: Delete removes the selected
// rows while the list has the focus, Ctrl+Z anywhere in the window takes back
// the last step, and F2 anywhere in the window edits the current row. A cell
// editor keeps Delete and Ctrl+Z for its own text. All run guarded.
void AddListCommands(QWidget* window, ReportListView* list, ListRowCommands* rows);

}  // namespace brisalo
