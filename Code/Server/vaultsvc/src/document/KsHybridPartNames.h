// The names a hybrid document's parts take in a folder the document is moved or copied into. A part hangs below
// its main document, not in the folder, yet its name counts there as a document's does: no document, folder or
// other part of the folder may carry it, nor may the document or another part brought in by the same move or copy.
// Failures are raised on the calling wrapper's error object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Com/BStr.h>

#include <string>
#include <vector>

namespace edm {

// A part that takes another name in the target folder.
struct KsPartRename {
  ComPtr<IKSObject> part;
  BStr present;  // the part's name now
  BStr name;
};

// Checks the name of each part of object (a main document; a document without parts passes) in target and gives
// the parts whose name is taken there a free one ("Copy of <name>", then "Copy (<n>) of <name>") in *renames;
// nothing is written. The parts whose names are free keep them; the others are named after them, each free of the
// names given before it. Without renameAllowed a taken name fails with KSEDM_E_FSOBJECTALREADYEXISTS (the folder's
// path and the name as inserts). filedThere: object is filed in target already, so that a part's own name does
// not count against it. chosen (may be null): the names given in the same move or copy to other objects that go
// into target, taken as well; every name the parts get is added to it.
HRESULT KsNameHybridPartsIn(CKSEDMBase& wrapper, IKSObject* object, IKSObject* target, bool renameAllowed,
                            bool filedThere, std::vector<KsPartRename>* renames,
                            std::vector<std::u16string>* chosen = nullptr);

// The names a document or folder (object, filed over ownLink) and, withParts, its hybrid parts take together in
// target (null: every name kept).
struct KsNamesInTarget {
  BStr name;  // the object's
  bool changed = false;
  std::vector<KsPartRename> parts;  // the parts whose name changes
};
// renameAllowed: taken names are made free (a copy in the object's own folder); otherwise a taken name, a part's
// checked first, fails with KSEDM_E_FSOBJECTALREADYEXISTS unless renameOnConflict, which makes every taken name
// free. A name kept takes precedence over a name made: a part or the object named anew takes a name that none of
// the others keeps or is given.
HRESULT KsNameWithPartsIn(CKSEDMBase& wrapper, IKSObject* object, REFGUID ownLink, bool withParts,
                          IKSObject* target, bool renameAllowed, bool renameOnConflict, KsNamesInTarget* names);

// Carries renames, made for the parts of a document, over to the parts of its copy, which carry the same names:
// each goes to a part of copy named as its part is that has not taken one yet.
HRESULT KsRenamesOfCopy(CKSEDMBase& wrapper, IKSObject* copy, std::vector<KsPartRename>* renames);

// Stores the names of renames on their parts.
HRESULT KsStorePartNames(CKSEDMBase& wrapper, const std::vector<KsPartRename>& renames);

}  // namespace edm
