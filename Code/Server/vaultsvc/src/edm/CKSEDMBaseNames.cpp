// The model base's naming rules: names unique among the children of an object's parent, renames, and the names a
// new object gets under its parent.
#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

namespace edm {

namespace {

// Which name of the children a uniqueness check compares.
enum class NameKind { Display, Internal };

// The first unique parent of object over classes[0..count) (null when none gives one).
HRESULT FirstUniqueParent(CKSError& error, IKSObject* object, LONG count, const GUID* classes, IKSObject** parent) {
  *parent = nullptr;
  for (LONG i = 0; i < count; ++i) {
    HRESULT hr = object->GetUniqueParent(classes[i], parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      error.ClearErrorInfo();  // no parent over this class: try the next one
      continue;
    }
    return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
  }
  return S_OK;
}

HRESULT FindNameClash(CKSError& error, IUnknown* object, LONG count, const GUID* classes, const OLECHAR* name,
                      HRESULT callerHr, NameKind kind) {
  if (!object || (count > 0 && !classes)) return error.Raise(E_INVALIDARG);
  ComPtr<IKSObject> ksObject;
  HRESULT hr = error.Ask(object, IID_IKSObject, ksObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parent;
  hr = FirstUniqueParent(error, ksObject.Get(), count, classes, &parent);
  if (FAILED(hr) || !parent) return hr;
  GUID ownId{};
  hr = ksObject->GetID(&ownId);
  if (FAILED(hr)) return error.TakeOver(hr, ksObject.Get());
  BStr text(name ? name : u"");
  if (!text.Get()) return error.Raise(E_OUTOFMEMORY);
  for (LONG j = 0; j < count; ++j) {
    LONG found = 0;
    // Searched in the parent's context: names are written per context level, and a search without the context
    // would miss every name given in the current one.
    hr = kind == NameKind::Display
             ? parent->HasChildWithDisplayName(classes[j], text.Get(), 0, &ownId, &found)
             : parent->HasChildWithInternalName(classes[j], text.Get(), 0, &ownId, &found);
    if (FAILED(hr)) return error.TakeOver(hr, parent.Get());
    if (found) {
      // The message names the folder the clash is in, then the name.
      BStr folder;
      parent->GetDisplayName(&folder);
      return error.Raise(callerHr, 0, folder.Get() ? folder.Get() : u"", text.Get());
    }
  }
  return S_OK;
}

// S_OK and *taken when parent has a child named name over linkClass (internal or display name).
HRESULT IsChildNameTaken(CKSError& error, IKSObject* parent, REFGUID linkClass, BSTR name, NameKind kind,
                         bool* taken) {
  *taken = false;
  ComPtr<IKSObject> child;
  HRESULT hr = kind == NameKind::Internal ? parent->FindChildByInternalName(linkClass, name, &child)
                                          : parent->FindChildByDisplayName(linkClass, name, &child);
  if (hr == kObjectNotFound) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  *taken = true;
  return S_OK;
}

}  // namespace

HRESULT CKSEDMBase::CheckNameUnique(IUnknown* object, LONG count, const GUID* linkClasses, const OLECHAR* name,
                                    HRESULT callerHr) {
  HRESULT hr = ValidateName(name);
  if (FAILED(hr)) return hr;
  return FindNameClash(Error(), object, count, linkClasses, name, callerHr, NameKind::Display);
}

HRESULT CKSEDMBase::CheckNameUniqueUnvalidated(IUnknown* object, LONG count, const GUID* linkClasses,
                                               const OLECHAR* name, HRESULT callerHr) {
  return FindNameClash(Error(), object, count, linkClasses, name, callerHr, NameKind::Internal);
}

HRESULT CKSEDMBase::Rename(LONG count, const GUID* linkClasses, const OLECHAR* newName, HRESULT callerHr,
                           BOOL checkOnly, BOOL* changed) {
  if (changed) *changed = TRUE;
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr current;
  if (SUCCEEDED(PersistentObject()->GetDisplayName(&current))) {
    const bool differs = wcscmp(current.Get() ? current.Get() : u"", newName ? newName : u"") != 0;
    if (changed) *changed = differs ? TRUE : FALSE;
    if (!differs) return S_FALSE;
  } else {
    Error().ClearErrorInfo();  // an unreadable name is treated as a different one: the checks below still run
  }
  hr = CheckNameUnique(PersistentObject(), count, linkClasses, newName, callerHr);
  if (FAILED(hr) || checkOnly) return hr;
  BStr text(newName ? newName : u"");
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = PersistentObject()->PutDisplayName(text.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSEDMBase::AssignName(const OLECHAR* name, HRESULT callerHr, UINT internalBaseId, UINT displayBaseId,
                               REFGUID linkClass, IUnknown* parent) {
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  if (!parent) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> parentObject;
  hr = Error().Ask(parent, IID_IKSObject, parentObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  const bool given = name && *name;
  BStr internalBase;
  BStr displayBase;
  if (!given) {
    if (FAILED(hr = KsLoadEdmString(Error(), internalBaseId, &internalBase))) return hr;
    if (FAILED(hr = KsLoadEdmString(Error(), displayBaseId, &displayBase))) return hr;
  }
  BStr internalName;
  BStr displayName;
  // Each round the parent proposes other names; the bound keeps a parent that proposes taken names for ever from
  // holding the caller.
  for (int round = 0;; ++round) {
    if (round == kMaxNamingRounds) return Error().Raise(callerHr, 0, displayBase.Get());
    if (given) {
      internalName = BStr(name);
      displayName = BStr(name);
      if (!internalName.Get() || !displayName.Get()) return Error().Raise(E_OUTOFMEMORY);
    } else {
      hr = parentObject->MakeUniqueName(linkClass, internalBase.Get(), &internalName);
      if (SUCCEEDED(hr)) hr = parentObject->MakeUniqueDisplayName(linkClass, displayBase.Get(), nullptr, &displayName);
      if (FAILED(hr)) return Error().TakeOver(hr, parentObject.Get());
    }
    if (FAILED(hr = ValidateName(displayName.Get()))) return hr;
    bool taken = false;
    hr = IsChildNameTaken(Error(), parentObject.Get(), linkClass, internalName.Get(), NameKind::Internal, &taken);
    if (SUCCEEDED(hr) && !taken) {
      hr = IsChildNameTaken(Error(), parentObject.Get(), linkClass, displayName.Get(), NameKind::Display, &taken);
    }
    if (FAILED(hr)) return hr;
    if (!taken) break;
    if (given) return Error().Raise(callerHr, 0, name);
  }
  hr = PersistentObject()->PutInternalName(internalName.Get());
  if (SUCCEEDED(hr)) hr = PersistentObject()->PutDisplayName(displayName.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

}  // namespace edm
