// KSL help: a topic id turned into a help reference, either a compiled help file with a page or context number
// ("<file>;[<topic file>.chm::]<page>" or "...;#<number>") or a web page of the online help. Web help is used
// while the user's "UseWebHelp" setting (component "Client") is on, which it is by default; the web address is
// built from the machine's "WebHelpBaseURL", "WebHelpSkinName" and "WebHelpVersion" values, or, without a base,
// from the online help site. Nothing is cached: a changed setting counts at the next request.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

namespace KSL {

struct CV_EXPORT HelpTopic {
  LONG id;
  ULONG_PTR target;       // a context number below 0x10000, else a page name (const char16_t*)
  const char16_t* page;   // the web page; null or empty: none
};

struct CV_EXPORT HelpReference {
  CString text;
  bool web = false;
};

// The row of a topic: a negative id the first row, 0 none, else the first row of that id; null when absent.
CV_EXPORT const HelpTopic* FindHelpTopic(LONG id);
// The base name of the help file that holds the topic's range; empty outside the ranges.
CV_EXPORT CString GetTopicChmName(LONG id);
// The client kind of the topic's range; 0 outside those that have one.
CV_EXPORT DWORD GetTopicClientKind(LONG id);
// The help file of a client kind, with ".chm".
CV_EXPORT CString GetHelpFileName(DWORD kind);
// The installation folder and the help file of the kind; check: when no such file exists, the file found on
// the search path ($PATH here), else empty.
CV_EXPORT CString GetHelpFilePath(DWORD kind, bool check = true);
// The web address of a topic, in the guide of the topic's kind, else of the running program's kind.
CV_EXPORT CString GetWebHelpUrl(LONG id, ULONG contextNumber);
// The same with the kind that stands for the running program's.
CV_EXPORT CString GetWebHelpUrlFor(LONG id, ULONG contextNumber, DWORD programKind);
// The help reference of a topic for a client kind (0: the running program's); a web address is made in the guide
// of that kind when the topic's range has none.
CV_EXPORT HelpReference GetHelpTopicRef(LONG id, DWORD kind = 0);
// The application's help file: the help file path of the kind when it exists (empty otherwise). Returns it.
CV_EXPORT CString SetAppHelpFile(DWORD kind);
CV_EXPORT CString GetAppHelpFile();

// The online help site (ending in "/") and the release name used when "WebHelpVersion" is not set.
inline constexpr const char16_t* kOnlineHelpSite = u"https://help.pellam.example/";
inline constexpr const char16_t* kReleaseName = u"2026";

}  // namespace KSL
