#include "idtool/ui/entryview.h"

#include "platform/qt/codec.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>

#include <limits>

namespace brisalo {

EntryListView::EntryListView(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("ListView1"));
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Every row one line high, so nothing is measured row by row.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setItemDelegate(new EntryDelegate(this));
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setMinimumSectionSize(0);
}

void EntryListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  ShareColumns();
}

QModelIndex EntryListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveLeft || action == MoveRight) return currentIndex();
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  return next.isValid() ? next.siblingAtColumn(0) : next;
}

void EntryListView::ShareColumns() {
  QHeaderView* columns = horizontalHeader();
  const int count = columns->count();
  if (count == 0) return;
  const int width = viewport()->width();
  const int share = width / count;
  // The first column also takes what the division leaves over.
  columns->resizeSection(0, width - share * (count - 1));
  for (int i = 1; i < count; ++i) columns->resizeSection(i, share);
}

QWidget* EntryDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Entries have no length limit; the box's default one would cut long lines.
    line->setMaxLength(std::numeric_limits<int>::max());
    line->setValidator(new Cp936Validator(line));
  }
  return editor;
}

}  // namespace brisalo
