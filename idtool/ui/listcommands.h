#pragma once

class QWidget;

namespace brisalo {

class EntryListModel;
class EntryListView;

// Keys on the entry list beyond the tool-bar commands: Delete removes the
// selected rows while the list has the focus, Ctrl+Z anywhere in the window
// takes back the last Clear, Delete, import, paste or drop, and F2 anywhere in
// the window edits the current row. A cell editor keeps Delete and Ctrl+Z for
// its own text. All run guarded.
void AddListCommands(QWidget* window, EntryListView* list, EntryListModel* model);

}  // namespace brisalo
