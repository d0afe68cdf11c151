#include <Ccl/CcRichEditCtrl.h>

#include "CcRtfReader.h"

#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

CcRichEditCtrl::CcRichEditCtrl(QWidget* parent, DWORD options) : QTextBrowser(parent), options_(options) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  background_ = palette().color(QPalette::Button);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (!(options_ & kClickableLinks)) return;
    QDesktopServices::openUrl(url);
    emit linkOpened(url);
  });
  Initialise(options);
}

CcRichEditCtrl::~CcRichEditCtrl() = default;

void CcRichEditCtrl::Initialise(DWORD options) {
  options_ = options;
  // Transparent: the parent's background shows through (always, or on a themed dialog).
  const bool themed = (CcGetVisualStyleFlags(3) & kCcStyleThemedDialogs) != 0;
  const bool transparent = (options_ & kTransparent) || ((options_ & kTransparentOnTheme) && themed);
  viewport()->setAutoFillBackground(!transparent);
  setFrameShape(transparent ? QFrame::NoFrame : frameShape());
  if (parentWidget()) setFont(parentWidget()->font());
  clear();
  SetWordWrap(wordWrap_);
  setContextMenuPolicy(options_ & kNoContextMenu ? Qt::NoContextMenu : Qt::DefaultContextMenu);
  ResetFormat();
  SetAutoUrlDetect(options_ & kClickableLinks);
  applyBackground();
}

void CcRichEditCtrl::SetWordWrap(int mode) {
  wordWrap_ = mode;
  if (mode == 0) setLineWrapMode(QTextEdit::NoWrap);
  else if (mode == 1) setLineWrapMode(QTextEdit::WidgetWidth);
}

int CcRichEditCtrl::SetRtf(const QString& rtf, bool replaceSelection) {
  QTextCursor cursor = textCursor();
  if (!replaceSelection) {
    clear();
    cursor = QTextCursor(document());
  } else {
    cursor.removeSelectedText();
  }
  cursor.beginEditBlock();
  const int read = CcRtfReader::Read(rtf, cursor, font());
  cursor.endEditBlock();
  if (autoUrl_) detectUrls();
  return read;
}

void CcRichEditCtrl::SetReadOnly(bool readOnly) {
  setReadOnly(readOnly);
  setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                                   : Qt::TextEditorInteraction);
  applyBackground();
}

void CcRichEditCtrl::SetBackgroundColor(const QColor& color) {
  background_ = color;
  applyBackground();
}

// A read-only control shows its own background, unless it lets a themed parent's show through.
void CcRichEditCtrl::applyBackground() {
  const bool themed = (CcGetVisualStyleFlags(3) & kCcStyleThemedDialogs) != 0;
  if (!isReadOnly() || ((options_ & kTransparentOnTheme) && themed) || (options_ & kTransparent)) return;
  QPalette colors = palette();
  colors.setColor(QPalette::Base, background_);
  setPalette(colors);
}

void CcRichEditCtrl::SetAutoUrlDetect(bool on) {
  autoUrl_ = on;
  if (on) detectUrls();
}

// Addresses of the text become links, as the platform's control marks them while the text is shown.
void CcRichEditCtrl::detectUrls() {
  static const QRegularExpression address(QStringLiteral(R"((?:https?|ftp|file|mailto):[^\s<>"]+|www\.[^\s<>"]+)"));
  QTextCursor cursor(document());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    auto matches = address.globalMatch(block.text());
    while (matches.hasNext()) {
      const QRegularExpressionMatch match = matches.next();
      QString target = match.captured();
      while (!target.isEmpty() && QStringLiteral(".,;:!?)").contains(target.back())) target.chop(1);
      cursor.setPosition(block.position() + static_cast<int>(match.capturedStart()));
      cursor.setPosition(block.position() + static_cast<int>(match.capturedStart() + target.size()), QTextCursor::KeepAnchor);
      QTextCharFormat link;
      link.setAnchor(true);
      link.setAnchorHref(target.startsWith(QStringLiteral("www.")) ? QStringLiteral("http://") + target : target);
      link.setFontUnderline(true);
      link.setForeground(palette().color(QPalette::Link));
      cursor.mergeCharFormat(link);
    }
  }
}

QString CcRichEditCtrl::GetSelectedText() const { return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'); }

void CcRichEditCtrl::ResetFormat() {
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setFont(font());
  plain.setForeground(palette().color(QPalette::Text));
  cursor.setCharFormat(plain);
  cursor.clearSelection();
  setTextCursor(cursor);
  document()->clearUndoRedoStacks();
  document()->setModified(false);
}

QSize CcRichEditCtrl::ContentSize(int width) {
  QTextDocument* doc = document();
  const int frame = 2 * frameWidth();
  doc->setTextWidth(std::max(1, width - frame));
  const int height = static_cast<int>(std::ceil(doc->size().height())) + frame;
  return QSize(width, height);
}

QSize CcRichEditCtrl::NarrowestContentSize(int widest) {
  int hi = widest;
  int lo = 0;
  int reference = -1;
  QSize size;
  while (hi >= lo) {
    const int mid = (hi + lo) / 2;
    size = ContentSize(mid);
    if (reference < 0) {
      reference = size.height();
    } else if (size.height() > reference) {
      lo = mid + 1;
      continue;
    }
    if (hi == lo) break;
    hi = mid - 1;
  }
  if (size.height() > reference) size.setHeight(reference);
  return size;
}

void CcRichEditCtrl::OnCommand(WORD command) {
  if (command == kCopyCommand) copy();
}

// Shift+F10 asks the parent for its context menu at the selection's start.
void CcRichEditCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier && parentWidget()) {
    const QPoint at = cursorRect(textCursor()).topLeft();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, mapTo(parentWidget(), at), mapToGlobal(at));
    QApplication::sendEvent(parentWidget(), &menu);
    return;
  }
  // Ctrl+C is the text control's own copy; Ctrl+Insert gives the same command.
  if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier) {
    OnCommand(kCopyCommand);
    return;
  }
  QTextBrowser::keyPressEvent(event);
}
