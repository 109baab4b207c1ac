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
  // Sylfaen is a Windows face; elsewhere a serif of similar width keeps twelve
  // digits inside the box.
  font.setFamilies({QStringLiteral("Sylfaen"), QStringLiteral("Nimbus Roman"),
                    QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif Condensed"),
                    QStringLiteral("DejaVu Serif")});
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
