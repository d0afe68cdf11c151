// The naming rules of the folder tree that documents and folders share: the trimmed form of a name, the path of a
// folder, whether a name is free in a folder, the name a copy gets in its target folder, and whether a folder may
// take an object that is moved or copied into it. Failures are raised on the calling wrapper's error object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <string>
#include <vector>

namespace edm {

// name without blanks and tabs at both ends and then without one trailing period ("" for null).
std::u16string KsTrimName(const OLECHAR* name);

// "\" and the display names from below the vault's root folder down to object, walking up over firstLink first
// and over the folder link above it ("\" for an object with no parent over firstLink).
HRESULT KsPathOfNames(CKSEDMBase& wrapper, IKSObject* object, REFGUID firstLink, BSTR* path);

// S_OK when neither a folder nor a document below folder is named name (the child with the ID ignore, when
// given, does not count). Taken: KSEDM_E_FSOBJECTALREADYEXISTS raised with the folder's path and the name.
// freeOver (may be null): a link over which name was just found free in folder (in the same context, without
// exclusions), which is not looked up again.
HRESULT KsCheckNameFree(CKSEDMBase& wrapper, const OLECHAR* name, IKSObject* folder, const GUID* ignore,
                        const GUID* freeOver = nullptr);

// The name a copy of an object named name gets in target (null: name unchanged). A free name is kept; a taken
// one fails with KSEDM_E_FSOBJECTALREADYEXISTS unless renameAllowed, which makes it "Copy of <name>", or, when
// that is taken too, "Copy (<n>) of <name>" with n one more than the highest number target's children over
// linkClass use in that pattern (or the next number still free, when a hybrid part or a name of chosen holds
// that one). "Copy of <name>" of 255 characters or more fails with E_OUTOFMEMORY. *changed tells whether the
// name differs from name. chosen (may be null): the names given to other objects that go into target in the same
// move or copy; they count as taken (case ignored, as in the folder).
HRESULT KsMakeUniqueCopyName(CKSEDMBase& wrapper, const OLECHAR* name, REFGUID linkClass, IKSObject* target,
                             bool renameAllowed, BSTR* result, bool* changed, const GUID* ignore,
                             const std::vector<std::u16string>* chosen = nullptr);

// Whether object (held over ownLink) may be moved or copied into target. *sameFolder is set when target is the
// object's present parent or the object itself. Refused: E_FAIL raised with *sameFolder telling which case: the
// object's own folder or itself (true) or a folder below the object (false). An object without parent is an
// error for a folder (the lookup's failure) and fine for a document.
HRESULT KsCheckTargetFolder(CKSEDMBase& wrapper, IKSObject* object, REFGUID ownLink, bool isFolder,
                            IKSObject* target, bool* sameFolder);

}  // namespace edm
