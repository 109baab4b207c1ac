#include "phonetool/ui/numberbox.h"

#include "platform/qt/codec.h"

#include <QFocusEvent>
#include <QTimer>

namespace brisalo {

NumberBox::NumberBox(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("telEdit"));
  setFixedSize(169, 38);
  setFrame(false);
  QFont font;
  // Sylfaen is a Windows face; the serif fallback keeps the digits' look elsewhere.
  font.setFamilies({QStringLiteral("Sylfaen"), QStringLiteral("DejaVu Serif")});
  font.setPixelSize(24);
  setFont(font);
  setMaxLength(12);
  setValidator(new Cp936Validator(this));
  setText(QStringLiteral("在此输入号码"));
}

void NumberBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Deferred: QLineEdit places the cursor after the focus event and would undo
  // a selection made here.
  if (event->reason() != Qt::MouseFocusReason) QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

}  // namespace brisalo
