#include <Ccl/CcHelpViewer.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

CcHelpViewer::Handler& CurrentHandler() {
  static CcHelpViewer::Handler handler;
  return handler;
}

bool ShowOnDesktop(const CcHelpRequest& request) {
  if (request.web) {
    const QUrl url(request.topic, QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
  }
  // The desktop cannot be told a page or a context inside the file: the file opens at its start.
  if (request.file.isEmpty() || !QFileInfo(request.file).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(request.file));
}

}  // namespace

bool CcHelpViewer::Show(const CcHelpRequest& request) {
  const Handler& handler = CurrentHandler();
  return handler ? handler(request) : ShowOnDesktop(request);
}

CcHelpViewer::Handler CcHelpViewer::SetHandler(Handler handler) {
  Handler old = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return old;
}

bool CcHelpViewer::IsUrl(const QString& text) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 2 || text.contains(u';')) return false;
  for (qsizetype i = 0; i < colon; ++i) {
    const QChar c = text[i];
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return QUrl(text, QUrl::StrictMode).isValid();
}
