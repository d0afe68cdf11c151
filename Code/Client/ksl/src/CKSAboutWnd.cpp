#include <Ksl/CKSAboutWnd.h>

#include <Ksl/CKSAppCredits.h>
#include <Ksl/ClientKind.h>
#include <Ksl/Help.h>
#include <Ksl/ProductText.h>

#include "KslResIds.h"

#include <Ccl/CcArray.h>
#include <Ccl/CcFileVersion.h>
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcRichMsgBox.h>
#include <Ccl/Monitors.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/CcWinApp.h>
#include <Ccl/ProductKey.h>
#include <Ccl/RichText.h>
#include <Ccl/RichTextMarkup.h>
#include <Ccl/SystemHelpers.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QTextCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace KSL {

namespace {

constexpr QPoint kBackgroundPixel(380, 180);

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

// Texts go into the document as RTF; the RTF control characters in them are escaped so a product or build
// text cannot change the document's structure.
QString Rtf(const QString& text) {
  QString escaped = text;
  escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'{', QStringLiteral("\\{")).replace(u'}', QStringLiteral("\\}"));
  return Q(CcRtfEscape(reinterpret_cast<const char16_t*>(escaped.utf16())));
}

QString Bold(const QString& rtf) { return Q(CcRtfBold(reinterpret_cast<const char16_t*>(rtf.utf16()))); }
QString Italic(const QString& rtf) { return Q(CcRtfItalic(reinterpret_cast<const char16_t*>(rtf.utf16()))); }

const QString kPar = QStringLiteral("\\par ");

QWidget* MainWindow() { return CcWinApp::Current() ? CcWinApp::Current()->MainWindow() : nullptr; }

// "About <product> <application>", of the texts there are.
QString AboutTitle(const CKSAboutWnd::Texts& texts) {
  QStringList words{QStringLiteral("About")};
  for (const QString& text : {texts.product, texts.application})
    if (!text.trimmed().isEmpty()) words << text.trimmed();
  return words.join(u' ');
}

}  // namespace

CKSAboutWnd::CKSAboutWnd(QWidget* owner, DWORD kind, DWORD reportFlags, HMODULE resources)
    : QDialog(owner ? owner : MainWindow(), Qt::Dialog | Qt::FramelessWindowHint),
      kind_(kind),
      reportFlags_(reportFlags),
      resources_(resources ? resources : GetResourceModule()) {
  if (kind_ != KS_CLIENT_VIEWER) {
    texts_.product = Q(GetProductName(0xFF));
    texts_.application = Q(GetAppProfileName());
    CString special;
    texts_.specialBuild = CcReadMachineString(u"Client", u"SpecialBuild", &special) && !special.IsEmpty()
                              ? Q(special)
                              : QString::fromUtf16(kReleaseName) + QStringLiteral(" 64-bit");
  }
  if (LoadAboutBitmap(resources_, kind_ == KS_CLIENT_VIEWER ? IDB_KSL_ABOUT_VIEWER : IDB_KSL_ABOUT, &picture_))
    bitmap_ = QPixmap::fromImage(picture_);
  setMouseTracking(true);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CKSAboutWnd::StepCredits);
}

CKSAboutWnd::~CKSAboutWnd() { StopCredits(); }

bool CKSAboutWnd::Create() {
  if (picture_.isNull()) return false;
  setFixedSize(picture_.size());
  if (kind_ == KS_CLIENT_VIEWER) {
    noCredits_ = true;
  } else {
    if (texts_.release.isEmpty()) texts_.release = QString::fromUtf16(kReleaseName);
    if (texts_.build.isEmpty()) texts_.build = QString::number(kBuildNumber);
    if (texts_.componentVersion.isEmpty())
      texts_.componentVersion = QString::asprintf("Version %d.%d, build %d", kVersionMajor, kVersionMinor, kBuildNumber);
  }
  // The window draws no caption, but the desktop (its task switcher, a screen reader) names it by its title.
  if (windowTitle().isEmpty()) setWindowTitle(AboutTitle(texts_));
  if (!text_) {
    text_ = new CcRichEditCtrl(this);
    text_->setGeometry(kTextArea);
    text_->SetReadOnly(true);
    text_->SetBackgroundColor(picture_.pixelColor(kBackgroundPixel));
    text_->installEventFilter(this);
  }
  text_->SetRtf(RichTextRtf());
  if (!topLabel_ && !texts_.specialBuild.isEmpty()) {
    // The label draws by its static style: right-aligned, centred vertically, "&" shown as it is.
    topLabel_ = new CcStaticLabel(this, CcStaticLabel::SS_RIGHT | CcStaticLabel::SS_CENTERIMAGE |
                                            CcStaticLabel::SS_NOPREFIX | CcStaticLabel::SS_ENDELLIPSIS);
    topLabel_->setGeometry(kTopLabel);
    topLabel_->SetTransparent(true).SetFaceName(QStringLiteral("Tahoma")).SetPointSize(12);
    topLabel_->SetTextColor(kind_ == KS_CLIENT_VIEWER ? 0x729201 : 0x75003E).SetText(texts_.specialBuild);
  }
  if (!bottomLabel_ && !texts_.application.isEmpty()) {
    bottomLabel_ = new CcStaticLabel(this, CcStaticLabel::SS_LEFTNOWORDWRAP | CcStaticLabel::SS_CENTERIMAGE |
                                               CcStaticLabel::SS_NOPREFIX);
    bottomLabel_->setGeometry(kBottomLabel);
    bottomLabel_->SetTransparent(true).SetFaceName(QStringLiteral("Tahoma")).SetPointSize(16);
    bottomLabel_->SetTextColor(0xFFFFFF).SetText(texts_.application);
  }
  return true;
}

bool CKSAboutWnd::DoModal() {
  if (!Create()) return false;
  // Modal to the owner only, as a disabled owner would be; the owner's look stays as it is. Qt gives the
  // owner its input back when the window hides, also when it closes some other way.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  exec();
  return true;
}

void CKSAboutWnd::done(int result) {
  if (isVisible()) {
    delete topLabel_;
    topLabel_ = nullptr;
    delete bottomLabel_;
    bottomLabel_ = nullptr;
    const bool active = isActiveWindow();
    CcAnimateHideWindow(this);
    StopCredits();
    if (active && parentWidget()) parentWidget()->window()->activateWindow();
  }
  QDialog::done(result);
}

QString CKSAboutWnd::RichTextRtf() const {
  const Texts& t = texts_;
  QString body = Rtf(t.product) + u' ' + Rtf(t.release);
  if (!t.application.isEmpty()) body += u' ' + Rtf(t.application);
  QString rtf = Q(CcRtfDocumentHeader(u"Tahoma", 8)) + Bold(body) + kPar;
  if (!t.build.isEmpty()) {
    rtf += Rtf(t.build) + QStringLiteral(" (64-bit)");
    if (!t.buildNote.isEmpty()) rtf += QStringLiteral(" (") + Rtf(t.buildNote) + u')';
    rtf += kPar;
  }
  if (!t.componentProduct.isEmpty()) {
    rtf += Bold(Rtf(t.product) + u' ' + Rtf(t.componentProduct) + u' ' + Rtf(t.componentName));
    if (!t.componentNote.isEmpty()) rtf += QStringLiteral(" (") + Italic(Rtf(t.componentNote)) + u')';
    rtf += kPar;
  }
  if (!t.componentVersion.isEmpty()) {
    rtf += Rtf(t.componentVersion);
    if (!t.componentVersionNote.isEmpty()) rtf += QStringLiteral(" (") + Rtf(t.componentVersionNote) + u')';
    rtf += kPar;
  }
  rtf += !t.notice.isEmpty() ? t.notice
                             : kPar + QStringLiteral("Copyright \\'a9 2026 Pellam Software. All rights reserved.") + kPar +
                                   QStringLiteral("This program is protected by copyright law and international treaties.") + kPar;
  return rtf + u'}';
}

namespace {

// The product's own libraries that the report lists first; the viewer loads fewer of them.
QStringList ClientModules(DWORD kind) {
  if (kind == KS_CLIENT_VIEWER) return {QStringLiteral("libcv_ccl.so"), QStringLiteral("libcv_ksl.so")};
  if (kind & 0x20000000) return {};
  return {QStringLiteral("libcv_base.so"), QStringLiteral("libcv_com.so"), QStringLiteral("libcv_ccl.so"),
          QStringLiteral("libcv_ksl.so"), QStringLiteral("KSLRes.so")};
}

// The loaded file of a module name (compared without case); empty when the module is not loaded.
QString LoadedPath(const QString& name, const QStringList& loaded) {
  for (const QString& path : loaded)
    if (QFileInfo(path).fileName().compare(name, Qt::CaseInsensitive) == 0) return path;
  return {};
}

// The version a library's file name carries after ".so." ("libQt6Core.so.6.4.2": 6.4.2), read from the file
// the loaded name leads to; empty when it carries none.
QString FileNameVersion(const QString& path) {
  const QString file = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
  const qsizetype at = file.indexOf(QStringLiteral(".so."));
  return at < 0 ? QString() : file.mid(at + 4);
}

bool LoadVersion(const QString& name, CcFileVersion* version) {
  if (version->Load(reinterpret_cast<const char16_t*>(name.utf16()))) return true;
  const QString install = Q(CcGetInstallFolder());
  return !install.isEmpty() && version->Load(reinterpret_cast<const char16_t*>((install + name).utf16()));
}

// One module's entry: the names of its version resource when it has one. Without one (the libraries here have
// none) a loaded module shows the version its file name carries, and a module neither versioned nor loaded is
// marked as not found. A loaded module's path follows on a line of its own.
QString ModuleEntry(const QString& name, const QStringList& loaded) {
  const QString path = LoadedPath(name, loaded);
  CcFileVersion version;
  QString entry;
  if (LoadVersion(name, &version)) {
    const QString internal = Q(version.GetString(u"InternalName"));
    const QString fileVersion = Q(version.GetString(u"FileVersion"));
    const QString description = Q(version.GetString(u"FileDescription"));
    if (internal.isEmpty()) {
      entry = Rtf(name) + Italic(QStringLiteral("\\tab <No Internal Name>"));
    } else {
      entry = Rtf(internal) + QStringLiteral("\\tab ") +
              (fileVersion.isEmpty() ? Italic(QStringLiteral("<No File Version>")) : Rtf(fileVersion));
      if (!description.isEmpty()) entry += QStringLiteral("\\tab ") + Rtf(description);
    }
  } else if (!path.isEmpty()) {
    const QString fileVersion = FileNameVersion(path);
    entry = Rtf(name) + QStringLiteral("\\tab ") +
            (fileVersion.isEmpty() ? Italic(QStringLiteral("<No File Version>")) : Rtf(fileVersion));
  } else {
    entry = Rtf(name) + Italic(QStringLiteral("\\tab <Not found/used>"));
  }
  if (!path.isEmpty())
    entry += kPar + QStringLiteral("\\tab ") + Q(CcMarkupToRtf(u"$BLUE+")) + Rtf(path) + Q(CcMarkupToRtf(u"$BLUE-"));
  return entry + kPar;
}

}  // namespace

QString CKSAboutWnd::ModulesReportRtf() const {
  QString title = Rtf(texts_.product) + u' ' + Rtf(texts_.release);
  if (!texts_.application.isEmpty()) title += u' ' + Rtf(texts_.application);
  // The compiler's date and time of this file stand for the build's.
  QString body = Bold(title) + QStringLiteral(": ") +
                 QString::asprintf("%d.%d.%d", kVersionMajor, kVersionMinor, kBuildNumber) + kPar +
                 QString::asprintf("Created at %s %s", __DATE__, __TIME__) + kPar + kPar;
  CcArray<CString> paths;
  CcGetLoadedModulePaths(paths);
  QStringList loaded;
  for (int i = 0; i < paths.GetSize(); ++i) loaded << Q(paths[i]);
  const QStringList client = (kind_ & 0x80) ? QStringList() : ClientModules(kind_);
  if (!client.isEmpty()) {
    body += Bold(Q(CcRtfUnderline(u"Client Modules:"))) + kPar;
    for (const QString& name : client) body += ModuleEntry(name, loaded);
    body += kPar;
  }
  QStringList others;
  if (reportFlags_ & 1) {
    CcArray<CString> loaded;
    CcGetLoadedModules(loaded);
    for (int i = 0; i < loaded.GetSize(); ++i)
      if (!client.contains(Q(loaded[i]), Qt::CaseInsensitive)) others << Q(loaded[i]);
    body += Bold(Q(CcRtfUnderline(u"All Loaded Modules:"))) + kPar;
  } else {
    others = {QStringLiteral("libQt6Core.so.6"), QStringLiteral("libQt6Gui.so.6"), QStringLiteral("libQt6Widgets.so.6")};
    body += Bold(Q(CcRtfUnderline(u"System Modules:"))) + kPar;
  }
  for (const QString& name : others) body += ModuleEntry(name, loaded);
  return Q(CcRtfDocumentHeader(nullptr, 7)) + Q(CcRtfColorTable()) + QStringLiteral("\\deftab1600 ") + body + u'}';
}

void CKSAboutWnd::ShowModulesReport() {
  const QString rtf = ModulesReportRtf();
  CcRichMessageBoxEx(0, this, nullptr, reinterpret_cast<const char16_t*>(rtf.utf16()), nullptr, 0x10000000, {},
                     nullptr);
}

void CKSAboutWnd::StepCredits() {
  if (!credits_) return;
  credits_->StepFrame();
  update(kTextArea);
}

void CKSAboutWnd::StartCredits() {
  StopCredits();
  if (!credits_) credits_ = std::make_unique<CKSAppCredits>(kTextArea, resources_);
  credits_->SetShadowColor(QColor(0xC4, 0xC4, 0xC4));
  if (text_) text_->hide();
  // Every click, also one outside the window, comes here while the roll runs, so it stops the roll rather
  // than reaching another window.
  grabMouse();
  setCursor(Qt::ArrowCursor);
  running_ = true;
  timer_->start(credits_->FramePeriod());
}

void CKSAboutWnd::StopCredits() {
  if (!running_) return;
  timer_->stop();
  running_ = false;
  releaseMouse();
  if (text_) text_->show();
  update();
}

void CKSAboutWnd::OpenLink(const QUrl& url) { QDesktopServices::openUrl(url); }

void CKSAboutWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, bitmap_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.fillRect(kTextArea.adjusted(-1, -1, 1, 1), picture_.pixelColor(kBackgroundPixel));
  if (running_ && credits_) credits_->Paint(painter);
}

void CKSAboutWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  event->accept();
  // The other buttons do nothing over the text, also while the roll hides it.
  if (!left && kTextArea.contains(point)) return;
  if (left && kLink.contains(point))
    OpenLink(QUrl(texts_.link.isEmpty() ? QString::fromUtf16(kMakerSite) : texts_.link));
  if (running_) {
    StopCredits();
  } else if (left && (event->modifiers() & Qt::AltModifier) && !noCredits_ && kCreditsSpot.contains(point)) {
    StartCredits();
  } else if (!kTextArea.contains(point)) {
    reject();
  }
}

Qt::CursorShape CKSAboutWnd::CursorAt(const QPoint& point, Qt::KeyboardModifiers modifiers) const {
  if (running_) return Qt::ArrowCursor;
  if (kLink.contains(point)) return Qt::PointingHandCursor;
  if ((modifiers & Qt::AltModifier) && !noCredits_ && kCreditsSpot.contains(point)) return Qt::PointingHandCursor;
  return Qt::ArrowCursor;
}

void CKSAboutWnd::mouseMoveEvent(QMouseEvent* event) {
  setCursor(CursorAt(event->position().toPoint(), event->modifiers()));
  event->accept();
}

namespace {

bool IsReportKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_B && event->modifiers() == Qt::AltModifier;
}

bool IsCopyKey(const QKeyEvent* event) {
  return event->matches(QKeySequence::Copy) ||
         (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier);
}

}  // namespace

void CKSAboutWnd::CopyText() {
  if (!text_) return;
  if (text_->textCursor().hasSelection()) {
    text_->copy();
    return;
  }
  const QTextCursor kept = text_->textCursor();
  text_->selectAll();
  text_->copy();
  text_->setTextCursor(kept);
}

bool CKSAboutWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsCopyKey(key)) CopyText();
    if (IsReportKey(key)) ShowModulesReport();
    if (IsCopyKey(key) || IsReportKey(key)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CKSAboutWnd::keyPressEvent(QKeyEvent* event) {
  if (IsCopyKey(event)) {
    CopyText();
    return;
  }
  if (IsReportKey(event)) {
    ShowModulesReport();
    return;
  }
  // Alt and the keys held with it are swallowed: Alt is half of the Alt-click that starts the credits. A
  // modifier pressed alone closes nothing either, or Ctrl would close the window before Ctrl+C could copy.
  if (event->modifiers() & Qt::AltModifier) return;
  switch (event->key()) {
    case Qt::Key_Alt:
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
      return;
    default:
      break;
  }
  // Keys the rich text leaves unhandled (selection, movement) come up here; they must not close the window.
  if (text_ && focusWidget() == text_) return;
  reject();
}

}  // namespace KSL
