#include "CKSSelection.h"

#include "transient/CKSLinkQueryResults.h"
#include "columns/KsColumnsTableView.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsModelIds.h"
#include "selection/KsSelectionIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>

#include <new>

namespace edm {

CKSSelection::CKSSelection(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsPlainWrapper), module) {
  InitModelClass(IID_IKSSelection, static_cast<IKSSelection*>(this));
}

void* CKSSelection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSSelection || iid == IID_IKSSelection2) {
    return static_cast<IKSSelection2*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSSelection::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSSelection* made = new (std::nothrow) CKSSelection(module);
  *out = made ? static_cast<IKSSelection*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSSelection::UserLink(CKSError& error, IKSSection* section, GUID* link) {
  if (!section) return error.Raise(E_UNEXPECTED);
  BStr user;
  HRESULT hr = section->get_User(&user);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  GUID folded = kKsSelectionHolderLink;
  hr = KsFoldNameIntoGuid(error, user.Get() ? user.Get() : u"", &folded);
  if (SUCCEEDED(hr)) *link = folded;
  return hr;
}

HRESULT CKSSelection::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                          IKSSelection** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSSelection> made;
  made.Attach(new (std::nothrow) CKSSelection(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  GUID link = GUID_NULL;
  if (SUCCEEDED(hr)) hr = UserLink(made->Error(), made->GetSection(), &link);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(nullptr, KSEDM_E_SELECTIONALREADYEXISTS, kIdsSelectionBaseName,
                          kIdsSelectionDisplayBaseName, link, owner);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSSelection*>(made.Detach());
  return S_OK;
}

HRESULT CKSSelection::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsSelectionClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSelection::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSSelection::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSSelection::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  GUID link = GUID_NULL;
  HRESULT hr = UserLink(Error(), GetSection(), &link);
  if (FAILED(hr)) return hr;
  const OLECHAR* text = name ? name : u"";
  hr = Rename(1, &link, text, KSEDM_E_SELECTIONALREADYEXISTS, FALSE);
  return hr == KSEDM_E_SELECTIONALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSSelection::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

// ---- Set operations

// The members of the selection object (a persistent object) as an object query.
HRESULT CKSSelection::Members(IUnknown* object, IKSObjectQuery** members) {
  ComPtr<IKSObject> selection;
  HRESULT hr = Error().Ask(object, IID_IKSObject, selection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> own;
  hr = selection->GetParentsQuery(&own);
  if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, selection.Get());
  hr = own->Navigate1(kKsSelectionMemberLink, 0, members);
  if (SUCCEEDED(hr) && !*members) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, own.Get()) : S_OK;
}

// Makes the member links equal to the result of operation: the members not in the result are unlinked, then the
// result's objects that are no members yet are linked (one transfer each; a failed transfer revokes the section).
HRESULT CKSSelection::Combine(IKSSelection* other, SetOperation operation) {
  if (!Bound()) return NotBound();
  if (!other) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> otherObject;
  HRESULT hr = KsGetPersistentObjectOf(Error(), other, &otherObject);
  ComPtr<IKSObjectQuery> mine, theirs, result, dropped, added;
  if (SUCCEEDED(hr)) hr = Members(PersistentObject(), &mine);
  if (SUCCEEDED(hr)) hr = Members(otherObject.Get(), &theirs);
  ComPtr<IKSInternalObjectQuery> theirsInternal;
  if (SUCCEEDED(hr)) hr = Error().Ask(theirs.Get(), IID_IKSInternalObjectQuery, theirsInternal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  switch (operation) {
    case SetOperation::Union: hr = mine->Union(theirsInternal.Get(), &result); break;
    case SetOperation::Difference: hr = mine->Subtract(theirsInternal.Get(), &result); break;
    case SetOperation::Intersection: hr = mine->Intersect(theirsInternal.Get(), &result); break;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, mine.Get());
  if (!result) return S_OK;
  ComPtr<IKSInternalObjectQuery> resultInternal, mineInternal;
  hr = Error().Ask(result.Get(), IID_IKSInternalObjectQuery, resultInternal.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().Ask(mine.Get(), IID_IKSInternalObjectQuery, mineInternal.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mine->Subtract(resultInternal.Get(), &dropped), mine.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(result->Subtract(mineInternal.Get(), &added), result.Get());
  ComPtr<CKSLinkQueryResults> links;
  if (SUCCEEDED(hr)) hr = CKSLinkQueryResults::CreateInstance(Error(), Module(), &links);
  ComPtr<IKSObject> self;
  if (SUCCEEDED(hr)) hr = Error().Ask(PersistentObject(), IID_IKSObject, self.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && dropped) {
    hr = Error().TakeOverFailure(links->UnlinkRows(self.Get(), kKsSelectionMemberLink, dropped.Get()),
                                 static_cast<IKSTableViewWrite*>(links.Get()));
  }
  if (SUCCEEDED(hr) && added) {
    hr = Error().TakeOverFailure(links->LinkRows(self.Get(), kKsSelectionMemberLink, added.Get()),
                                 static_cast<IKSTableViewWrite*>(links.Get()));
    // The members to drop are gone already: the change must not be kept half done.
    if (FAILED(hr) && dropped) GetSection()->Abort();
  }
  return hr;
}

HRESULT CKSSelection::AddItems(IKSSelection* other) { return Combine(other, SetOperation::Union); }
HRESULT CKSSelection::RemoveItems(IKSSelection* other) { return Combine(other, SetOperation::Difference); }
HRESULT CKSSelection::IntersectItems(IKSSelection* other) { return Combine(other, SetOperation::Intersection); }

// ---- Listing members

HRESULT CKSSelection::ListMembers(IUnknown* columns, LONG fetchOption, IKSTableViewCollection** items) {
  ComPtr<IKSRBSFilter> filter;
  if (SUCCEEDED(PersistentObject()->QueryInterface(IID_IKSRBSFilter, reinterpret_cast<void**>(&filter)))) {
    filter->SetFilterActive();
  }
  ComPtr<IUnknown> view;
  HRESULT hr = PersistentObject()->GetChildrenTable(kKsSelectionMemberLink, GUID_NULL, IID_IKSDocument, 1, columns,
                                                    fetchOption, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(view.Get(), IID_IKSTableViewCollection, items);
}

HRESULT CKSSelection::GetItems(IDispatch* columns, LONG fetchOption, IKSTableViewCollection** items) {
  HRESULT hr = Start(items);
  return SUCCEEDED(hr) ? ListMembers(columns, fetchOption, items) : hr;
}

HRESULT CKSSelection::GetItemsWithColumns(VARIANT columns, LONG columnOption, LONG fetchOption,
                                          IKSTableViewCollection** items) {
  HRESULT hr = Start(items);
  if (FAILED(hr)) return hr;
  const VARIANT* value = columns.vt == (VT_VARIANT | VT_BYREF) && columns.pvarVal ? columns.pvarVal : &columns;
  const VARTYPE type = value->vt;
  if (type == VT_EMPTY || type == VT_NULL || (type == VT_ERROR && value->scode == DISP_E_PARAMNOTFOUND)) {
    return ListMembers(nullptr, fetchOption, items);
  }
  if (type & VT_ARRAY) {
    ComPtr<IKSTableView> view;
    hr = KsCreateColumnsTableView(Error(), GetSection(), value, columnOption, &view);
    return SUCCEEDED(hr) ? ListMembers(view.Get(), fetchOption, items) : hr;
  }
  if (type == VT_DISPATCH) return ListMembers(value->pdispVal, fetchOption, items);
  if (type == (VT_DISPATCH | VT_BYREF)) return ListMembers(value->ppdispVal ? *value->ppdispVal : nullptr, fetchOption, items);
  return Error().Raise(E_INVALIDARG);
}

}  // namespace edm
