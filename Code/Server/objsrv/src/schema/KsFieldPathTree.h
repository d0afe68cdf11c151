// The tree of a field-path definition: its link classes, the level key that places a level in its definition,
// the check that a property definition is used only once along any path from the definition down, and the
// small lookups the definition, level and branch wrappers share.
//
// Failures are reported through the given error object: its own are raised, a called object's failure is taken
// over and returned. Used on the caller's apartment thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include "KsBootstrapSchema.h"
#include "KsModelIds.h"

class CKSError;
struct IUnknown;
struct IKSObject;
struct IKSInternalSection;

extern const GUID kKsTreeLevelsLink;        // {0475073B-...} definition or branch -> level (collection)
extern const GUID kKsTreeLevelOrderLink;    // {0475073C-...} definition, branch or level -> next level
extern const GUID kKsTreeBranchesLink;      // {0475073D-...} level -> branch
extern const GUID kKsTreeBranchOrderLink;   // {0475073E-...} order of a level's branches
extern const GUID kKsTreeLevelPropertyLink; // {04750740-...} level -> property definition
extern const GUID kKsTreeRootFolderLink;    // {0475073F-ED4F-11D0-...} definition -> root folder
extern const GUID kKsTreeFolderClassLink;   // {75BAEF20-4D70-47DB-9DE5-7581493C837A} level -> folder class

// object's unique child over link (counted); none (KSOM_E_CANNOTGETUNIQUECHILD) gives null and S_OK.
HRESULT KsUniqueChildOrNone(CKSError& error, IKSObject* object, REFGUID link, IKSObject** child);

// A new object of the meta store's bootstrap class of kind, created in section.
HRESULT KsCreateObjectOfKind(CKSError& error, IKSInternalSection* section, long kind, IKSObject** object);

// The persistent object of a wrapper (IPersistKSObject) or of a persistent object itself.
HRESULT KsPersistentObjectOf(CKSError& error, IUnknown* wrapper, IKSObject** object);

// The key of level: "\" and the registry-form ID of each item from the definition down to the level (branches
// are skipped). Two levels belong to one definition when their keys agree in the first 39 characters.
HRESULT KsGetLevelKey(CKSError& error, IKSInternalSection* section, IKSObject* level, BSTR* key);

// S_OK when definition (a property definition's persistent object) may be used by level: no other level of
// level's definition on level's path (mode 0: through level, mode 1: through a level below it) uses it, else
// KSOM_E_PROPERTYALREADYASSIGNED raised.
HRESULT KsCheckPropertyAssignment(CKSError& error, IKSInternalSection* section, IKSObject* level,
                                  IKSObject* definition, long mode);

// Whether level's "_PET2_LOCAL_ISBRANCHPOINT" holds VT_BOOL true.
HRESULT KsIsBranchPoint(CKSError& error, IKSObject* level, bool* branchPoint);

// The branch of level (a branch point) that a folder named name is filed under: the branch whose display name
// is name, the name its folders bear (texts compared as the engine compares them, without case). Filing, paths
// and renames all choose a branch here. None gives null and S_OK.
HRESULT KsFindBranchNamed(CKSError& error, IKSObject* level, const OLECHAR* name, IKSObject** branch);

// A level (item: its wrapper as VT_DISPATCH or VT_UNKNOWN, also by reference) taken out of a levels view: it
// must have no branches (KSOM_E_BRANCHESSTILLDEFINED raised); then its links from its definition over the
// owner link are removed.
HRESULT KsReleaseRemovedLevel(CKSError& error, const VARIANT* item);

// Puts item below owner (both persistent objects): a link over memberLink, and a place in owner's chain
// over orderLink (the first item is owner's unique child over it, each further one the unique child of the one
// before) at position (0: first; -1 or past the end: last).
HRESULT KsLinkIntoChain(CKSError& error, IKSObject* owner, IKSObject* item, REFGUID memberLink, REFGUID orderLink,
                        long position);

// Removes the link from parent to child over role (both persistent objects) as a plain link of the schema: no
// last-link check applies to it.
HRESULT KsRemoveLink(CKSError& error, IKSObject* parent, IKSObject* child, REFGUID role);
