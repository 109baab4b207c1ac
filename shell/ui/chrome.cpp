#include "shell/ui/chrome.h"

#include "data/pictures/pictures.h"
#include "platform/qt/guard.h"
#include "platform/qt/screenfit.h"
#include "shell/ui/screenpixmap.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace brisalo {
namespace {

constexpr int kBandHeight = 65;
constexpr int kBarHeight = 38;
constexpr QSize kButtonSize(49, 38);
constexpr QSize kIconSize(32, 32);

// Gives every tool button the fixed face size as it is added, whoever adds it.
class FixedButtonToolBar : public QToolBar {
 public:
  using QToolBar::QToolBar;

 protected:
  void actionEvent(QActionEvent* event) override {
    QToolBar::actionEvent(event);
    if (event->type() != QEvent::ActionAdded) return;
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(event->action()))) {
      button->setFixedSize(kButtonSize);
      button->setAutoRaise(true);
    }
  }
};

}  // namespace

QFont SongFont(int pixelSize, bool bold) {
  // AR PL UMing has SimSun's metrics (6-pixel digits, 12-pixel characters at 12
  // pixels) and carries bitmaps for the small sizes, drawn crisp without
  // smoothing at 1x; at higher scales its outlines are smoothed. Its Latin
  // "l" looks like "1", so Latin text comes from Liberation Serif, whose
  // digits are half an em wide as UMing's are. Noto Serif CJK SC supplies
  // what UMing lacks.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Noto Serif CJK SC")});
  font.setStyleHint(QFont::Serif);
  if (qApp && qApp->devicePixelRatio() < 1.5) font.setStyleStrategy(QFont::NoAntialias);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   const QRect& box, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setWordWrap(wrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (box.size().isEmpty()) {
    label->move(box.topLeft());
    label->adjustSize();
  } else {
    label->setGeometry(box);
  }
  return label;
}

QString EmblemPicture(const QString& toolName) {
  return Picture(toolName == QLatin1String("Fenlowa") ? QStringLiteral("emblem48-fenlowa.png")
                                                      : QStringLiteral("emblem48.png"));
}

QLabel* PlaceEmblem(QWidget* parent, QPoint at, const QString& picture) {
  auto* image = new QLabel(parent);
  image->setObjectName(QStringLiteral("Image1"));
  image->setPixmap(ScreenPixmap(picture));
  image->setGeometry(QRect(at, QSize(48, 48)));
  return image;
}

QWidget* CreateHeaderBand(QWidget* parent, const QString& title, const QString& subtitle,
                          const QString& emblem) {
  auto* band = new QWidget(parent);
  band->setObjectName(QStringLiteral("Panel1"));
  band->setFixedHeight(kBandHeight);
  band->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  band->setPalette(palette);
  band->setAutoFillBackground(true);

  PlaceEmblem(band, QPoint(8, 8), emblem);
  PlaceLabel(band, "Label1", title, SongFont(14, true), QRect(72, 16, 0, 0));
  PlaceLabel(band, "Label2", subtitle, SongFont(12), QRect(152, 36, 0, 0));
  return band;
}

QMenuBar* CreateTopArea(QMainWindow* window, const QString& title, const QString& subtitle,
                        const QString& toolName) {
  auto* top = new QWidget(window);
  auto* layout = new QVBoxLayout(top);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menus = new QMenuBar(top);
  menus->setObjectName(QStringLiteral("MainMenu1"));
  layout->addWidget(menus);
  layout->addWidget(CreateHeaderBand(top, title, subtitle, EmblemPicture(toolName)));
  window->setMenuWidget(top);
  return menus;
}

QStatusBar* CreateStatusBar(QMainWindow* window) {
  auto* bar = new QStatusBar(window);
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setFixedHeight(19);
  bar->setSizeGripEnabled(false);
  window->setStatusBar(bar);
  return bar;
}

QToolBar* CreateToolBar(QMainWindow* window) {
  auto* bar = new FixedButtonToolBar(window);
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(kIconSize);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setFixedHeight(kBarHeight);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setSpacing(0);
  bar->toggleViewAction()->setVisible(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  return bar;
}

namespace {

// Takes an edit still open in one of the window's lists as Enter would, so
// that a command started without Enter sees what was typed.
void CommitOpenEditors(QWidget* window) {
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    const QModelIndex current = view->currentIndex();
    QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr;
    if (editor == nullptr) continue;
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(current);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
  }
}

}  // namespace

QAction* CreateCommand(QWidget* window, const CommandFace& face, std::function<void()> run) {
  auto* action = new QAction(face.caption, window);
  action->setObjectName(QLatin1String(face.name));
  action->setToolTip(face.hint);
  action->setStatusTip(face.hint);
  if (!face.picture.isEmpty()) action->setIcon(QIcon(face.picture));
  QObject::connect(action, &QAction::triggered, window,
                   GuardedSlot(window, [window, run = std::move(run)] {
                     CommitOpenEditors(window);
                     run();
                   }));
  return action;
}

void AddToolButtons(QToolBar* bar, std::initializer_list<QAction*> actions) {
  for (QAction* action : actions) {
    bar->addAction(action);
    if (QWidget* button = bar->widgetForAction(action)) button->setObjectName(action->objectName());
  }
}

namespace {

bool FrameKnown(const QWidget* window) {
  return window->frameGeometry().size() != window->geometry().size();
}

// Runs a correction once the window manager has put its frame round the window:
// on the first show, or on one of the moves and activations just after it.
class FrameWatcher : public QObject {
 public:
  FrameWatcher(QWidget* window, std::function<void()> fix)
      : QObject(window), window_(window), fix_(std::move(fix)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowActivate:
      case QEvent::Paint:
        if (FrameKnown(window_)) {
          window_->removeEventFilter(this);
          deleteLater();
          fix_();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> fix_;
};

// The frame's size: the window's own once known, else that of the window it
// belongs to, which has usually been shown already.
QSize FrameSize(const QWidget* window) {
  if (FrameKnown(window)) return window->frameGeometry().size() - window->geometry().size();
  const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  if (owner && FrameKnown(owner)) {
    return owner->frameGeometry().size() - owner->geometry().size();
  }
  return {0, 0};
}

void MoveToCentre(QWidget* window) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) return;
  const QSize outer = window->size() + FrameSize(window);
  const QRect centred(area.center() - QPoint(outer.width() / 2, outer.height() / 2), outer);
  // A window larger than the screen keeps its top left corner on it.
  window->move(FitOnScreen(centred, area).topLeft());
}

// Moves, and where need be shrinks, the window so that its outer rectangle
// lies on the screen; `outer` where it fits.
void FitWindow(QWidget* window, const QRect& outer) {
  const QRect fitted = FitOnScreen(outer, AvailableArea(window));
  window->move(fitted.topLeft());
  window->resize(fitted.size() - FrameSize(window));
}

}  // namespace

void PlaceWindow(QWidget* window, const QRect& outer) {
  FitWindow(window, outer);
  // The frame is known only once the window manager has framed the shown window.
  new FrameWatcher(window, [window, outer] { FitWindow(window, outer); });
}

void CentreOnScreen(QWidget* window) {
  MoveToCentre(window);
  // Before the first show the frame is a guess; centre again once it is known.
  if (!FrameKnown(window) && !(window->windowFlags() & Qt::FramelessWindowHint)) {
    new FrameWatcher(window, [window] { MoveToCentre(window); });
  }
}

}  // namespace brisalo
