#include <Ccl/CcFileDialog.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/VisualStyles.h>

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>

namespace {

bool firstDialogDone = false;

const char* const kToolButtons[] = {"backButton", "forwardButton", "toParentButton",
                                    "newFolderButton", "listModeButton", "detailModeButton"};

QString GridSheet() {
  return QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }");
}

}  // namespace

CcFileDialog::CcFileDialog(bool open, bool multiple, QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(multiple ? QFileDialog::ExistingFiles : open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Several files chosen at once are taken as they are, links included.
  if (multiple) setOption(QFileDialog::DontResolveSymlinks);
  // Qt's dialog starts in the mode its last one ended in; this one starts in the list unless told otherwise.
  setViewMode(QFileDialog::List);
  connect(this, &QFileDialog::directoryEntered, this, &CcFileDialog::folderChanged);
}

CcFileDialog::~CcFileDialog() = default;

void CcFileDialog::SetControlText(int id, const QString& text) { controlTexts_[id] = text; }

void CcFileDialog::SetTitle(const QString& title) {
  title_ = title;
  setWindowTitle(title);
}

void CcFileDialog::ResetFirstDialog() { firstDialogDone = false; }

void CcFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (!initialized_) initialize();
}

void CcFileDialog::initialize() {
  initialized_ = true;
  for (const char* name : kToolButtons) {
    auto* button = findChild<QToolButton*>(QLatin1String(name));
    if (!button) continue;
    if ((options_ & kNoToolbar) || ((options_ & kNoNewFolder) && QLatin1String(name) == QLatin1String("newFolderButton")))
      button->hide();
  }
  findViews();
  CcApplyDialogTheme(CcDialog::HandleOf(this), 3);
  for (const auto& [id, text] : controlTexts_) {
    switch (id) {
      case kLookInLabel: setLabelText(QFileDialog::LookIn, text); break;
      case kFileNameLabel: setLabelText(QFileDialog::FileName, text); break;
      case kFileTypeLabel: setLabelText(QFileDialog::FileType, text); break;
      case IDOK: setLabelText(QFileDialog::Accept, text); break;
      case IDCANCEL: setLabelText(QFileDialog::Reject, text); break;
      default: break;
    }
  }
  if (!anchor_.isNull()) {
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = this->screen();
    if (screen) move(PlaceNextToAnchor(size(), anchor_, screen->availableGeometry()));
  }
  folderChanged(directory().absolutePath());
}

QPoint CcFileDialog::PlaceNextToAnchor(QSize dialog, const QRect& anchor, const QRect& workArea) {
  QPoint at(anchor.left(), anchor.top() + anchor.height());
  if (at.y() + dialog.height() > workArea.top() + workArea.height()) at.setY(anchor.top() - dialog.height());
  if (at.x() + dialog.width() > workArea.left() + workArea.width()) at.setX(anchor.left() + anchor.width() - dialog.width());
  return at;
}

void CcFileDialog::findViews() {
  details_ = findChild<QTreeView*>(QStringLiteral("treeView"));
  list_ = findChild<QListView*>(QStringLiteral("listView"));
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_.data()), static_cast<QAbstractItemView*>(list_.data())})
    if (view) view->viewport()->installEventFilter(this);
}

void CcFileDialog::folderChanged(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  findViews();
  ApplyListOptions();
  OnFolderChanged();
}

int CcFileDialog::GetViewMode() {
  if (!details_ && !list_) return viewMode_ = 0;
  return viewMode_ = viewMode() == QFileDialog::Detail ? kDetails : kList;
}

int CcFileDialog::SetViewMode(int mode) {
  const int previous = GetViewMode();
  if (mode < 1 || mode > 8) return previous;
  viewMode_ = mode;
  if (mode != previous && (details_ || list_)) setViewMode(mode == kDetails ? QFileDialog::Detail : QFileDialog::List);
  return previous;
}

bool CcFileDialog::ApplyListOptions() {
  if (!details_ && !list_) return false;
  if (!firstDialogDone) {
    if (options_ & kFirstInDetails) SetViewMode(kDetails);
    else if (viewMode_) SetViewMode(viewMode_);
    firstDialogDone = true;
  } else if (viewMode_) {
    SetViewMode(viewMode_);
  }
  bool changed = false;
  if (options_ & kNoRename) {
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_.data()), static_cast<QAbstractItemView*>(list_.data())})
      if (view && view->editTriggers() != QAbstractItemView::NoEditTriggers) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        changed = true;
      }
  }
  DWORD style = exStyle_;
  style = options_ & kFullRowSelect ? style | LVS_EX_FULLROWSELECT : style & ~LVS_EX_FULLROWSELECT;
  style = options_ & kGridLines ? style | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER : style & ~LVS_EX_GRIDLINES;
  if (options_ & kSingleClick) style = (style & ~LVS_EX_TWOCLICKACTIVATE) | LVS_EX_ONECLICKACTIVATE | LVS_EX_TRACKSELECT;
  if (options_ & kNoActivation) style &= ~(LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE | LVS_EX_TRACKSELECT);
  if (style != exStyle_) {
    setExtendedStyle(style);
    changed = true;
  }
  if (details_) {
    QHeaderView* header = details_->header();
    const bool bold = options_ & kBoldHeader;
    if ((header->font().weight() == QFont::Bold) != bold) {
      QFont font = header->font();
      font.setWeight(bold ? QFont::Bold : QFont::Normal);
      header->setFont(font);
    }
  }
  if (options_ & kNoRename) {
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_.data()), static_cast<QAbstractItemView*>(list_.data())})
      if (view) {
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->setAcceptDrops(false);
        view->viewport()->setAcceptDrops(false);
      }
  }
  return (options_ & kNoRename) || changed;
}

void CcFileDialog::setExtendedStyle(DWORD style) {
  exStyle_ = style;
  if (details_) {
    details_->setAllColumnsShowFocus(style & LVS_EX_FULLROWSELECT);
    details_->setStyleSheet(style & LVS_EX_GRIDLINES ? GridSheet() : QString());
  }
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_.data()), static_cast<QAbstractItemView*>(list_.data())})
    if (view) view->viewport()->setMouseTracking(style & LVS_EX_TRACKSELECT);
}

// Single-click activation and hover selection of the folder list, which Qt's views do not have as styles.
bool CcFileDialog::eventFilter(QObject* watched, QEvent* event) {
  QAbstractItemView* view = nullptr;
  if (details_ && watched == details_->viewport()) view = details_;
  else if (list_ && watched == list_->viewport()) view = list_;
  if (!view) return QFileDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonRelease && (exStyle_ & LVS_EX_ONECLICKACTIVATE)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid() && mouse->modifiers() == Qt::NoModifier) {
      QFileDialog::eventFilter(watched, event);
      emit view->activated(index);
      return false;
    }
  } else if (event->type() == QEvent::MouseMove && (exStyle_ & LVS_EX_TRACKSELECT)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view->indexAt(mouse->position().toPoint());
    if (index.isValid() && mouse->buttons() == Qt::NoButton) view->setCurrentIndex(index);
  }
  return QFileDialog::eventFilter(watched, event);
}

int CcFileDialog::CollectSpec(const QString& spec, const QString& folder, CcMultiString* files) {
  std::free(files->Detach());
  if (spec.isEmpty()) return 0;
  const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
  QStringList names;
  if (spec.contains(u'"')) {
    qsizetype at = 0;
    for (;;) {
      const qsizetype open = spec.indexOf(u'"', at);
      if (open < 0) break;
      const qsizetype close = spec.indexOf(u'"', open + 1);
      if (close < 0) break;  // a quote without its partner ends the list
      names.append(spec.mid(open + 1, close - open - 1));
      at = close + 1;
    }
  } else {
    names.append(spec);
  }
  int count = 0;
  for (const QString& name : names) {
    if (name.isEmpty()) continue;
    const QString path = QDir::isAbsolutePath(name) ? name : base + name;
    files->Append(reinterpret_cast<const char16_t*>(path.utf16()));
    ++count;
  }
  return count;
}

void CcFileDialog::accept() {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  CollectSpec(edit ? edit->text() : QString(), directory().absolutePath(), &selected_);
  QFileDialog::accept();
}
