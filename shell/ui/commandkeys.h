// The keys of the tool-bar commands.
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;

namespace brisalo {

// The keys of the tool-bar commands, the same in both tools.
QList<QKeySequence> NewEntryKeys();  // Ctrl+N, Insert
QList<QKeySequence> RunKeys();       // F5, Ctrl+R
QList<QKeySequence> SaveKeys();      // Ctrl+S
QList<QKeySequence> ClearKeys();     // Ctrl+Shift+Delete

// Gives a tool-bar command its keys, anywhere in its window, and names them
// after its hint in the tool tip: "运行项目 (F5, Ctrl+R)". The status tip stays
// the hint alone.
void SetCommandKeys(QAction* action, const QList<QKeySequence>& keys);
// Names keys that another action of the window carries (a menu twin's) in
// this command's tool tip, without binding them twice.
void ShowCommandKeys(QAction* action, const QList<QKeySequence>& keys);

}  // namespace brisalo
