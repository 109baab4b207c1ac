#include "lists/ui/listview.h"

#include "lists/ui/listmodel.h"

#include "formats/workbook.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"
#include "platform/qt/guard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <new>
#include <vector>

namespace brisalo {
namespace {

// Cells keep one pixel either side of their text, so that an 18-character
// number in a 6-pixel face fits a sixth of the default window.
class NarrowCellStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_FocusFrameHMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

ReportListView::ReportListView(QWidget* parent) : QTableView(parent) {
  // One for every list, kept to the end: a widget does not own its style.
  static auto* const narrow = new NarrowCellStyle;
  setStyle(narrow);
  // No frame: its pixels go to the columns.
  setFrameShape(QFrame::NoFrame);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Every row one line high, so nothing is measured row by row.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::DoubleClicked);
  setItemDelegate(new ListCellDelegate(this));
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
  QHeaderView* columns = horizontalHeader();
  columns->setStretchLastSection(false);
  columns->setSectionsMovable(false);
  columns->setMinimumSectionSize(0);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  connect(columns, &QHeaderView::sectionResized, this, [this] {
    if (!sharing_) userSized_ = true;
  });
}

void ReportListView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  commands_ = dynamic_cast<ListRowCommands*>(model);
}

void ReportListView::resizeEvent(QResizeEvent* event) {
  // Also called when only the viewport changes, as when a scroll bar appears.
  QTableView::resizeEvent(event);
  const bool listResized = size() != sharedSize_;
  const bool widthChanged = viewport()->width() != sharedWidth_;
  if (listResized || (widthChanged && !userSized_)) ShareColumns();
}

QModelIndex ReportListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveLeft || action == MoveRight) return currentIndex();
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  return next.isValid() ? next.siblingAtColumn(0) : next;
}

void ReportListView::ShareColumns() {
  QHeaderView* columns = horizontalHeader();
  const int count = columns->count();
  if (count == 0) return;
  const int width = viewport()->width();
  const int share = width / count;
  // The first column also takes what the division leaves over.
  std::vector<int> sizes(static_cast<std::size_t>(count), share);
  sizes[0] = width - share * (count - 1);
  AdjustShares(sizes);
  sharing_ = true;
  for (int i = 0; i < count; ++i) columns->resizeSection(i, sizes[static_cast<std::size_t>(i)]);
  sharing_ = false;
  userSized_ = false;
  sharedSize_ = size();
  sharedWidth_ = width;
}

bool ReportListView::IsCut(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  auto* delegate = qobject_cast<ListCellDelegate*>(itemDelegate());
  return delegate && delegate->IsCut(option, index);
}

void ReportListView::ShowRow(int row) {
  const QModelIndex index = model()->index(row, 0);
  if (!index.isValid()) return;
  setCurrentIndex(index);
  scrollTo(index);
}

void ReportListView::EditRow(int row) {
  if (state() == EditingState) return;
  ShowRow(row);
  const QModelIndex index = currentIndex();
  if (!index.isValid() || index.row() != row) return;
  setFocus(Qt::OtherFocusReason);
  edit(index);
  if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index))) editor->selectAll();
}

void ReportListView::keyPressEvent(QKeyEvent* event) {
  if (commands_ && event->matches(QKeySequence::Copy)) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (!rows.isEmpty()) commands_->CopyRowsToClipboard(rows);
    return;
  }
  if (commands_ && event->matches(QKeySequence::Paste)) {
    if (commands_->PasteText(QApplication::clipboard()->text()) > 0) scrollToBottom();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool ReportListView::AcceptCopy(QDropEvent* event) const {
  if (!model() || !(event->possibleActions() & Qt::CopyAction) ||
      !model()->canDropMimeData(event->mimeData(), Qt::CopyAction, -1, -1, {})) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void ReportListView::dragEnterEvent(QDragEnterEvent* event) { AcceptCopy(event); }

void ReportListView::dragMoveEvent(QDragMoveEvent* event) { AcceptCopy(event); }

void ReportListView::dropEvent(QDropEvent* event) {
  if (!AcceptCopy(event)) return;
  // Imported once the drop is over, so an error box does not hold the file
  // manager in the middle of its drag.
  auto* urls = new QMimeData;
  urls->setUrls(event->mimeData()->urls());
  QPointer<QAbstractItemModel> target = model();
  QMetaObject::invokeMethod(
      this,
      [target, urls] {
        if (target) target->dropMimeData(urls, Qt::CopyAction, -1, -1, {});
        delete urls;
      },
      Qt::QueuedConnection);
}

QWidget* ListCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // A line box lays its whole text out again at every key: past this length it
  // stops answering, so a longer entry is not edited here, and says why. Told
  // from its bytes first, as a character takes one or two: only an entry of
  // between one and two times the limit is decoded to count its characters.
  const QVariant size = index.data(ReportListModel::kBytesRole);
  const qulonglong bytes = size.isValid() ? size.toULongLong() : 0;
  if (bytes > 2 * qulonglong{kLongestEdit} ||
      ((!size.isValid() || bytes > kLongestEdit) &&
       index.data(Qt::EditRole).toString().size() > kLongestEdit)) {
    CurrentDesktop().ShowMessage(
        parent->window(), OwnCaption(),
        QStringLiteral("这一条目超过 %1 个字符，太长，不能在列表中编辑。").arg(kLongestEdit),
        BoxIcon::Warning, BoxButtons::Ok);
    return nullptr;
  }
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Longer than the box's default limit, which would cut long lines, and no longer
    // than a box can edit without delay.
    line->setMaxLength(kLongestEdit);
    line->setValidator(new Cp936Validator(line));
  }
  return editor;
}

bool ListCellDelegate::IsCut(const QStyleOptionViewItem& given, const QModelIndex& index) const {
  QStyleOptionViewItem option = given;
  initStyleOption(&option, index);
  if (option.text.isEmpty()) return false;
  const QWidget* widget = option.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The style draws the text inside a margin on either side.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
  return option.fontMetrics.horizontalAdvance(option.text) > text.width() - 2 * margin;
}

bool ListCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QStringList parts;
  const QString reason = index.data(Qt::ToolTipRole).toString();
  // A cut cell whose whole text is a line of the reason already is not told twice.
  const QString shown = index.data(Qt::DisplayRole).toString();
  if (IsCut(option, index) && !reason.split(QLatin1Char('\n')).contains(shown)) parts << shown;
  if (!reason.isEmpty()) parts << reason;
  if (parts.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // A tip takes markup when the text looks like it, and a list line is anyone's text:
  // escaped, it shows as it stands and loads nothing. Short lines stay whole: the tip
  // would break Chinese text at any character, down to a narrow column.
  const QString text = parts.join(QLatin1Char('\n'));
  const QStringList lines = text.split(QLatin1Char('\n'));
  const bool shortLines = std::all_of(lines.begin(), lines.end(),
                                      [](const QString& line) { return line.size() <= 80; });
  QToolTip::showText(event->globalPos(),
                     shortLines ? QStringLiteral("<p style='white-space:pre'>") +
                                      text.toHtmlEscaped() + QStringLiteral("</p>")
                                : Qt::convertFromPlainText(text),
                     view->viewport(), view->visualRect(index));
  return true;
}

void CopyRowsToClipboard(QWidget* owner, int rows, const std::function<QString()>& text,
                         const std::function<QString()>& html) {
  bool fits = false;
  Guarded(owner, [&] {
    try {
      const QString copied = text();
      fits = !copied.isNull();
      if (!fits) return;
      auto* data = new QMimeData;
      data->setText(copied);
      // A table more than a sheet long cannot be pasted as one: text alone then.
      if (static_cast<std::size_t>(rows) < kSheetRowLimit) data->setHtml(html());
      QApplication::clipboard()->setMimeData(data);
    } catch (const std::bad_alloc&) {
      fits = false;
    }
  });
  if (fits) return;
  CurrentDesktop().ShowMessage(owner, OwnCaption(),
                               QStringLiteral("选中的内容太大，无法复制到剪贴板。"),
                               BoxIcon::Warning, BoxButtons::Ok);
}

void AddListCommands(QWidget* window, ReportListView* list, ListRowCommands* rows) {
  auto* remove = new QAction(list);
  remove->setObjectName(QStringLiteral("DeleteRows"));
  remove->setShortcut(QKeySequence(QKeySequence::Delete));
  remove->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(remove);
  QObject::connect(remove, &QAction::triggered, window, GuardedSlot(window, [list, rows] {
                     const QModelIndexList picked = list->selectionModel()->selectedRows();
                     if (picked.isEmpty()) return;
                     int first = picked.front().row();
                     for (const QModelIndex& index : picked) first = std::min(first, index.row());
                     if (rows->DeleteRows(picked) > 0)
                       list->ShowRow(std::min(first, list->model()->rowCount() - 1));
                   }));

  // F2 edits the current row wherever the focus is in the window, as it does in the list.
  auto* editRow = new QAction(window);
  editRow->setObjectName(QStringLiteral("EditRow"));
  editRow->setShortcut(QKeySequence(Qt::Key_F2));
  editRow->setShortcutContext(Qt::WindowShortcut);
  window->addAction(editRow);
  QObject::connect(editRow, &QAction::triggered, window, GuardedSlot(window, [list] {
                     const QModelIndex current = list->currentIndex();
                     if (current.isValid()) list->EditRow(current.row());
                   }));

  auto* undo = new QAction(window);
  undo->setObjectName(QStringLiteral("UndoList"));
  undo->setShortcut(QKeySequence(QKeySequence::Undo));
  undo->setShortcutContext(Qt::WindowShortcut);
  window->addAction(undo);
  QObject::connect(undo, &QAction::triggered, window,
                   GuardedSlot(window, [rows] { rows->Undo(); }));
}

}  // namespace brisalo
