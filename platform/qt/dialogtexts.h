// File dialogs in Chinese with their columns whole.
#pragma once

class QFileDialog;

namespace brisalo {

// Makes a file dialog read in Chinese and show its columns whole, whatever the
// user's locale and desktop: Qt's own dialog rather than the desktop's (a GTK
// or KDE dialog follows the user's language, not the tool's), sizes and dates
// in the Chinese form, "文件夹" for folders, and columns wide enough for their
// texts, within the screen of the window it opens over. Call before the dialog
// is shown.
void PrepareChineseFileDialog(QFileDialog& dialog);

}  // namespace brisalo
