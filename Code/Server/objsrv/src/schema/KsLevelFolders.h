// The folders of a field-path level: one new folder below a parent for each value of the level.
//
// Failures are reported through the given error object: its own are raised, a called object's failure is taken
// over and returned. Used on the caller's apartment thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IUnknown;

// For each row of level's values (its IKSTableView; column 1 must be a text, else E_UNEXPECTED raised) makes a
// new object of parent's class in parent's section, named by the text (with the level's icon when copyIcon),
// and, only when every row succeeded, links them below parent (a persistent object) in row order over linkKind
// with linkFlag. The first failure stops the operation; nothing is linked then.
HRESULT KsCreateLevelFolders(CKSError& error, IUnknown* level, IUnknown* parent, REFGUID linkKind, LONG linkFlag,
                             BOOL copyIcon);
