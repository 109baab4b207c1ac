#pragma once

class QWidget;

namespace brisalo {

class EntryListModel;
class EntryListView;

// Keys on the entry list beyond the tool-bar commands: Delete removes the
// selected rows while the list has the focus, Ctrl+Z anywhere in the window
// takes back the last Clear, Delete, import, paste or drop. A cell editor
// keeps both keys for its own text. Both run guarded.
void AddListCommands(QWidget* window, EntryListView* list, EntryListModel* model);

}  // namespace brisalo
