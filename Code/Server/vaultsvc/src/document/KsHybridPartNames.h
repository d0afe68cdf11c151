// The names a hybrid document's parts take in a folder the document is moved or copied into. A part hangs below
// its main document, not in the folder, yet its name counts there as a document's does: no document, folder or
// other part of the folder may carry it. Failures are raised on the calling wrapper's error object.
#pragma once

#include "CKSEDMBase.h"

#include <Com/BStr.h>

#include <vector>

namespace edm {

// A part that takes another name in the target folder.
struct KsPartRename {
  ComPtr<IKSObject> part;
  BStr name;
};

// Checks the name of each part of object (a main document; a document without parts passes) in target, which
// must not hold object yet, and gives the parts whose name is taken there a free one ("Copy of <name>", then
// "Copy (<n>) of <name>") in *renames; nothing is written. Without renameAllowed a taken name fails with
// KSEDM_E_FSOBJECTALREADYEXISTS (the folder's path and the name as inserts).
HRESULT KsNameHybridPartsIn(CKSEDMBase& wrapper, IKSObject* object, IKSObject* target, bool renameAllowed,
                            std::vector<KsPartRename>* renames);

// Stores the names of renames on their parts.
HRESULT KsStorePartNames(CKSEDMBase& wrapper, const std::vector<KsPartRename>& renames);

}  // namespace edm
