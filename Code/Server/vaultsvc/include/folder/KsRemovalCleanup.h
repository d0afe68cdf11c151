// What a document leaves behind when it leaves the folder tree (deleted from a folder, detached as a hybrid part,
// revoked as a first revision): the document references that end at it and the selections that hold it (the waiting
// list that holds it is the list's own removal, KsWaitingListRemoval.h). Each removes links only; the objects at the
// other ends stay.
//
// Each stops at the first failure, which is taken over on error; what was removed before stays removed, so a
// caller that goes on to change the vault marks the section's transaction for rollback on failure.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSInternalSection;
struct IKSObject;

namespace edm {

// Removes every document reference whose destination is object: each source document's reference link to it,
// opened in the source's own section. The reference objects are recorded as changed at the vault's root object.
HRESULT KsDeleteDocRefsOfObject(CKSError& error, IKSInternalSection* section, IKSObject* object);
// Records the reference objects of object's outgoing document references as changed at the vault's root object.
HRESULT KsRecordDocRefChange(CKSError& error, IKSInternalSection* section, IKSObject* object);
// Removes object from every selection that holds it.
HRESULT KsRemoveFromSelections(CKSError& error, IKSInternalSection* section, IKSObject* object);

}  // namespace edm
