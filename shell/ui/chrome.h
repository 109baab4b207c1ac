// What both tools' windows are made of: the Song face, header band, tool bar and status bar.
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QRect;
class QFont;
class QLabel;
class QPoint;
class QMainWindow;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QWidget;

namespace brisalo {

// The Song-style CJK face the windows use, at a pixel size: SimSun's widths,
// crisp at 1x and smooth at higher scales.
QFont SongFont(int pixelSize, bool bold = false);

// A label placed at the top left of `box`: sized to its text when the box has
// no size, else filling the box (wrapped at its width when `wrap`).
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   const QRect& box, bool wrap = false);

// The resource path of a tool's 48 x 48 emblem: Kadrimo's card, or Fenlowa's
// card with a telephone handset.
QString EmblemPicture(const QString& toolName);

// The 48 x 48 emblem `Image1`, the same in a tool's header band and about box.
QLabel* PlaceEmblem(QWidget* parent, QPoint at, const QString& picture);

// The white 65-pixel header band: the 48 x 48 emblem at 8,8, the bold title at
// 72,16 and the subtitle at 152,36 (subtitle keeps its leading blank).
QWidget* CreateHeaderBand(QWidget* parent, const QString& title, const QString& subtitle,
                          const QString& emblem);

// The top of a main window, above its tool bar: the menu bar `MainMenu1` over
// the header band with the emblem of `toolName`. Gives the menu bar, still empty.
QMenuBar* CreateTopArea(QMainWindow* window, const QString& title, const QString& subtitle,
                        const QString& toolName = QStringLiteral("Kadrimo"));

// The 19-pixel status bar `StatusBar1`, without a size grip, set on the window.
QStatusBar* CreateStatusBar(QMainWindow* window);

// The flat 38-pixel tool bar with 49 x 38 buttons showing 32 x 32 icons and no
// captions; hints appear as tool tips and in the status bar. Parented to the
// window but not placed: the caller adds it (addToolBar or a layout) and its
// actions; every tool button added gets the 49 x 38 face.
QToolBar* CreateToolBar(QMainWindow* window);

// How one tool button or menu item shows itself. Each has an action of its own,
// so a button never carries a menu caption nor a menu item a button's hint.
struct CommandFace {
  const char* name;      // object name of the action (and of its tool button)
  QString caption;       // empty for a button without one
  QString hint = {};     // tool tip and status tip; menu items have none
  QString picture = {};  // resource path; menu items have none
};

// An action owned by the window, running `run` guarded when triggered, after
// an edit left open in one of the window's lists has been committed as Enter
// would. A button and its menu twin are two actions given the one handler.
QAction* CreateCommand(QWidget* window, const CommandFace& face, std::function<void()> run);

// Adds the actions' tool buttons, in order, each named after its action.
void AddToolButtons(QToolBar* bar, std::initializer_list<QAction*> actions);

// Places a main window by its outer rectangle, frame included. The frame is
// known only once the window manager has framed the shown window, so the size
// is corrected then, once.
void PlaceWindow(QWidget* window, const QRect& outer);

// Moves a top-level window to the middle of its screen's available area, frame
// included; on a first show, again once the frame is known.
void CentreOnScreen(QWidget* window);

}  // namespace brisalo
