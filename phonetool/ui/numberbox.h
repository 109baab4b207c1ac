#pragma once

#include <QLineEdit>

class QMenu;

namespace brisalo {

// The number box: at most 12 characters, code page 936 only; whenever it gets
// the focus other than by a mouse click its whole text is selected, so typing
// replaces it, and so is the starting text when it is clicked. A number pasted
// or dropped in is cleaned first (separators, a country code before a mobile
// number); typed input is taken as typed.
class NumberBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit NumberBox(QWidget* parent = nullptr);

  // The text the box starts with, "在此输入号码".
  static QString StartingText();
  // Inserts text as a paste does: cleaned, then cut to the box's limit.
  void PasteNumber(const QString& text);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace brisalo
