// The help part of the layout: the window's help reference, its help button and the showing of its help.
#include <Ccl/CcControlLayout.h>

#include <Ccl/CcButton.h>
#include <Ccl/CcHelpViewer.h>
#include <Ccl/Icons.h>
#include <Ccl/VisualStyles.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

namespace {

constexpr WORD kHelpFileIcon = 0xFF04;
constexpr WORD kWebHelpIcon = 0xFF05;
constexpr UINT kHelpToolTip = 9;
constexpr DWORD kThemedBackgrounds = 0x2;

// The button's picture from the library's resource module; the desktop style's help picture when the module has
// none, so that a help reference always gets its button.
QIcon HelpIcon(bool web) {
  QIcon icon = CcLoadIconResource(CcGetResourceModule(), web ? kWebHelpIcon : kHelpFileIcon, 16);
  if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
    icon = QApplication::style()->standardIcon(web ? QStyle::SP_DriveNetIcon : QStyle::SP_DialogHelpButton);
  return icon;
}

QString HelpToolTip(LCID language) {
  CString text = CcLoadModuleString(CcGetResourceModule(), kHelpToolTip, LANGIDFROMLCID(language));
  return text.IsEmpty() ? QStringLiteral("Help") : QString::fromUtf16(text.GetString(), text.GetLength());
}

QString FromText(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

// The wait cursor while the help is being handed on.
class WaitCursor {
 public:
  WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      set_ = true;
    }
  }
  ~WaitCursor() {
    if (set_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool set_ = false;
};

}  // namespace

void CcControlLayout::SetHelpTopic(const char16_t* file, CcTextOrId reference, int referenceControlId) {
  helpId_ = 0;
  helpTopic_.clear();
  helpReferenceId_ = referenceControlId;
  webHelp_ = file == kCcHelpWebAddress;
  if (webHelp_) file = nullptr;
  const bool text = reference && !CcIsTextId(reference);
  if (!file && text && CcHelpViewer::IsUrl(QString::fromUtf16(reference))) webHelp_ = true;
  if (webHelp_) {
    helpFile_.clear();
    helpTopic_ = text ? QString::fromUtf16(reference) : FromText(CcLoadText(reference));
    return;
  }
  if (!reference) {
    helpFile_.clear();
    return;
  }
  helpFile_ = file ? QString::fromUtf16(file) : QString();
  if (!text) {
    helpId_ = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(reference));
    return;
  }
  const QString value = QString::fromUtf16(reference);
  const qsizetype semicolon = value.indexOf(u';');
  if (semicolon >= 0) {
    helpFile_ = value.left(semicolon);
    helpTopic_ = value.mid(semicolon + 1);
  } else if (!file) {
    helpFile_ = value;
  } else {
    helpTopic_ = value;
  }
  if (!helpFile_.isEmpty() && helpTopic_.startsWith(u'#')) {
    // As the C library reads a number: leading digits, 0 for none.
    const QString digits = helpTopic_.mid(1).trimmed();
    qsizetype n = 0;
    while (n < digits.size() && digits[n].isDigit()) ++n;
    helpId_ = digits.left(n).toULong();
    helpTopic_.clear();
  }
}

bool CcControlLayout::HasHelp() const {
  if (webHelp_) return !helpTopic_.isEmpty();
  return !helpFile_.isEmpty() && (!helpTopic_.isEmpty() || helpId_ != 0);
}

bool CcControlLayout::CreateHelpButton(bool force) {
  if (hostKind_ == kMessageBoxHost && !force) return false;
  if (helpReferenceId_ == -1) return false;
  if (helpFile_.isEmpty() && !webHelp_) return false;
  if (helpTopic_.isEmpty() && helpId_ == 0) return false;
  const QIcon icon = HelpIcon(webHelp_);
  if (icon.isNull()) return false;
  DWORD options = CcButton::kStates;
  if (CcGetVisualStyleFlags(3) & kThemedBackgrounds) options |= CcButton::kTransparent;
  CcButton* button = MakeHelpButton(helpReferenceId_, options);
  if (!button) return false;
  button->setText(QString());
  button->SetIcon(icon);
  button->SetToolTipText(HelpToolTip(languageId_));
  return true;
}

bool CcControlLayout::OnHelpInfo(const CcHelpInfo& info) {
  if (info.contextType != CcHelpInfo::kWindow) return false;
  if (!helpFile_.isEmpty()) {
    if (info.contextId != 0) {
      CcHelpRequest request;
      request.file = helpFile_;
      request.contextId = info.contextId;
      request.owner = info.item ? info.item : GetLayoutWnd();
      WaitCursor wait;
      return CcHelpViewer::Show(request);
    }
    return ShowHelp(info.item);
  }
  if (webHelp_ && !helpTopic_.isEmpty()) {
    CcHelpRequest request;
    request.topic = helpTopic_;
    request.web = true;
    CcHelpViewer::Show(request);
  }
  return false;
}

bool CcControlLayout::ShowHelp(QWidget* owner) {
  QWidget* window = GetLayoutWnd();
  CcHelpRequest request;
  if (!helpFile_.isEmpty() && window) {
    request.file = helpFile_;
    request.topic = helpTopic_;
    request.contextId = helpTopic_.isEmpty() ? helpId_ : 0;
    request.owner = owner ? owner : window->window();
    WaitCursor wait;
    return CcHelpViewer::Show(request);
  }
  if (webHelp_ && !helpTopic_.isEmpty()) {
    request.topic = helpTopic_;
    request.web = true;
    request.owner = owner;
    CcHelpViewer::Show(request);
  }
  return false;
}
