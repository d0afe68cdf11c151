// A project copy and its master: the master is the one document the copy refers to by a "MasterProjectCopy"
// reference (kind 128, made when the copy was made); the master's copy in a project is the one among the documents
// that refer to it so whose project is that project.
//
// The search for a project copy runs with the caller's own rights: a copy in a folder the caller may not see is
// not found, so that its ID is never handed to someone who could not have listed it.
#include "document/CKSDocument.h"

#include "edm/KsEdmCodes.h"
#include "reference/KsReferenceNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <cwctype>

namespace edm {

namespace {

bool SameIdText(const OLECHAR* a, const OLECHAR* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

// The documents that refer to this one (incoming) or that it refers to, by "MasterProjectCopy" references only.
HRESULT CKSDocument::ReferencedByKind(bool incoming, IKSTableViewCollectionBase** rows) {
  ComPtr<IDispatch> view;
  HRESULT hr = GetReferencedDocuments(nullptr, VARIANT_FALSE, kDocRefKindMasterProjectCopy,
                                      incoming ? VARIANT_TRUE : VARIANT_FALSE, &view);
  if (FAILED(hr)) return hr;
  if (!view) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, rows);
}

HRESULT CKSDocument::FindMasterID(GUID* id) {
  *id = GUID{};
  ComPtr<IKSTableViewCollectionBase> rows;
  HRESULT hr = ReferencedByKind(false, &rows);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = rows->get_Count(&count))) return Error().TakeOver(hr, rows.Get());
  if (count == 0) return S_FALSE;
  if (count > 1) return Error().Raise(E_UNEXPECTED);  // a copy has one master
  VariantValue first(static_cast<LONG>(0)), item;
  if (FAILED(hr = rows->Item(first.Get(), item.Ptr()))) return Error().TakeOver(hr, rows.Get());
  if (item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) return Error().Raise(E_POINTER);
  if (!item.Get().punkVal) return Error().Raise(E_POINTER);
  ComPtr<IKSObject> master;
  if (FAILED(hr = ObjectOfModel(item.Get().punkVal, &master))) return hr;
  hr = master->GetID(id);
  return FAILED(hr) ? Error().TakeOver(hr, master.Get()) : S_OK;
}

HRESULT CKSDocument::get_MasterCopyID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr) || FAILED(hr = NeedFileSystem())) return hr;
    GUID master{};
    if ((hr = FindMasterID(&master)) != S_OK) return hr;
    hr = GetSection()->IdToString(master, id);
    return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : hr;
  });
}

HRESULT CKSDocument::get_MasterCopy(IDispatch** document) {
  return Error().Guard([&] {
    if (!document) return Error().Raise(E_POINTER);
    *document = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr) || FAILED(hr = NeedFileSystem())) return hr;
    GUID master{};
    if (FAILED(hr = FindMasterID(&master))) return hr;
    if (hr == S_FALSE) return Error().Raise(KSEDM_E_DOCISNOTPROJECTCOPY);
    ComPtr<IKSObject> object;
    if (FAILED(hr = GetSection()->OpenObject(master, &object))) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSDocument> found;
    if (FAILED(hr = GetDocumentOfObject(object.Get(), &found))) return hr;
    *document = found.Detach();
    return S_OK;
  });
}

HRESULT CKSDocument::FindProjectCopyInProject(BSTR projectId, IKSDocument** copy) {
  *copy = nullptr;
  ComPtr<IKSTableViewCollectionBase> rows;
  HRESULT hr = ReferencedByKind(true, &rows);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = rows->get_Count(&count))) return Error().TakeOver(hr, rows.Get());
  for (LONG i = 0; i < count; ++i) {
    VariantValue index(i), item;
    if (FAILED(hr = rows->Item(index.Get(), item.Ptr()))) return Error().TakeOver(hr, rows.Get());
    if ((item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) || !item.Get().punkVal) {
      return Error().Raise(E_POINTER);
    }
    ComPtr<IKSObject> object;
    ComPtr<IKSDocument> candidate;
    if (FAILED(hr = ObjectOfModel(item.Get().punkVal, &object))) return hr;
    if (FAILED(hr = GetDocumentOfObject(object.Get(), &candidate))) return hr;
    ComPtr<IKSDocument17> typed;
    if (FAILED(hr = Error().Ask(candidate.Get(), IID_IKSDocument17, &typed))) return hr;
    BStr scope;
    if (FAILED(hr = typed->get_ProjectScopeID(&scope))) return Error().TakeOver(hr, typed.Get());
    if (SameIdText(scope.Get(), projectId)) {
      *copy = candidate.Detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CKSDocument::GetTargetProjectCopyID(BSTR projectId, BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (!projectId || !*projectId) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSDocument> copy;
    if ((hr = FindProjectCopyInProject(projectId, &copy)) != S_OK) return hr;
    hr = copy->get_ID(id);
    return FAILED(hr) ? Error().TakeOver(hr, copy.Get()) : hr;
  });
}

}  // namespace edm
