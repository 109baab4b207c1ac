#include "phonetool/ui/numberbox.h"

#include "phonetool/numberclean.h"
#include "platform/qt/codec.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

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
  setMaxLength(kTypedLength);
  setValidator(new Cp936Validator(this));
  setText(StartingText());
}

QString NumberBox::StartingText() { return QStringLiteral("在此输入号码"); }

void NumberBox::PasteNumber(const QString& text) {
  if (isReadOnly()) return;
  const QString cleaned = FromCp936(CleanPastedNumber(ToCp936(text)));
  const qsizetype kept = this->text().size() - selectedText().size();
  insert(cleaned.left(std::max<qsizetype>(0, kNumberLength - kept)));
}

std::string NumberBox::TakeNumber() {
  std::string number = CleanPastedNumber(ToCp936(text()));
  const QString shown = FromCp936(number);
  if (shown != text()) setText(shown);
  return number;
}

void NumberBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Deferred: QLineEdit places the cursor after the focus event and would undo
  // a selection made here.
  if (event->reason() != Qt::MouseFocusReason) QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void NumberBox::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly() &&
      rect().contains(event->position().toPoint())) {
    PasteNumber(clipboard->text(QClipboard::Selection));  // the X11 selection paste
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
  // The starting text is a prompt, not part of a number: a click takes it whole.
  if (event->button() == Qt::LeftButton && text() == StartingText() && !hasSelectedText())
    selectAll();
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteNumber(QApplication::clipboard()->text());
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumberBox::contextMenuEvent(QContextMenuEvent* event) {
  QPointer<QMenu> menu = createStandardContextMenu();
  if (!menu) return;
  // The menu's Paste cleans the number as the keys do.
  if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
    paste->disconnect(this);
    connect(paste, &QAction::triggered, this,
            [this] { PasteNumber(QApplication::clipboard()->text()); });
  }
  menu->exec(event->globalPos());
  delete menu;
}

void NumberBox::dropEvent(QDropEvent* event) {
  // A move of the box's own text is the box's business.
  if (isReadOnly() || event->source() == this || !event->mimeData()->hasText()) {
    QLineEdit::dropEvent(event);
    return;
  }
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  PasteNumber(event->mimeData()->text());
  event->acceptProposedAction();
  setFocus(Qt::MouseFocusReason);
}

}  // namespace brisalo
