// The share records the console keeps for the vault file-system service: one per share name, under the service's
// shares key of the computer.
#pragma once

#include <KsTools/KsToolsShares.h>

#include <Base/CString.h>
#include <Base/Types.h>

// Whether a share record of that name (without case) is kept on computer.
bool KsShareRecordExists(const char16_t* computer, const CString& name);
// The share's state on the network as the lists and the Share page say it: shared, shared on another path than
// the record's, not shared, or not available (the computer could not be asked).
CString KsShareStatusText(const char16_t* computer, const KS_SHARE_INFO& record);
// The tools library's message code for the share (start, stop or a registry failure) with the computer, the
// share's name and its path as inserts.
CString KsShareFailureText(DWORD code, HRESULT result, const char16_t* computer, const KS_SHARE_INFO& record);
