#include <Ccl/CcRichMsgBox.h>

#include <Ccl/CcButton.h>
#include <Ccl/CcReg.h>
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcWinApp.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/Fonts.h>
#include <Ccl/Icons.h>
#include <Ccl/Language.h>
#include <Ccl/Names.h>
#include <Ccl/ProductKey.h>
#include <Ccl/RichTextMarkup.h>
#include <Ccl/ErrorText.h>
#include <Ccl/_com_error.h>
#include <Ccl/RichText.h>
#include <Ccl/VisualStyles.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <Modules/Modules.h>

#include <algorithm>
#include <array>

namespace {

// Spacing of the box in dialog units.
constexpr int kLeftMargin = 10;
constexpr int kRightMargin = 10;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 7;
constexpr int kIconGap = 10;
constexpr int kContentGap = 7;
constexpr int kButtonMarginX = 7;
constexpr int kButtonMarginY = 4;
constexpr int kButtonGap = 7;
constexpr int kMinButtonWidth = 40;
constexpr int kInputGap = 7;
constexpr int kEdge = 2;

constexpr DWORD kVisible = 0x1;
constexpr DWORD kDisabledButton = 0x4;
constexpr DWORD kChildVisible = 0x50000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr UINT kDetailsShownLabel = 20;
constexpr UINT kDetailsHiddenLabel = 21;
constexpr UINT kApplicationTitle = 0xE000;
constexpr UINT kNoIconBeep = 0xFFFFFFFF;

QString FromText(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
CString ToText(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

CcRichMsgBox::Desktop& CurrentDesktop() {
  static CcRichMsgBox::Desktop desktop;
  return desktop;
}

void Beep(UINT type) {
  if (CurrentDesktop().beep) CurrentDesktop().beep(type);
  else QApplication::beep();
}

bool ShiftHeld() {
  if (CurrentDesktop().shiftHeld) return CurrentDesktop().shiftHeld();
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// The label of a button: the library's text in the user-interface language, else the built-in English one.
QString ButtonLabel(UINT id) {
  const CString loaded = CcLoadModuleString(CcGetResourceModule(), id, LANGIDFROMLCID(CcGetCurrentLcid()));
  if (!loaded.IsEmpty()) return FromText(loaded);
  switch (id) {
    case 1: return QStringLiteral("OK");
    case 2: return QStringLiteral("Cancel");
    case 3: return QStringLiteral("&Abort");
    case 4: return QStringLiteral("&Retry");
    case 5: return QStringLiteral("&Ignore");
    case 6: return QStringLiteral("&Yes");
    case 7: return QStringLiteral("&No");
    case 8: return QStringLiteral("Close");
    case 9: return QStringLiteral("Help");
    case 10: return QStringLiteral("&Try Again");
    case 11: return QStringLiteral("&Continue");
    case 16: return QStringLiteral("Do not show this message again");
    default: return {};
  }
}

QString DetailsLabel(bool shown) {
  const CString loaded = CcLoadModuleString(CcGetResourceModule(), shown ? kDetailsShownLabel : kDetailsHiddenLabel, 0);
  if (!loaded.IsEmpty()) return FromText(loaded);
  return shown ? QStringLiteral("&Details <<") : QStringLiteral("&Details >>");
}

QSize ScreenSize(const QWidget* widget) {
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

// The empty template the box is built on: all its controls are made at run time.
DialogTemplate BoxTemplate() {
  DialogTemplate box;
  box.cx = 187;
  box.cy = 41;
  box.fontFace = u"MS Shell Dlg";
  box.fontSize = 8;
  box.style = 0x80000000 | 0x10000000 | 0x04000000 | 0x00C00000 | 0x00080000 | 0x80 | 0x40 | 0x48 | 0x100 | 0x1;
  box.exStyle = 0x00010000;
  return box;
}


// The remembered answer of a message: true when the box is to be shown; *checked when it is shown only because
// Shift is held (its check box then starts checked).
bool ShouldShow(DWORD id, DWORD flags, bool* checked) {
  *checked = false;
  CcReg reg;
  const QString key = QStringLiteral("MessageBox_%1").arg(id, 0, 16);
  if (!reg.OpenUserKey(u"Client\\Messages", nullptr, reinterpret_cast<const char16_t*>(key.utf16()))) return true;
  DWORD value = 1;
  if (!reg.ReadDword(flags & CcRichMsgBox::kUseShowValue ? u"Show" : u"ShowAgain", &value)) return true;
  if (value != 0) return true;
  if (ShiftHeld()) {
    *checked = true;
    return true;
  }
  return false;
}

void RememberAnswer(DWORD id, bool checked) {
  CcReg reg(true);
  const QString key = QStringLiteral("MessageBox_%1").arg(id, 0, 16);
  if (reg.OpenUserKey(u"Client\\Messages", nullptr, reinterpret_cast<const char16_t*>(key.utf16())))
    reg.WriteDword(u"ShowAgain", checked ? 0 : 1);
}

QIcon LoadBoxIcon(const CcMsgBoxIcon& icon) {
  if (!icon.icon.isNull()) return icon.icon;
  if (icon.id == 0) return {};
  QIcon loaded = CcLoadIconResource(nullptr, icon.id, 32);
  if (loaded.isNull() && CcGetResourceModule()) loaded = CcLoadIconResource(CcGetResourceModule(), icon.id, 32);
  return loaded;
}

// The owner's window, disabled while the box runs, as the platform's message boxes keep their owner.
class SafeOwner {
 public:
  explicit SafeOwner(QWidget* owner) : window_(owner ? owner->window() : nullptr) {
    if (window_ && window_->isEnabled()) {
      window_->setEnabled(false);
      disabled_ = true;
    }
  }
  ~SafeOwner() {
    if (disabled_ && window_) window_->setEnabled(true);
  }
  QWidget* window() const { return window_; }

 private:
  QPointer<QWidget> window_;
  bool disabled_ = false;
};

}  // namespace

CcRichMsgBox::Desktop CcRichMsgBox::SetDesktop(Desktop desktop) {
  Desktop old = std::move(CurrentDesktop());
  CurrentDesktop() = std::move(desktop);
  return old;
}

CcRichMsgBox::CcRichMsgBox(QWidget* owner) : CcDialog(BoxTemplate(), owner) {
  SetHostKind(kMessageBoxHost);
  setWindowModality(Qt::ApplicationModal);
  SetAccelerators({{QKeySequence(Qt::CTRL | Qt::Key_C), kCopyCommand},
                   {QKeySequence(Qt::CTRL | Qt::Key_Insert), kCopyCommand},
                   {QKeySequence(Qt::ALT | Qt::Key_X), kDetailsCommand}});
}

CcRichMsgBox::~CcRichMsgBox() = default;

int CcRichMsgBox::AutomaticAnswer(DWORD flags) {
  DWORD d = flags & 0xF00;
  if (d == 0x300) d = 0x100;
  switch (flags & 0xF) {
    case 0: return IDOK;
    case 1: return d == 0 ? IDOK : d == 0x100 ? IDCANCEL : 0;
    case 2: return d == 0 ? IDABORT : d == 0x100 ? IDRETRY : d == 0x200 ? IDIGNORE : 0;
    case 3: return d == 0 ? IDYES : d == 0x100 ? IDNO : d == 0x200 ? IDCANCEL : 0;
    case 4: return d == 0 ? IDYES : d == 0x100 ? IDNO : 0;
    case 5: return d == 0 ? IDRETRY : d == 0x100 ? IDCANCEL : 0;
    case 6: return d == 0 ? IDCANCEL : d == 0x100 ? 10 : d == 0x200 ? 11 : 0;
    default: return 0;
  }
}

void CcRichMsgBox::SetupButtons() {
  buttons_.clear();
  for (UINT id : {1u, 3u, 4u, 5u, 6u, 7u, 2u, 9u, 10u, 11u, 16u}) buttons_.push_back({id, ButtonLabel(id), 0});
  defaultId_ = escapeId_ = -1;
  const DWORD d = flags_ & 0xF00;
  auto show = [this](UINT id, bool isDefault, bool isEscape) {
    for (BTNDATA& button : buttons_)
      if (button.id == id) button.flags |= kVisible;
    if (isDefault) defaultId_ = static_cast<int>(id);
    if (isEscape) escapeId_ = static_cast<int>(id);
  };
  switch (flags_ & 0xF) {
    case 0: show(IDOK, true, true); break;
    case 1: show(IDOK, d == 0, false); show(IDCANCEL, d == 0x100, true); break;
    case 2: show(IDABORT, d == 0, false); show(IDRETRY, d == 0x100, false); show(IDIGNORE, d == 0x200, false); break;
    case 3: show(IDYES, d == 0, false); show(IDNO, d == 0x100, false); show(IDCANCEL, d == 0x200, true); break;
    case 4: show(IDYES, d == 0, false); show(IDNO, d == 0x100, false); break;
    case 5: show(IDRETRY, d == 0, false); show(IDCANCEL, d == 0x100, true); break;
    case 6: show(IDCANCEL, d == 0, true); show(10, d == 0x100, false); show(11, d == 0x200, false); break;
    default: break;
  }
  if (flags_ & kHelpButton) show(IDHELP, d == 0x300, false);
  if (flags_ & kDontShowCheck) show(kCheckBoxId, false, false);
}

void CcRichMsgBox::SetupIcon() {
  if (flags_ & kCallerIcon) return;
  DWORD type = flags_ & 0x70;
  const DWORD set = flags_ & 0xF;
  if (type == 0 && (set == 0 || set == 1 || set == 3 || set == 4)) {
    type = 0x30;
    flags_ |= type;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QStyle* style = QApplication::style();
  switch (type) {
    case 0x10: icon_ = style->standardIcon(QStyle::SP_MessageBoxCritical); break;
    case 0x20: icon_ = style->standardIcon(QStyle::SP_MessageBoxQuestion); break;
    case 0x30: icon_ = style->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case 0x40: icon_ = style->standardIcon(QStyle::SP_MessageBoxInformation); break;
    default: break;
  }
}

int CcRichMsgBox::IconKind() const {
  switch (flags_ & 0x70) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

BOOL CcRichMsgBox::OnInitDialog() {
  QFont font;
  if (CcGetSystemFont(&font, CcSystemFont::kMessage)) setFont(font);
  setWindowTitle(caption_);
  scaleX_ = units().toPixelsX(1000);
  scaleY_ = units().toPixelsY(1000);
  if (!text_.isEmpty()) {
    createTextControl();
    if (!textControl_) return FALSE;
  }
  iconControl_ = new QLabel(this);
  iconControl_->setEnabled(false);
  iconControl_->setObjectName(QStringLiteral("icon"));
  if (!icon_.isNull()) {
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconControl_->setPixmap(icon_.pixmap(side, side));
    iconSize_ = QSize(side, side);
    // The picture draws as it is, not greyed like a disabled control's.
    iconControl_->setEnabled(true);
    iconControl_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (flags_ & kInputBox) {
    inputField_ = new QLineEdit(input_, this);
    if (extraFlags_ & kHideInput) inputField_->setEchoMode(QLineEdit::Password);
    addItem(kInputId, inputField_, kChildVisible | kTabStop | 0x80, u"Edit");
    connect(inputField_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  }
  if (!details_.isEmpty()) buttons_.push_back({kDetailsCommand, DetailsLabel(false), kVisible});
  if (!(flags_ & kHelpButton) && HasHelp()) CreateHelpButton(true);
  createButtons();
  arrange(true);
  if (escapeId_ == -1) setWindowFlag(Qt::WindowCloseButtonHint, false);
  if (defaultId_ != -1) {
    if (auto* button = qobject_cast<QPushButton*>(item(defaultId_))) {
      button->setDefault(true);
      if (!inputField_) button->setFocus(Qt::OtherFocusReason);
    }
  }
  if (inputField_) {
    inputField_->setFocus(Qt::OtherFocusReason);
    if (extraFlags_ & kSelectInput) inputField_->selectAll();
    else inputField_->end(false);
  }
  updateOk();
  return FALSE;  // the focus is set
}

void CcRichMsgBox::createTextControl() {
  DWORD options = CcRichEditCtrl::kNoContextMenu | CcRichEditCtrl::kTransparentOnTheme;
  if (extraFlags_ & kClickableLinks) options |= CcRichEditCtrl::kClickableLinks;
  textControl_ = new CcRichEditCtrl(this, options);
  textControl_->setObjectName(QStringLiteral("text"));
  textControl_->setFrameShape(QFrame::NoFrame);
  textControl_->SetReadOnly(true);
  textControl_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textControl_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textControl_->setFocusPolicy(Qt::ClickFocus);
  if (!(CcGetVisualStyleFlags(3) & kCcStyleThemedDialogs))
    textControl_->SetBackgroundColor(palette().color(QPalette::Window));
  textControl_->setFont(font());
  QString rtf = text_;
  if (!isRtf_) {
    CString converted = ToText(QStringLiteral("$RTF+") + text_);
    CcConvertRichText(converted);
    rtf = FromText(converted);
  }
  textControl_->SetRtf(rtf);
  measureText();
}

// The narrowest width at which the text is no taller than at half the screen's width.
void CcRichMsgBox::measureText() {
  const QSize size = textControl_->NarrowestContentSize(ScreenSize(this).width());
  textSize_ = QSize(std::max(300, size.width()) + 2, size.height());
}

void CcRichMsgBox::createButtons() {
  buttonSize_ = QSize(pixelsX(kMinButtonWidth), 0);
  const QFontMetrics metrics(font());
  for (const BTNDATA& data : buttons_) {
    if (!(data.flags & kVisible)) continue;
    QWidget* control = nullptr;
    if (data.id == kCheckBoxId) {
      checkBox_ = new QCheckBox(data.label, this);
      checkBox_->setChecked(checked_);
      control = checkBox_;
      addItem(static_cast<int>(data.id), control, kChildVisible | kTabStop | 0x2, u"Button");
    } else {
      auto* button = new QPushButton(data.label, this);
      button->setAutoDefault(false);
      const QSize text = metrics.size(Qt::TextShowMnemonic, data.label);
      buttonSize_ = buttonSize_.expandedTo(text);
      control = button;
      addItem(static_cast<int>(data.id), control, kChildVisible | kTabStop, u"Button");
    }
    control->setEnabled(!(data.flags & kDisabledButton));
    control->show();
  }
  buttonSize_ += QSize(2 * pixelsX(kButtonMarginX), 2 * pixelsY(kButtonMarginY));
}

void CcRichMsgBox::arrange(bool center) {
  const QSize screen = ScreenSize(this);
  QSize text = textControl_ ? textSize_ : QSize(std::max(textSize_.width(), 300), 0);
  if (textControl_) {
    const int limit = screen.height() * 4 / 5;
    if (text.height() > limit) {
      text.setHeight(limit);
      textControl_->viewport()->setAutoFillBackground(true);
      textControl_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
  }
  int contentWidth = text.width();
  int contentHeight = text.height();
  int textStart = 0;
  if (!iconSize_.isEmpty()) {
    contentWidth += iconSize_.width() + pixelsX(kIconGap);
    contentHeight = std::max(text.height(), iconSize_.height());
    textStart = iconSize_.width() + pixelsX(kIconGap);
  }
  // The field's text height and its edges, and never less than the field needs to show its text unclipped.
  const int inputHeight = inputField_ ? std::max(QFontMetrics(inputField_->font()).size(0, QStringLiteral("Wg")).height() + 2 * kEdge,
                                                 inputField_->sizeHint().height())
                                      : 0;
  int count = 0;
  for (const BTNDATA& data : buttons_)
    if ((data.flags & kVisible) && data.id != kCheckBoxId) ++count;
  const int buttonsWidth = count * buttonSize_.width() + std::max(0, count - 1) * pixelsX(kButtonGap);
  const int width = std::max(contentWidth, buttonsWidth) + pixelsX(kLeftMargin) + pixelsX(kRightMargin);
  int height = pixelsY(kTopMargin) + contentHeight + pixelsY(kContentGap) + buttonSize_.height() + pixelsY(kBottomMargin);
  if (inputField_) height += 2 * pixelsY(kInputGap) + inputHeight;
  const int buttonsTop = height - buttonSize_.height() - pixelsY(kBottomMargin);
  int total = height;
  if (checkBox_) {
    checkBox_->setChecked(checked_);
    checkBox_->setGeometry(pixelsX(kLeftMargin), height, text.width(), buttonSize_.height());
    total += buttonSize_.height() + pixelsY(kBottomMargin);
  }
  setFixedSize(width, total);
  if (center || !laidOut_) {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = owner ? owner->geometry() : QRect(QPoint(0, 0), screen);
    move(area.center() - QPoint(width / 2, total / 2));
  }
  laidOut_ = true;
  iconControl_->setGeometry(pixelsX(kLeftMargin), pixelsY(kTopMargin), iconSize_.width(), iconSize_.height());
  int textY = pixelsY(kTopMargin);
  if (!inputField_ && iconSize_.height() > text.height()) textY += (iconSize_.height() - text.height()) / 2;
  const int textX = (width - text.width() - pixelsX(kRightMargin) + textStart) / 2;
  if (textControl_) textControl_->setGeometry(textX, textY, text.width(), text.height());
  if (inputField_)
    inputField_->setGeometry(textX, textY + text.height() + pixelsY(kInputGap), text.width(), inputHeight);
  int x = inputField_ ? width - buttonsWidth - pixelsX(kRightMargin) : (width - buttonsWidth) / 2;
  for (const BTNDATA& data : buttons_) {
    if (!(data.flags & kVisible) || data.id == kCheckBoxId) continue;
    if (QWidget* button = item(static_cast<int>(data.id))) button->setGeometry(x, buttonsTop, buttonSize_.width(), buttonSize_.height());
    x += buttonSize_.width() + pixelsX(kButtonGap);
  }
  buttonsTop_ = buttonsTop;
  ArrangeLayout();
}

// The box lays out its controls itself; only its help button keeps its place beside the buttons.
void CcRichMsgBox::ArrangeLayout() {
  if (CcButton* help = HelpButton())
    help->setGeometry(pixelsX(kRightMargin), buttonsTop_, 20 + 2 * kEdge, buttonSize_.height());
}

BOOL CcRichMsgBox::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED && code != 1) return TRUE;
  switch (id) {
    case kCheckBoxId:
      checked_ = !checked_;
      if (checkBox_) checkBox_->setChecked(checked_);
      return TRUE;
    case kInputId: return TRUE;
    case kCopyCommand: copy(); return TRUE;
    case kDetailsCommand: toggleDetails(); return TRUE;
    case IDHELP: ShowHelp(this); return TRUE;
    default: validateAndEnd(id); return TRUE;
  }
}

void CcRichMsgBox::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Pause && (modifiers & Qt::ControlModifier))) {
    if (escapeId_ != -1) end(escapeId_);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    // The focused button (the check box too) is the one Enter presses.
    if (QWidget* focused = focusWidget(); focused && (qobject_cast<QPushButton*>(focused) || focused == checkBox_)) {
      const int id = itemId(focused);
      if (id != 0) defaultId_ = id;
    }
    if (defaultId_ != -1) validateAndEnd(defaultId_);
    return;
  }
  if (textControl_ && focusWidget() != textControl_ && focusWidget() != inputField_) {
    QApplication::sendEvent(textControl_, event);
    if (event->isAccepted()) return;
  }
  CcDialog::keyPressEvent(event);
}

// Closing the window is the escape button, when the box has one.
void CcRichMsgBox::reject() {
  if (escapeId_ != -1) end(escapeId_);
}

QString CcRichMsgBox::trimmedInput() const {
  QString text = inputField_ ? inputField_->text() : input_;
  if (extraFlags_ & kTrimLeading) {
    qsizetype n = 0;
    while (n < text.size() && text[n].isSpace()) ++n;
    text.remove(0, n);
  }
  if (extraFlags_ & kTrimTrailing) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace()) --n;
    text.truncate(n);
  }
  return text;
}

void CcRichMsgBox::updateOk() {
  if (!inputField_ || !(extraFlags_ & kInputRequired)) return;
  if (QWidget* ok = item(IDOK)) ok->setEnabled(!trimmedInput().isEmpty());
}

void CcRichMsgBox::validateAndEnd(int id) {
  if (inputField_ && extraFlags_ != 0 && id == IDOK) {
    const QString text = trimmedInput();
    if (text != inputField_->text()) inputField_->setText(text);
    if ((extraFlags_ & kInputRequired) && text.isEmpty()) {
      Beep(flags_ & 0xF0);
      inputField_->setFocus(Qt::OtherFocusReason);
      return;
    }
    if (extraFlags_ & kXmlCharacters) {
      for (QChar c : text)
        if (!CcIsValidXmlChar(c.unicode())) {
          end(id + kInvalidInput);
          return;
        }
    }
  }
  end(id);
}

void CcRichMsgBox::end(int id) {
  if (ended_) return;
  ended_ = true;
  if (checkBox_) {
    checked_ = checkBox_->isChecked();
    if (dontShowId_ != 0) RememberAnswer(dontShowId_, checked_);
  }
  if (inputField_) input_ = inputField_->text();
  EndDialog(id);
}

void CcRichMsgBox::copy() {
  if (inputField_ && inputField_->hasFocus()) {
    inputField_->copy();
    return;
  }
  if (!textControl_) return;
  if (textControl_->textCursor().hasSelection()) {
    textControl_->copy();
    return;
  }
  const QTextCursor kept = textControl_->textCursor();
  textControl_->selectAll();
  textControl_->copy();
  textControl_->setTextCursor(kept);
}

void CcRichMsgBox::toggleDetails() {
  if (details_.isEmpty() || !textControl_) return;
  detailsShown_ = !detailsShown_;
  QString message = text_;
  if (!isRtf_) {
    CString converted = ToText(QStringLiteral("$RTF+") + text_);
    CcConvertRichText(converted);
    message = FromText(converted);
  }
  textControl_->SetRtf(message);
  if (detailsShown_) {
    QTextCursor cursor = textControl_->textCursor();
    cursor.movePosition(QTextCursor::End);
    textControl_->setTextCursor(cursor);
    if (isRtf_) {
      textControl_->SetRtf(details_, true);
    } else {
      CString converted = ToText(QStringLiteral("$RTF+\n") + details_);
      CcConvertRichText(converted);
      textControl_->SetRtf(FromText(converted), true);
    }
    textControl_->moveCursor(QTextCursor::Start);
  }
  textSize_.setHeight(textControl_->ContentSize(textSize_.width()).height());
  if (auto* button = qobject_cast<QPushButton*>(item(kDetailsCommand))) button->setText(DetailsLabel(detailsShown_));
  arrange(false);
}

namespace {

CString ProgramPath() {
  std::array<WCHAR, 1024> path{};
  GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return CString(path.data());
}

}  // namespace

CString CcDefaultCaption() {
  if (CcWinApp* app = CcWinApp::Current(); app && !app->Name().IsEmpty()) return app->Name();
  CString caption = CcGetProductName(true);
  if (caption.GetLength() > 259) caption = caption.Left(259);
  if (caption.IsEmpty()) caption = CcLoadText(CcTextId(kApplicationTitle));
  if (caption.IsEmpty()) caption = ProgramPath();
  return caption;
}

int CcRichMessageBoxEx(DWORD dontShowId, QWidget* owner, CcTextOrId caption, CcTextOrId text, CcTextOrId details,
                       DWORD flags, const CcMsgBoxIcon& icon, CcTextOrId helpTopic, DWORD extraFlags,
                       CcRichMsgBox** box) {
  bool checked = false;
  if (dontShowId != 0 && (flags & (CcRichMsgBox::kDontShowCheck | CcRichMsgBox::kUseShowValue)) &&
      !ShouldShow(dontShowId, flags, &checked))
    return CcRichMsgBox::AutomaticAnswer(flags);
  const CString captionText = caption ? CcLoadText(caption) : CcDefaultCaption();
  SafeOwner safeOwner(owner);
  CcRichMsgBox dialog(safeOwner.window());
  dialog.SetHelpTopic(nullptr, helpTopic);
  dialog.SetCaption(FromText(captionText.IsEmpty() ? CcDefaultCaption() : captionText));
  if (details) dialog.SetDetails(FromText(CcLoadText(details)));
  const QIcon loaded = LoadBoxIcon(icon);
  if (!loaded.isNull()) {
    dialog.SetBoxIcon(loaded);
    flags |= CcRichMsgBox::kCallerIcon;
  }
  dialog.SetDontShowId(dontShowId);
  if (extraFlags != 0) dialog.SetExtraFlags(extraFlags);
  dialog.SetFlags(flags);
  dialog.SetupButtons();
  dialog.SetupIcon();
  flags = dialog.Flags();
  QString message = FromText(CcLoadText(text));
  bool rtf = (flags & CcRichMsgBox::kRtf) != 0;
  if (!rtf) {
    if (flags & CcRichMsgBox::kDebug) message.prepend(QStringLiteral("DEBUG: "));
    if (message.startsWith(QStringLiteral("$RTF+"))) {
      CString converted = ToText(message);
      CcConvertRichText(converted);
      message = FromText(converted);
      rtf = true;
    }
  }
  dialog.SetText(message, rtf);
  if (flags & CcRichMsgBox::kDontShowCheck) {
    if (dontShowId != 0 && !ShouldShow(dontShowId, flags & ~CcRichMsgBox::kUseShowValue, &checked))
      return CcRichMsgBox::AutomaticAnswer(flags);
    dialog.SetCheckState(checked);
  }
  if (!(flags & CcRichMsgBox::kInputBox)) {
    const DWORD type = flags & 0xF0 & ~CcRichMsgBox::kCallerIcon;
    Beep(type == 0x10 || type == 0x20 || type == 0x30 || type == 0x40 ? type : kNoIconBeep);
  }
  if (box) *box = &dialog;
  const INT_PTR result = dialog.DoModal();
  if (box) *box = nullptr;
  return static_cast<int>(result);
}

int CcRichMessageBox(QWidget* owner, CcTextOrId caption, CcTextOrId text, DWORD flags, const CcMsgBoxIcon& icon,
                     CcTextOrId helpTopic) {
  return CcRichMessageBoxEx(0, owner, caption, text, nullptr, flags, icon, helpTopic, 0, nullptr);
}

int CcInputBox(CString& text, QWidget* owner, CcTextOrId caption, CcTextOrId prompt, DWORD extraFlags,
               const CcMsgBoxIcon& icon, CcTextOrId helpTopic, CcRichMsgBox** box) {
  const CString captionText = caption ? CcLoadText(caption) : CcDefaultCaption();
  SafeOwner safeOwner(owner);
  CcRichMsgBox dialog(safeOwner.window());
  dialog.SetHelpTopic(nullptr, helpTopic);
  dialog.SetCaption(FromText(captionText.IsEmpty() ? CcDefaultCaption() : captionText));
  DWORD flags = CcRichMsgBox::kInputBox | 0x1;  // OK and Cancel
  const QIcon loaded = LoadBoxIcon(icon);
  if (!loaded.isNull()) {
    dialog.SetBoxIcon(loaded);
    flags |= CcRichMsgBox::kCallerIcon;
  }
  if (extraFlags != 0) dialog.SetExtraFlags(extraFlags);
  dialog.SetFlags(flags);
  dialog.SetupButtons();
  if (!loaded.isNull()) dialog.SetupIcon();
  const QString message = FromText(CcLoadText(prompt));
  dialog.SetText(message, message.startsWith(QStringLiteral("{\\rtf")));
  dialog.SetInputText(FromText(text));
  if (box) *box = &dialog;
  const INT_PTR result = dialog.DoModal();
  if (box) *box = nullptr;
  text = ToText(dialog.InputText());
  return static_cast<int>(result);
}

CString CcFormatComErrorRtf(const _com_error& error, CString* details, bool debug) {
  BSTR formatted = CcFormatComError(error, CC_ERROR_UNKNOWN_TEXT);
  QString description = formatted ? QString::fromUtf16(formatted, SysStringLen(formatted)) : QString();
  SysFreeString(formatted);
  if (debug) description.prepend(QStringLiteral("$RTF+$B+$RED+DEBUG: $RED-$B-$NL"));
  description.replace(u'\\', QStringLiteral("\\\\"));
  description.replace(u'\n', QStringLiteral("\\par "));
  description.replace(u'{', QStringLiteral("\\{"));
  description.replace(u'}', QStringLiteral("\\}"));
  description.replace(QStringLiteral("\\\\;"), QStringLiteral("\\u59  "));
  BSTR sourceText = error.Source();
  QString source = sourceText ? QString::fromUtf16(sourceText, SysStringLen(sourceText)) : QString();
  SysFreeString(sourceText);
  if (source.isEmpty()) {
    CcWinApp* app = CcWinApp::Current();
    source = FromText(app && !app->Name().IsEmpty() ? app->Name() : ProgramPath());
  }
  int points = 0;
  const CString face = CcGetDialogFontName(&points);
  QString message = FromText(CcRtfDocumentHeader(face.GetString(), points));
  QString more = FromText(CcRtfDocumentHeader(face.GetString(), points));
  more += QStringLiteral("\\par\\par\\b Error code:\\b0\\par\\pard\\li720 0x%1\\par\\pard\\b Source:\\b0\\par\\pard\\li720 %2\\par")
              .arg(QString::number(static_cast<uint>(error.Error()), 16).toUpper(), source);
  if (description.startsWith(QStringLiteral("$RTF+")))
    description = FromText(CcMarkupToRtf(reinterpret_cast<const char16_t*>(description.utf16())));
  const QStringList parts = description.split(u';');
  if (parts.isEmpty()) {
    message += description;
  } else {
    message += parts.front();
    if (parts.size() > 1) {
      more += QStringLiteral("\\par\\pard\\b History:\\b0\\par");
      for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (!part.isEmpty()) more += QStringLiteral("\\pard\\li720 %1\\par").arg(part);
      }
    }
  }
  message += u'}';
  more += u'}';
  if (details) *details = ToText(more);
  return ToText(message);
}

int CcComErrorMessageBox(QWidget* owner, CcTextOrId caption, const _com_error& error, DWORD flags,
                         const CcMsgBoxIcon& icon, CcRichMsgBox** box) {
  CString details;
  const CString message = CcFormatComErrorRtf(error, &details, (flags & CcRichMsgBox::kDebug) != 0);
  return CcRichMessageBoxEx(0, owner, caption, message.GetString(), details.GetString(),
                            (flags & ~CcRichMsgBox::kDebug) | CcRichMsgBox::kRtf, icon, nullptr, 0, box);
}
