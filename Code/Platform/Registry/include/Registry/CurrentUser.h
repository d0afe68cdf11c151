// Whose hive HKEY_CURRENT_USER (and the user half of HKEY_CLASSES_ROOT) is for the calling thread. Impersonation
// belongs to the security area, which sits above the registry: that area installs a function answering the SID
// text ("S-1-22-1-1002", "S-1-5-18") of the user the calling thread impersonates, or false when the thread does not
// impersonate. Without one installed, or when it answers false, HKCU is the process user's hive.
//
// A thread's hive that does not exist yet is made, as for the process user; a root process making it for another
// user (S-1-22-1-<uid>) gives the file to that user (mode 0600), so that the user's own processes use it later.
#pragma once

#include <Base/Export.h>

#include <string>

CV_BEGIN_EXPORTS

using CvThreadUserSidFunction = bool (*)(std::string* sid);
// Installs function (null removes it); any thread, at any time.
void CvSetThreadUserSidFunction(CvThreadUserSidFunction function);

CV_END_EXPORTS
