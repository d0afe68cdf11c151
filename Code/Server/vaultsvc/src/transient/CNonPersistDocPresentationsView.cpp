#include "CNonPersistDocPresentationsView.h"

#include "CKSNonPersistTableViewCollection.h"
#include "KsDefaultExtensionLists.h"

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kInclude[] = u"NPSDocPresentationsView._IncludePresentations";
constexpr OLECHAR kDocumentFilter[] = u"NPSDocPresentationsView._DocFileExtMatchFilter";
constexpr OLECHAR kPresentationFilter[] = u"NPSDocPresentationsView._PresentationFileExtMatchFilter";

}  // namespace

CNonPersistDocPresentationsView::CNonPersistDocPresentationsView(IUnknown* delegate, IUnknown* section,
                                                                 IUnknown* module)
    : CKSNonPersistBase(delegate, section, module) {
  InitNonPersistClass(IID_IKSDocPresentationsView, static_cast<IKSDocPresentationsView*>(this));
  // Without its collection the view still keeps its other settings; asking for the types then fails.
  if (FAILED(CKSNonPersistTableViewCollection::CreateInstance(Error(), module, &types_))) Error().ClearErrorInfo();
}

HRESULT CNonPersistDocPresentationsView::Create(CKSError& error, IUnknown* delegate, IUnknown* section,
                                                IUnknown* module, CNonPersistDocPresentationsView** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = new (std::nothrow) CNonPersistDocPresentationsView(delegate, section, module);
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

void* CNonPersistDocPresentationsView::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocPresentationsView) {
    return static_cast<IKSDocPresentationsView*>(this);
  }
  return CKSNonPersistBase::GetInterface(iid);
}

HRESULT CNonPersistDocPresentationsView::get_IncludePresentations(VARIANT_BOOL* include) {
  if (!include) return Error().Raise(E_POINTER);
  HRESULT hr = GetBool(kInclude, include);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistDocPresentationsView::put_IncludePresentations(VARIANT_BOOL include) {
  HRESULT hr = PutBool(kInclude, include);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistDocPresentationsView::ReadFilter(const OLECHAR* name, BSTR* filter) {
  if (!filter) return Error().Raise(E_POINTER);
  HRESULT hr = GetText(name, filter);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistDocPresentationsView::WriteFilter(const OLECHAR* name, BSTR filter) {
  HRESULT hr = PutText(name, filter);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistDocPresentationsView::get_DocFileExtMatchFilter(BSTR* filter) {
  return ReadFilter(kDocumentFilter, filter);
}
HRESULT CNonPersistDocPresentationsView::put_DocFileExtMatchFilter(BSTR filter) {
  return WriteFilter(kDocumentFilter, filter);
}
HRESULT CNonPersistDocPresentationsView::get_PresentationFileExtMatchFilter(BSTR* filter) {
  return ReadFilter(kPresentationFilter, filter);
}
HRESULT CNonPersistDocPresentationsView::put_PresentationFileExtMatchFilter(BSTR filter) {
  return WriteFilter(kPresentationFilter, filter);
}

HRESULT CNonPersistDocPresentationsView::get_DocRefTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  if (!types_) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(types_.Get(), IID_IDispatch, types);
}

HRESULT CNonPersistDocPresentationsView::SetDefaults() {
  return KsApplyDefaultExtensionLists(Error(), Module(), Section(), static_cast<IKSDocPresentationsView*>(this));
}

}  // namespace edm
