#include "SnapinMessageBox.h"

#include "SnapinStrings.h"

#include <QMessageBox>
#include <QString>

namespace {

SnapinMessageBox::Answer& TestAnswer() {
  static SnapinMessageBox::Answer answer;
  return answer;
}

// The rich markup of the product's message texts as the box's rich text.
QString RichText(const CString& text) {
  QString shown = QString::fromUtf16(text.GetString());
  if (!shown.startsWith(QStringLiteral("$RTF+"))) return shown.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
  shown = shown.mid(5).toHtmlEscaped();
  const std::pair<const char*, const char*> marks[] = {{"$B+", "<b>"},  {"$B-", "</b>"}, {"$I+", "<i>"},
                                                       {"$I-", "</i>"}, {"$NL", "<br>"}, {"$RED+", "<font color=red>"},
                                                       {"$BLUE+", "<font color=blue>"}, {"$AUTO", "</font>"}};
  for (const auto& [mark, html] : marks) shown.replace(QLatin1String(mark), QLatin1String(html));
  return shown.replace(u'\n', QStringLiteral("<br>"));
}

QMessageBox::Icon IconOf(UINT style) {
  switch (style & 0xF0) {
    case kMbIconError: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconWarning: return QMessageBox::Warning;
    case kMbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void SnapinMessageBox::SetAnswer(Answer answer) { TestAnswer() = std::move(answer); }

int SnapinMessageBox::Show(QWidget* parent, const CString& text, UINT style, const CString& caption) {
  if (TestAnswer()) return TestAnswer()(text, style);
  QMessageBox box(IconOf(style), QString::fromUtf16((caption.IsEmpty() ? SnapinTitle() : caption).GetString()),
                  RichText(text), QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::RichText);
  switch (style & 0xF) {
    case kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(style & kMbDefButton2 ? QMessageBox::No : QMessageBox::Yes);
      break;
    case kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return kIdYes;
    case QMessageBox::No: return kIdNo;
    case QMessageBox::Cancel: return kIdCancel;
    default: return kIdOk;
  }
}
