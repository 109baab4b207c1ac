// Fenlowa's number box.
#pragma once

#include <QLineEdit>

#include <string>

class QMenu;

namespace brisalo {

// The number box: code page 936 only; whenever it gets the focus other than by
// a mouse click its whole text is selected, so typing replaces it, and so is the
// starting text when it is clicked. A number pasted or dropped in is cleaned
// first (separators, a country code, full-width digits), then cut to the 12
// characters of a number; typed input is taken as typed, with room for its
// separators, and cleaned when it is looked up.
class NumberBox : public QLineEdit {
  Q_OBJECT
 public:
  // The characters of a number: 11 or 12 digits.
  static constexpr int kNumberLength = 12;
  // The characters that may be typed: a number written with a country code and separators.
  static constexpr int kTypedLength = 32;

  explicit NumberBox(QWidget* parent = nullptr);

  // The text the box starts with, "在此输入号码".
  static QString StartingText();
  // Inserts text as a paste does: cleaned, then cut so the box holds a number's length.
  void PasteNumber(const QString& text);
  // The box's text cleaned as a pasted number is, in code page 936; it then shows that.
  std::string TakeNumber();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace brisalo
