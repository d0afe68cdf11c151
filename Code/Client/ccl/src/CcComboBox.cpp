#include <Ccl/CcComboBox.h>

#include <Ccl/CcComboEdit.h>
#include <Ccl/SysColor.h>

#include <QCompleter>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Keys whose release never completes the typed text.
bool NeverCompletes(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Cancel: case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
    case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
    case Qt::Key_Delete: case Qt::Key_F4:
      return true;
    case Qt::Key_3: case Qt::Key_9: return modifiers & Qt::KeypadModifier;
    default: return false;
  }
}

void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
  painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
  painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

void FrameRect(QPainter& painter, const QRect& r, const QColor& color) { Draw3dRect(painter, r, color, color); }

}  // namespace

CcComboBox::CcComboBox(QWidget* parent, DWORD options) : QComboBox(parent), options_(options) {
  readColors();
  setMouseTracking(true);  // the pointer's moves reach the hover tracking as the platform's do
  hover_.setInterval(10);
  connect(&hover_, &QTimer::timeout, this, [this] {
    if (options_ & kFlat) timerStep();
  });
}

CcComboBox::~CcComboBox() {
  if (autoComplete_) autoComplete_->Detach();
  autoComplete_.Reset();
}

DWORD CcComboBox::AutoCompleteOptions(DWORD options) { return ((options >> 2) & 0x7) | (options & 0x20); }

CcComboEdit* CcComboBox::BindEdit() {
  if (!edit_) {
    edit_ = new CcComboEdit(this);
    edit_->SetComboBox(this);
    setEditable(true);
    setLineEdit(edit_);
  }
  options_ |= kBoundEdit;
  hookEdit();
  return edit_;
}

QLineEdit* CcComboBox::EditWindow() const {
  if ((options_ & kBoundEdit) && edit_) return edit_;
  return lineEdit();
}

int CcComboBox::FindString(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
  return -1;
}

int CcComboBox::FindStringExact(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool CcComboBox::SetCurSel(int index) {
  if (index < 0 || index >= count()) return false;
  QSignalBlocker quiet(this);
  setCurrentIndex(index);
  if (QLineEdit* edit = EditWindow()) edit->setText(itemText(index));
  return true;
}

void CcComboBox::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (created_) return;
  created_ = true;
  hookEdit();
  setUpAutoComplete();
}

// The platform's combo box completes nothing by itself: Qt's own completer of an editable combo box is taken
// off; the autocompletion options bring the library's.
void CcComboBox::hookEdit() {
  QLineEdit* edit = EditWindow();
  if (!edit || edit == hookedEdit_) return;
  if (edit->completer() && (!autoComplete_ || !autoComplete_->IsAttached())) setCompleter(nullptr);
  edit->installEventFilter(this);
  hookedEdit_ = edit;
  connect(edit, &QObject::destroyed, this, [this, edit] {
    if (hookedEdit_ == edit) hookedEdit_ = nullptr;
  });
}

void CcComboBox::setUpAutoComplete() {
  if (!(options_ & kAutoCompleteMask)) {
    if (autoComplete_) autoComplete_->Detach();
    autoComplete_.Reset();
    return;
  }
  if (!autoComplete_) autoComplete_ = ComPtr<CcAutoComplete>(new CcAutoComplete);
  QLineEdit* edit = EditWindow();
  if (edit && !autoComplete_->IsAttached() && !autoComplete_->CompletionObject())
    autoComplete_->Attach(edit, AutoCompleteOptions(options_));
}

bool CcComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == hookedEdit_) {
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (typeAhead(key->key(), key->modifiers())) return true;
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      hasFocus_ = event->type() == QEvent::FocusIn;
      if (options_ & kFlat) frame(hasFocus_ ? kFrameHot : kFrameNormal);
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// The selection counts as current only while the edit still shows its text: once the user has typed over it,
// the typed text is completed again from the first entry it begins.
bool CcComboBox::typeAhead(int key, Qt::KeyboardModifiers modifiers) {
  if (!(options_ & kTypeAhead) || (modifiers & Qt::ControlModifier) || NeverCompletes(key, modifiers)) return false;
  QLineEdit* edit = EditWindow();
  if (!edit) return false;
  const QString text = edit->text();
  const int typed = static_cast<int>(text.size());
  const int selected = currentIndex();
  const int current = selected >= 0 && itemText(selected) == text ? selected : -1;
  const int found = FindString(text);
  if (found < 0 || found == current) return false;
  SetCurSel(found);
  edit->setSelection(typed, static_cast<int>(itemText(found).size()) - typed);
  return true;
}

void CcComboBox::showPopup() {
  if ((options_ & kBoundEdit) && EditWindow()) {
    const int found = FindString(EditWindow()->text());
    if (found >= 0) SetCurSel(found);
  }
  QComboBox::showPopup();
}

void CcComboBox::hidePopup() {
  QComboBox::hidePopup();
  QLineEdit* edit = EditWindow();
  if (!(options_ & kBoundEdit) || !edit) return;
  if (currentIndex() >= 0) edit->setText(itemText(currentIndex()));
  edit->setFocus(Qt::PopupFocusReason);
}

void CcComboBox::readColors() {
  highlight_ = GetSysColor(COLOR_BTNHIGHLIGHT);
  shadow_ = GetSysColor(COLOR_BTNSHADOW);
  face_ = GetSysColor(COLOR_BTNFACE);
}

void CcComboBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) readColors();
  QComboBox::changeEvent(event);
}

bool CcComboBox::pointerInside() const { return rect().contains(mapFromGlobal(QCursor::pos())); }

void CcComboBox::frame(int) { update(); }

void CcComboBox::timerStep() {
  if (buttonDown_) {
    hover_.stop();
    if (hotDrawn_) {
      frame(kFramePressed);
      hotDrawn_ = false;
    }
  } else if (pointerInside() || hasFocus_) {
    if (!hotDrawn_) {
      frame(kFrameHot);
      hotDrawn_ = true;
    }
  } else {
    hover_.stop();
    if (hotDrawn_) {
      frame(kFrameNormal);
      hotDrawn_ = false;
    }
  }
}

void CcComboBox::mouseMoveEvent(QMouseEvent* event) {
  if (options_ & kFlat) {
    hover_.start();
    timerStep();
  }
  QComboBox::mouseMoveEvent(event);
}

void CcComboBox::mousePressEvent(QMouseEvent* event) {
  buttonDown_ = true;
  QComboBox::mousePressEvent(event);
}

void CcComboBox::mouseReleaseEvent(QMouseEvent* event) {
  buttonDown_ = false;
  if (options_ & kFlat) update();
  QComboBox::mouseReleaseEvent(event);
}

void CcComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  hasFocus_ = true;
  if (options_ & kFlat) frame(kFrameHot);
}

void CcComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  hasFocus_ = hasFocus();
  if (options_ & kFlat) frame(hasFocus_ ? kFrameHot : kFrameNormal);
}

// The platform's combo box is painted first; the flat frame goes over its edges.
void CcComboBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  if (!(options_ & kFlat)) return;
  QPainter painter(this);
  const bool hot = pointerInside() || hasFocus_ || hasFocus();
  if (buttonDown_ && pointerInside()) DrawFrame(kFramePressed, shadow_, highlight_, &painter);
  else if (hot) DrawFrame(kFrameHot, shadow_, highlight_, &painter);
  else DrawFrame(kFrameNormal, face_, face_, &painter);
}

void CcComboBox::DrawFrame(int kind, COLORREF topLeft, COLORREF bottomRight, QPainter* painter) {
  if (!painter) {
    update();
    return;
  }
  frameKind_ = kind;
  const QColor face = CcQColor(face_), highlight = CcQColor(highlight_), shadow = CcQColor(shadow_);
  QRect r = rect();
  Draw3dRect(*painter, r, CcQColor(topLeft), CcQColor(bottomRight));
  r.adjust(1, 1, -1, -1);
  FrameRect(*painter, r, isEnabled() ? face : highlight);
  r.adjust(1, 1, -1, -1);
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  QRect button(r.right() - thumb + 1, r.top(), thumb, r.height());
  FrameRect(*painter, button, face);
  button.adjust(1, 1, -1, -1);
  FrameRect(*painter, button, face);
  if (!isEnabled()) return;
  button.adjust(0, -1, 0, 1);
  switch (kind) {
    case kFrameNormal:
      FrameRect(*painter, button, highlight);
      FrameRect(*painter, button.adjusted(-1, 0, 0, 0), highlight);
      break;
    case kFrameHot: Draw3dRect(*painter, button, highlight, shadow); break;
    case kFramePressed: Draw3dRect(*painter, button.translated(1, 1), shadow, highlight); break;
    default: break;
  }
}
