#pragma once

#include <QLineEdit>

namespace brisalo {

// The number box: at most 12 characters, code page 936 only; whenever it gets
// the focus other than by a mouse click its whole text is selected, so typing
// replaces it.
class NumberBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit NumberBox(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace brisalo
