/*
 * Creates three QActions, each with an object name and a shortcut, and routes their triggers
 * through GuardedSlot to lambdas that act on the list view or its model.
 */
#include "idtool/ui/listcommands.h"

#include "idtool/ui/entrymodel.h"
#include "idtool/ui/entryview.h"
#include "platform/qt/guard.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeySequence>

#include <algorithm>

namespace brisalo {

// The lambdas hold list and model as bare pointers, so both must stay alive while these
// connections can fire.
void AddListCommands(QWidget* window, EntryListView* list, EntryListModel* model) {
  auto* remove = new QAction(list);
  remove->setObjectName(QStringLiteral("DeleteRows"));
  remove->setShortcut(QKeySequence(QKeySequence::Delete));
  remove->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(remove);
  QObject::connect(remove, &QAction::triggered, window, GuardedSlot(window, [list, model] {
                     const QModelIndexList rows = list->selectionModel()->selectedRows();
                     if (rows.isEmpty()) return;
                     // Worked out before DeleteRows changes the row numbers; selectedRows promises
                     // no order, so rows 7, 3 and 5 need the loop to give 3.
                     int first = rows.front().row();
                     for (const QModelIndex& index : rows) first = std::min(first, index.row());
                     // Later rows move up into the gap, so first now names the next surviving row;
                     // at the tail the minimum steps back: with rows 8 and 9 of 10 deleted, row 7
                     // is shown.
                     if (model->DeleteRows(rows) > 0)
                       list->ShowRow(std::min(first, model->rowCount() - 1));
                   }));

  // F2 edits the current row wherever the focus is in the window, as it does in the list.
  auto* editRow = new QAction(window);
  editRow->setObjectName(QStringLiteral("EditRow"));
  editRow->setShortcut(QKeySequence(Qt::Key_F2));
  editRow->setShortcutContext(Qt::WindowShortcut);
  window->addAction(editRow);
  QObject::connect(editRow, &QAction::triggered, window, GuardedSlot(window, [list] {
                     const QModelIndex current = list->currentIndex();
                     if (current.isValid()) list->EditRow(current.row());
                   }));

  auto* undo = new QAction(window);
  undo->setObjectName(QStringLiteral("UndoList"));
  undo->setShortcut(QKeySequence(QKeySequence::Undo));
  undo->setShortcutContext(Qt::WindowShortcut);
  window->addAction(undo);
  QObject::connect(undo, &QAction::triggered, window,
                   GuardedSlot(window, [model] { model->Undo(); }));
}

}  // namespace brisalo
