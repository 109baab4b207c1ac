#pragma once

#include <QString>

class QAction;
class QRect;
class QFont;
class QMainWindow;
class QToolBar;
class QWidget;

namespace brisalo {

// The Song-style CJK face the windows use, at a pixel size: SimSun's widths,
// crisp at 1x and smooth at higher scales.
QFont SongFont(int pixelSize, bool bold = false);

// The white 65-pixel header band: the 48 x 48 emblem at 8,8, the bold title at
// 72,16 and the subtitle at 152,36 (subtitle keeps its leading blank).
QWidget* CreateHeaderBand(QWidget* parent, const QString& title, const QString& subtitle);

// The flat 38-pixel tool bar with 49 x 38 buttons showing 32 x 32 icons and no
// captions; hints appear as tool tips and in the status bar. Parented to the
// window but not placed: the caller adds it (addToolBar or a layout) and its
// actions; every tool button added gets the 49 x 38 face.
QToolBar* CreateToolBar(QMainWindow* window);

// An action for one command, shared by its tool button and its menu twin.
// The icon is a resource path (may be empty); the hint is its tool tip and status tip.
QAction* CreateCommand(QWidget* window, const QString& caption, const QString& hint,
                       const QString& icon);

// Adds an action's tool button and names the button widget.
void AddToolButton(QToolBar* bar, QAction* action, const char* name);

// Places a main window by its outer rectangle, frame included. The frame is
// known only once the window manager has framed the shown window, so the size
// is corrected then, once.
void PlaceWindow(QWidget* window, const QRect& outer);

// Moves a top-level window to the middle of its screen's available area, frame
// included; on a first show, again once the frame is known.
void CentreOnScreen(QWidget* window);

}  // namespace brisalo
