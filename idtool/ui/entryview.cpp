#include "idtool/ui/entryview.h"

#include "platform/qt/codec.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>

#include <limits>

namespace brisalo {

EntryListView::EntryListView(QWidget* parent) : QTreeView(parent) {
  setObjectName(QStringLiteral("ListView1"));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setItemDelegate(new EntryDelegate(this));
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setMinimumSectionSize(0);
}

void EntryListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  ShareColumns();
}

void EntryListView::ShareColumns() {
  QHeaderView* columns = header();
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
