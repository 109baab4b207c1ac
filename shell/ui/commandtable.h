// A window's commands as a table of data.
#pragma once

#include "shell/ui/chrome.h"

#include <QKeySequence>
#include <QList>

#include <vector>

class QAction;

namespace brisalo {

// One command of a window as data: how its action shows itself, the keys it
// binds and the member of the window that runs it. The object name in the face
// is what tests, accessibility and the tool bar find the action by.
template <class Window>
struct Command {
  CommandFace face;
  QList<QKeySequence> keys;
  void (Window::*run)();
};

// The actions a table built, found by object name.
class CommandActions {
 public:
  void Add(QAction* action) { actions_.push_back(action); }
  // Throws std::out_of_range for a name the table does not have.
  QAction* operator[](const char* name) const;

 private:
  std::vector<QAction*> actions_;
};

// A tool button (a face with a hint) binds its keys and names them in its tip;
// one without keys of its own names `twinKeys`, those its menu twin binds. A
// menu item binds its keys and names them nowhere.
void GiveCommandKeys(QAction* action, const QList<QKeySequence>& keys,
                     const QList<QKeySequence>& twinKeys);

// Builds the actions of a window's table, in its order; a button and its menu
// twin are the rows running the same member.
template <class Window>
CommandActions CreateCommands(Window* window, const std::vector<Command<Window>>& table) {
  CommandActions made;
  for (const Command<Window>& row : table) {
    QAction* action =
        CreateCommand(window, row.face, [window, run = row.run] { (window->*run)(); });
    QList<QKeySequence> twinKeys;
    for (const Command<Window>& twin : table) {
      if (twin.run == row.run && twin.face.hint.isEmpty() && !twin.keys.isEmpty())
        twinKeys = twin.keys;
    }
    GiveCommandKeys(action, row.keys, twinKeys);
    made.Add(action);
  }
  return made;
}

}  // namespace brisalo
