// How help is shown on this desktop. A help reference names a compiled help file (with a page or a context
// number inside it) or a web page. There is no viewer of compiled help files here: a file is handed to the
// desktop, which opens it with whatever program the user has for its type, and a web page goes to the desktop's
// browser. An application with its own viewer installs a handler, which then sees every request.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct CV_EXPORT CcHelpRequest {
  QString file;        // the help file; empty for a web page
  QString topic;       // a page inside the file, or the web address
  DWORD contextId = 0; // a context number inside the file; 0 when none
  bool web = false;
  QPointer<QWidget> owner;
};

class CV_EXPORT CcHelpViewer {
 public:
  using Handler = std::function<bool(const CcHelpRequest&)>;

  // True when the request was handed on (the desktop or the handler took it).
  static bool Show(const CcHelpRequest& request);
  // Installs handler (empty: the desktop again) and returns the one it replaces.
  static Handler SetHandler(Handler handler);
  // True when text is a web address: a scheme of two letters or more (so that "C:\x" is none), then ":".
  static bool IsUrl(const QString& text);
};
