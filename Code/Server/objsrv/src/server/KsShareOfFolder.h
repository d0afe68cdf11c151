// The share of this computer under which a local folder is published.
#pragma once

#include "CKSError.h"

#include <string>

// The name of the first disk share (in the order the share table lists them; special and administrative shares
// are skipped) whose path equals folder without regard to case. KSOM_E_FOLDERNOTSHARED naming the folder when
// none does; failures of the share calls as HRESULTs of their codes. Raised on error.
HRESULT KsFindShareOfFolder(CKSError& error, const std::u16string& folder, std::u16string& share);
