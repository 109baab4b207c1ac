/*
 * Keeps the tool-bar commands' key lists in one place and applies them to actions. SetCommandKeys
 * binds the keys and then has ShowCommandKeys write the tool tip.
 */
#include "shell/ui/commandkeys.h"

#include <QAction>
#include <QStringList>

namespace brisalo {

QList<QKeySequence> NewEntryKeys() {
  return {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)};
}

QList<QKeySequence> RunKeys() {
  return {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)};
}

QList<QKeySequence> SaveKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_S)}; }

QList<QKeySequence> ClearKeys() { return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)}; }

void ShowCommandKeys(QAction* action, const QList<QKeySequence>& keys) {
  QStringList names;
  for (const QKeySequence& key : keys) names << key.toString(QKeySequence::NativeText);
  // Built from the status tip, not the present tool tip, so a repeated call replaces the key names
  // instead of adding them again.
  action->setToolTip(action->statusTip() + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                     QLatin1Char(')'));
}

void SetCommandKeys(QAction* action, const QList<QKeySequence>& keys) {
  action->setShortcuts(keys);
  ShowCommandKeys(action, keys);
}

}  // namespace brisalo
