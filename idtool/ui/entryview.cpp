#include "idtool/ui/entryview.h"

#include "idtool/entrylist.h"
#include "idtool/ui/entrymodel.h"
#include "platform/qt/codec.h"
#include "platform/qt/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <limits>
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

EntryListView::EntryListView(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("ListView1"));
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
  setItemDelegate(new EntryDelegate(this));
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

void EntryListView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  entries_ = qobject_cast<EntryListModel*>(model);
}

void EntryListView::resizeEvent(QResizeEvent* event) {
  // Also called when only the viewport changes, as when a scroll bar appears.
  QTableView::resizeEvent(event);
  const bool listResized = size() != sharedSize_;
  const bool widthChanged = viewport()->width() != sharedWidth_;
  if (listResized || (widthChanged && !userSized_)) ShareColumns();
}

QModelIndex EntryListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveLeft || action == MoveRight) return currentIndex();
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  return next.isValid() ? next.siblingAtColumn(0) : next;
}

void EntryListView::ShareColumns() {
  QHeaderView* columns = horizontalHeader();
  const int count = columns->count();
  if (count == 0) return;
  const int width = viewport()->width();
  const int share = width / count;
  // The first column also takes what the division leaves over.
  std::vector<int> sizes(static_cast<std::size_t>(count), share);
  sizes[0] = width - share * (count - 1);
  if (count == EntryList::kColumnCount) GiveSexColumnToNumbers(sizes);
  sharing_ = true;
  for (int i = 0; i < count; ++i) columns->resizeSection(i, sizes[static_cast<std::size_t>(i)]);
  sharing_ = false;
  userSized_ = false;
  sharedSize_ = size();
  sharedWidth_ = width;
}

void EntryListView::GiveSexColumnToNumbers(std::vector<int>& sizes) const {
  // Where the equal share would cut an 18-character number (a scroll bar takes
  // its pixels), the sex column gives up what "男" and its caption do not need.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const QFontMetrics metrics = fontMetrics();
  // Measured glyph by glyph, the widest digit and check character: a sample
  // number can measure narrower than another one draws.
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c)
    digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
  const int number = margins + 17 * digit +
                     std::max({digit, metrics.horizontalAdvance(QLatin1Char('X')),
                               metrics.horizontalAdvance(QLatin1Char('x'))});
  const int sex = std::max(margins + metrics.horizontalAdvance(QStringLiteral("男")),
                           horizontalHeader()->sectionSizeHint(EntryList::kSex));
  auto& sexWidth = sizes[EntryList::kSex];
  for (const int column : {EntryList::kNumber18, EntryList::kEntry}) {
    auto& width = sizes[static_cast<std::size_t>(column)];
    const int give = std::clamp(number - width, 0, std::max(0, sexWidth - sex));
    width += give;
    sexWidth -= give;
  }
}

bool EntryListView::IsCut(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  auto* delegate = qobject_cast<EntryDelegate*>(itemDelegate());
  return delegate && delegate->IsCut(option, index);
}

void EntryListView::ShowRow(int row) {
  const QModelIndex index = model()->index(row, 0);
  if (!index.isValid()) return;
  setCurrentIndex(index);
  scrollTo(index);
}

void EntryListView::EditRow(int row) {
  if (state() == EditingState) return;
  ShowRow(row);
  const QModelIndex index = currentIndex();
  if (!index.isValid() || index.row() != row) return;
  setFocus(Qt::OtherFocusReason);
  edit(index);
  if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index))) editor->selectAll();
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
  if (entries_ && event->matches(QKeySequence::Copy)) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (!rows.isEmpty()) entries_->CopyRowsToClipboard(rows);
    return;
  }
  if (entries_ && event->matches(QKeySequence::Paste)) {
    if (entries_->PasteText(QApplication::clipboard()->text()) > 0) scrollToBottom();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool EntryListView::AcceptCopy(QDropEvent* event) const {
  if (!model() || !(event->possibleActions() & Qt::CopyAction) ||
      !model()->canDropMimeData(event->mimeData(), Qt::CopyAction, -1, -1, {})) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void EntryListView::dragEnterEvent(QDragEnterEvent* event) { AcceptCopy(event); }

void EntryListView::dragMoveEvent(QDragMoveEvent* event) { AcceptCopy(event); }

void EntryListView::dropEvent(QDropEvent* event) {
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

QWidget* EntryDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  // A line box lays its whole text out again at every key: past this length it
  // stops answering, so a longer entry is not edited here, and says why.
  if (index.data(Qt::EditRole).toString().size() > kLongestEdit) {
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

bool EntryDelegate::IsCut(const QStyleOptionViewItem& given, const QModelIndex& index) const {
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

bool EntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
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
  // escaped, it shows as it stands and loads nothing.
  QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(parts.join(QLatin1Char('\n'))),
                     view->viewport(), view->visualRect(index));
  return true;
}

}  // namespace brisalo
