// The file-system part's move of a document or folder into another folder: the caller's right to edit what moves and
// to add to the target folder, the privileges of the object and of the target folder, the rules of the folder the object leaves (CKSFolder::CheckChildRemoval, with the exemptions of a
// move), for a document the rule of the area the section works in (KsCheckWorkAreaAllowsCreate: the rule governs
// documents, not the folder tree), the target's place (not the present folder, not below the object), the name the
// object gets there (a taken name refused, or for a document made free when asked), the new link before the old
// one goes, and the full-text mark. A hybrid document's parts go along below it: their names must be free in the
// target folder as the document's is (refused, or made free when asked), and differ from the document's and from
// each other's there. Every check runs before anything changes; a failure after the object or a part was renamed
// or linked marks the section's transaction for rollback.
#include "document/CKSFSObject.h"

#include "folder/CKSFolder.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsObjectSecurityFaces.h"
#include "document/KsFSObjectNames.h"
#include "KsFilingRights.h"
#include "KsHybridPartNames.h"
#include "workpackage/KsSubWorkAreaRule.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

#include <vector>

namespace edm {

namespace {

constexpr LONG kAllowScriptCreate = 0x1;
constexpr LONG kRenameOnConflict = 0x8;
// The privilege flags of a creation by a script in the target folder, and of the work-area check of a placed object.
constexpr LONG kScriptCreateFlags = 4;
constexpr LONG kPlacedObjectFlags = 4;

HRESULT ObjectOf(CKSError& error, IUnknown* target, IKSObject** out) {
  *out = nullptr;
  if (SUCCEEDED(target->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(out)))) return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = error.Ask(target, IID_IPersistKSObject, &persist);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound))) return error.TakeOver(hr, persist.Get());
  return bound ? error.Ask(bound.Get(), IID_IKSObject, out) : error.Raise(E_INVALIDARG);
}

}  // namespace

HRESULT CKSFSObject::Move(IDispatch* target) {
  return Error().Guard([&] { return DoMove(target, false, false); });
}

HRESULT CKSFSObject::Move2(IDispatch* target, VARIANT_BOOL allowScriptCreate) {
  return Error().Guard([&] { return DoMove(target, allowScriptCreate != VARIANT_FALSE, false); });
}

HRESULT CKSFSObject::MoveWithFlags(IDispatch* target, LONG flags) {
  return Error().Guard(
      [&] { return DoMove(target, (flags & kAllowScriptCreate) != 0, (flags & kRenameOnConflict) != 0); });
}

// The right to add to the target folder (KsFilingRights.h) and the creation privilege there; with allowScriptCreate
// a creation by a script will do, and the folder is told so.
HRESULT CKSFSObject::CheckMoveTarget(IKSObject* target, bool allowScriptCreate) {
  LONG rights = 0;
  HRESULT hr = KsReadAccessRights(Error(), target, &rights);
  if (FAILED(hr)) return hr;
  if (!KsMayFileIn(static_cast<DWORD>(rights))) return Error().Raise(E_ACCESSDENIED);
  VARIANT_BOOL granted = VARIANT_FALSE;
  const OLECHAR* privilege = isFolder_ ? u"_FOLDER_CREATE" : u"_DOCUMENT_CREATE";
  hr = HasPrivilege(target, privilege, 0, &granted);
  if (FAILED(hr) || granted) return hr;
  if (allowScriptCreate) {
    hr = HasPrivilege(target, u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT", kScriptCreateFlags, &granted);
    if (FAILED(hr)) return hr;
    if (granted) {
      ComPtr<IInternalKSObject2> internal;
      if (FAILED(hr = Error().Ask(target, IID_IInternalKSObject2, &internal))) return hr;
      hr = internal->PutTransientFlagA(VARIANT_TRUE);
      return FAILED(hr) ? Error().TakeOver(hr, internal.Get()) : hr;
    }
  }
  hr = Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(privilege);
  Error().Publish();
  return hr;
}

// Leaving a folder is a removal from it, and the folder's rules decide: the object may not be held elsewhere
// (another work area, another user's revision) and the caller needs the right to edit the folder. An object that
// moves (exempt) stays in the vault, so the rules that guard a deletion (its older versions, an empty folder, the
// delete privilege) do not apply to it.
HRESULT CKSFSObject::CheckLeavingParent(IKSObject* parent, bool exempt) {
  ComPtr<IKSFolder> wrapped;
  HRESULT hr = CKSFolder::WrapObject(Module(), parent, &wrapped);
  if (FAILED(hr)) return hr;  // the binding's error is on the thread
  auto* folder = static_cast<CKSFolder*>(static_cast<IKSFolder9*>(wrapped.Get()));
  if (SUCCEEDED(hr = folder->CheckChildRemoval(parent, owner_, exempt))) return hr;
  Error().AssignFrom(folder->Error());
  Error().Publish();
  return hr;
}

HRESULT CKSFSObject::DoMove(IDispatch* target, bool allowScriptCreate, bool renameOnConflict) {
  if (!target) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Enter();
  if (FAILED(hr)) return hr;
  if (!isFolder_) {
    LONG preexisting = 1;
    ComPtr<IKSObject2> second;
    if (SUCCEEDED(PersistentObject()->QueryInterface(IID_IKSObject2, reinterpret_cast<void**>(&second))) &&
        FAILED(second->IsPreexisting(&preexisting))) {
      preexisting = 1;
    }
    if (preexisting && FAILED(hr = CheckPrivilege(u"_DOCUMENT_MOVE", 0, E_ACCESSDENIED))) return hr;
  }
  // What moves is changed by the move: the caller needs the right to edit it, whatever privilege allows moving.
  if (FAILED(hr = KsCheckEditRight(Error(), PersistentObject()))) return hr;
  ComPtr<IKSObject> folder, parent;
  if (FAILED(hr = ObjectOf(Error(), target, &folder))) return hr;
  if (FAILED(hr = CheckMoveTarget(folder.Get(), allowScriptCreate))) return hr;
  if (FAILED(hr = ParentObject(&parent))) return hr;
  if (!parent && isFolder_) return Error().Raise(KSOM_E_CANNOTGETUNIQUEPARENT);
  if (parent && FAILED(hr = CheckLeavingParent(parent.Get(), true))) return hr;
  if (!isFolder_ && FAILED(hr = KsCheckWorkAreaAllowsCreate(*this, folder.Get(), PersistentObject(),
                                                            kPlacedObjectFlags, false))) {
    return hr;
  }
  bool sameFolder = false;
  hr = KsCheckTargetFolder(*this, PersistentObject(), OwnLinkClass(), isFolder_, folder.Get(), &sameFolder);
  if (hr == E_FAIL) {
    Error().ClearErrorInfo();
    return Error().Raise(sameFolder ? KSEDM_E_CANNOTMOVETOSELF : KSEDM_E_CANNOTMOVETOSELFCHILD);
  }
  if (FAILED(hr)) return hr;
  KsNamesInTarget names;
  hr = KsNameWithPartsIn(*this, PersistentObject(), OwnLinkClass(), !isFolder_, folder.Get(), false,
                         !isFolder_ && renameOnConflict, &names);
  if (FAILED(hr)) return hr;
  hr = KsStorePartNames(*this, names.parts);
  if (SUCCEEDED(hr)) hr = Relink(folder.Get(), parent.Get(), names.changed ? names.name.Get() : nullptr);
  if (FAILED(hr)) GetSection()->Abort();  // renamed or linked already: none of it may be kept
  return hr;
}

// Names the parts of object in targetFolder (model or persistent objects) as a move or copy into it does, and
// stores each name that had to change.
HRESULT CKSFSObject::CheckHybridPartNames(IUnknown* object, IUnknown* targetFolder, INT renameAllowed) {
  return Error().Guard([&] {
    if (!object || !targetFolder) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSObject> item, folder;
    HRESULT hr = ObjectOf(Error(), object, &item);
    if (SUCCEEDED(hr)) hr = ObjectOf(Error(), targetFolder, &folder);
    if (FAILED(hr)) return hr;
    std::vector<KsPartRename> renames;
    hr = KsNameHybridPartsIn(*this, item.Get(), folder.Get(), renameAllowed != 0, true, &renames);
    if (FAILED(hr)) return hr;
    // Some part may be renamed already. A name to store means there were parts, which only a bound part reads.
    if (FAILED(hr = KsStorePartNames(*this, renames)) && GetSection()) GetSection()->Abort();
    return hr;
  });
}

// Renames the object to name (null: keeps it), links it under folder and then takes it from parent (may be null).
HRESULT CKSFSObject::Relink(IKSObject* folder, IKSObject* parent, const OLECHAR* name) {
  HRESULT hr = name ? StoreDisplayName(name) : S_OK;
  if (FAILED(hr)) return hr;
  if (FAILED(hr = folder->AddRelation(nullptr, PersistentObject(), OwnLinkClass(), 1))) {
    return Error().TakeOver(hr, folder);
  }
  if (parent && FAILED(hr = parent->RemoveChild(PersistentObject(), OwnLinkClass()))) {
    return Error().TakeOver(hr, parent);
  }
  hr = PersistentObject()->MarkFullTextUpdated();
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

}  // namespace edm
