// The share property page of the administration console: the folder to share, the share's name and comment, its
// user limit and its permissions, on a dialog template of the caller's with the page's control ids
// (KS_SHARE_PAGE_* of <KsTools/KsToolsShares.h>). The page edits a share record of the caller's and reports through
// the page callback (codes as KS_SHARE_PAGE_CALLBACK says). Loading this library also gives KsEditShareSecurity its
// permission editor.
#pragma once

#include <KsTools/KsToolsShares.h>

#include <Base/Export.h>
#include <Base/Types.h>

class CcPropertyPage;

CV_BEGIN_EXPORTS

// A page on dialog template templateId (the control library's resource module, else the program's) for record,
// which the caller keeps alive, unchanged by anyone else, until the page is released. The page fills its controls
// from record and validates them as they change (callback code 0); apply, next and finish of the sheet store the
// controls into record, replacing its texts and descriptor, and call the callback with code 1 and the name the
// share had when last applied; back of a wizard stores without asking. The callback may be null. Returns a new
// reference that the caller releases (or hands to a sheet), or null when there is no such template.
CcPropertyPage* KsCreateSharePermissionsPage(WORD templateId, LPCWSTR server, KS_SHARE_INFO* record,
                                             KS_SHARE_PAGE_CALLBACK callback, void* userData);
// The same with the template looked for in module first (a library that brings its own templates).
CcPropertyPage* KsCreateSharePermissionsPageIn(HMODULE module, WORD templateId, LPCWSTR server, KS_SHARE_INFO* record,
                                               KS_SHARE_PAGE_CALLBACK callback, void* userData);

CV_END_EXPORTS
