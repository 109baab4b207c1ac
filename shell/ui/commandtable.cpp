/*
 * Looks up built actions by object name and decides whether an action binds its keys or only shows
 * those of its twin.
 */
#include "shell/ui/commandtable.h"

#include "shell/ui/commandkeys.h"

#include <QAction>

#include <stdexcept>
#include <string>

namespace brisalo {

QAction* CommandActions::operator[](const char* name) const {
  for (QAction* action : actions_) {
    if (action->objectName() == QLatin1String(name)) return action;
  }
  throw std::out_of_range(std::string("no command ") + name);
}

void GiveCommandKeys(QAction* action, const QList<QKeySequence>& keys,
                     const QList<QKeySequence>& twinKeys) {
  if (action->statusTip().isEmpty()) {
    if (!keys.isEmpty()) action->setShortcuts(keys);
  } else if (!keys.isEmpty()) {
    SetCommandKeys(action, keys);
  } else if (!twinKeys.isEmpty()) {
    // Shown, not bound: Qt takes one shortcut on two enabled actions of a window as ambiguous and
    // triggers neither.
    ShowCommandKeys(action, twinKeys);
  }
}

}  // namespace brisalo
