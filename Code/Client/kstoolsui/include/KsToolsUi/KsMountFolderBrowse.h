// Picking the folder that becomes a vault mount point.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

// The folder chooser (KsBrowseForFolder, no title, from the desktop folder) starting at *path (at most
// KS_BROWSE_PATH_CHARS - 1 characters of it; none: empty). 0 with *path replaced (the old text freed) when a folder
// was chosen; 1 when cancelled, *path unchanged.
int KsBrowseFolderInto(HWND parent, BSTR* path);

CV_END_EXPORTS
