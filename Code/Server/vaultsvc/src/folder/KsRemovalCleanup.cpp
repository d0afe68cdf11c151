#include "folder/KsRemovalCleanup.h"

#include "edm/CKSEDMBase.h"
#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <functional>
#include <vector>

namespace edm {

namespace {

constexpr ULONG kRecordsPerRead = 256;

using Enumerate = HRESULT (IKSObject::*)(REFGUID, IEnumKSLINK**);

// Every link record of object over linkClass (EnumParents or EnumChildren), read whole before anything is changed:
// the removals below must not move under a running enumeration. None at all is no failure.
HRESULT ReadLinks(CKSError& error, IKSObject* object, REFGUID linkClass, Enumerate enumerate,
                  std::vector<KSLINK>* records) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = (object->*enumerate)(linkClass, &links);
  if (hr == KSOM_E_CANNOTENUMPARENTS || hr == KSOM_E_CANNOTENUMCHILDREN) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, object);
  if (!links) return S_OK;
  for (;;) {
    KSLINK batch[kRecordsPerRead];
    ULONG fetched = 0;
    hr = links->Next(kRecordsPerRead, batch, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    records->insert(records->end(), batch, batch + fetched);
    if (hr != S_OK || fetched < kRecordsPerRead) return S_OK;
  }
}

// The root object holds the changed reference object over the change relation; a record made before stays.
HRESULT RecordChange(CKSError& error, IKSObject* root, IKSInternalSection* section, REFGUID referenceId) {
  ComPtr<IKSObject> reference;
  HRESULT hr = section->OpenObject(referenceId, &reference);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  LONG recorded = 0;
  hr = root->HasChild(reference.Get(), kKsDocRefChangeRelation, &recorded);
  if (FAILED(hr)) return error.TakeOver(hr, root);
  if (recorded) return S_OK;
  return error.TakeOverFailure(root->AddRelation(nullptr, reference.Get(), kKsDocRefChangeRelation, 0), root);
}

HRESULT RootOf(CKSError& error, IKSInternalSection* section, IKSObject** root) {
  HRESULT hr = section->get_RootObject(root);
  if (SUCCEEDED(hr) && !*root) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

}  // namespace

HRESULT KsDeleteDocRefsOfObject(CKSError& error, IKSInternalSection* section, IKSObject* object) {
  if (!section || !object) return error.Raise(E_INVALIDARG);
  std::vector<KSLINK> records;
  HRESULT hr = ReadLinks(error, object, kKsDocRefLink, &IKSObject::EnumParents, &records);
  if (FAILED(hr) || records.empty()) return hr;
  ComPtr<IKSObject> root;
  if (FAILED(hr = RootOf(error, section, &root))) return hr;
  GUID destination{};
  if (FAILED(hr = object->GetID(&destination))) return error.TakeOver(hr, object);
  for (const KSLINK& record : records) {
    ComPtr<IKSObject> source;
    hr = section->OpenObject(record.parentId, &source);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    ComPtr<IInternalKSObject> internal;
    hr = error.Ask(source.Get(), IID_IInternalKSObject, internal.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = internal->DeleteRelationByID(record.linkObjectId, destination, kKsDocRefLink, 0);
    if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
    if (FAILED(hr = RecordChange(error, root.Get(), section, record.linkObjectId))) return hr;
  }
  return S_OK;
}

HRESULT KsRecordDocRefChange(CKSError& error, IKSInternalSection* section, IKSObject* object) {
  if (!section || !object) return error.Raise(E_INVALIDARG);
  std::vector<KSLINK> records;
  HRESULT hr = ReadLinks(error, object, kKsDocRefLink, &IKSObject::EnumChildren, &records);
  if (FAILED(hr) || records.empty()) return hr;
  ComPtr<IKSObject> root;
  if (FAILED(hr = RootOf(error, section, &root))) return hr;
  for (const KSLINK& record : records) {
    if (record.linkObjectId == GUID_NULL) continue;
    if (FAILED(hr = RecordChange(error, root.Get(), section, record.linkObjectId))) return hr;
  }
  return S_OK;
}

HRESULT KsRemoveFromSelections(CKSError& error, IKSInternalSection* section, IKSObject* object) {
  if (!section || !object) return error.Raise(E_INVALIDARG);
  std::vector<KSLINK> records;
  HRESULT hr = ReadLinks(error, object, kKsSelectionMemberLink, &IKSObject::EnumParents, &records);
  for (size_t i = 0; SUCCEEDED(hr) && i < records.size(); ++i) {
    ComPtr<IKSObject> selection;
    hr = section->OpenObject(records[i].parentId, &selection);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    hr = error.TakeOverFailure(selection->RemoveChild(object, kKsSelectionMemberLink), selection.Get());
  }
  return hr;
}

}  // namespace edm
