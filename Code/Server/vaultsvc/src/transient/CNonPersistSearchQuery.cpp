#include "CNonPersistSearchQuery.h"

#include "CNonPersistDocPresentationsView.h"
#include "CNonPersistDocRefView.h"


#include <new>

namespace edm {

namespace {

constexpr OLECHAR kWildcard[] = u"NPSSearchQuery._DisplayNameWildCard";
constexpr OLECHAR kSearchArea[] = u"NPSDocumentFilter._SearchArea";
constexpr OLECHAR kFolderPath[] = u"NPSDocumentFilter._LimitToFolderPath";
constexpr OLECHAR kChangedSince[] = u"NPSDocumentFilter._IncDocsChangedSince";
constexpr OLECHAR kHybridParts[] = u"NPSDocumentFilter._IncludeHybridParts";
constexpr LONG kLastArea = 2;

}  // namespace

// The views are parts of the query: they count on it and answer its interfaces. A view that cannot be made is
// missing, and the query answers no such view.
CNonPersistSearchQuery::CNonPersistSearchQuery(IUnknown* section, IUnknown* module)
    : CNonPersistDocumentFilter(section, module) {
  InitNonPersistClass(IID_IKSSearchQuery, static_cast<IKSSearchQuery*>(this));
  IUnknown* self = static_cast<IKSSearchQuery*>(this);
  if (FAILED(CNonPersistDocRefView::Create(Error(), self, section, module, &refView_))) Error().ClearErrorInfo();
  if (FAILED(CNonPersistDocPresentationsView::Create(Error(), self, section, module, &presentationsView_))) {
    Error().ClearErrorInfo();
  }
}

CNonPersistSearchQuery::~CNonPersistSearchQuery() {
  if (refView_) refView_->Destroy();
  if (presentationsView_) presentationsView_->Destroy();
}

HRESULT CNonPersistSearchQuery::CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module,
                                                     IUnknown** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  auto* made = new (std::nothrow) CNonPersistSearchQuery(section, module);
  if (!made) return error.Raise(E_OUTOFMEMORY);
  *out = static_cast<IKSSearchQuery*>(made);
  return S_OK;
}

void* CNonPersistSearchQuery::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSSearchQuery || iid == IID_IKSDocumentFilter) {
    return static_cast<IKSSearchQuery*>(this);
  }
  if (iid == IID_IKSDocumentFilterEx) return static_cast<IKSDocumentFilterEx*>(this);
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  if (iid == IID_IKSSearchArea) return static_cast<IKSSearchArea*>(this);
  if (iid == IID_IKSFilterChangedDocuments) return static_cast<IKSFilterChangedDocuments*>(this);
  if (iid == IID_IKSHybridPartsFilter) return static_cast<IKSHybridPartsFilter*>(this);
  if (iid == IID_IKSDocRefView && refView_) return static_cast<IKSDocRefView*>(refView_);
  if (iid == IID_IKSDocPresentationsView && presentationsView_) {
    return static_cast<IKSDocPresentationsView*>(presentationsView_);
  }
  return CNonPersistDocumentFilter::GetInterface(iid);
}

HRESULT CNonPersistSearchQuery::get_Wildcard(BSTR* pattern) {
  if (!pattern) return Error().Raise(E_POINTER);
  HRESULT hr = GetText(kWildcard, pattern);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistSearchQuery::put_Wildcard(BSTR pattern) {
  HRESULT hr = PutText(kWildcard, pattern);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistSearchQuery::put_SearchArea(LONG area, BSTR folderPath) {
  if (area < 0 || area > kLastArea) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutLong(kSearchArea, area);
  if (SUCCEEDED(hr)) hr = PutText(kFolderPath, folderPath);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistSearchQuery::get_SearchArea(LONG* area) {
  if (!area) return Error().Raise(E_POINTER);
  HRESULT hr = GetLong(kSearchArea, area);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistSearchQuery::get_LimitToFolderPath(BSTR* folderPath) {
  if (!folderPath) return Error().Raise(E_POINTER);
  HRESULT hr = GetText(kFolderPath, folderPath);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistSearchQuery::get_IncludeDocumentsChangedSince(DATE* since) {
  if (!since) return Error().Raise(E_POINTER);
  HRESULT hr = GetDate(kChangedSince, since);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistSearchQuery::put_IncludeDocumentsChangedSince(DATE since) {
  HRESULT hr = PutDate(kChangedSince, since);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistSearchQuery::get_IncludeHybridParts(VARIANT_BOOL* include) {
  return KsReadTransientBool(*this, kHybridParts, include);
}

HRESULT CNonPersistSearchQuery::put_IncludeHybridParts(VARIANT_BOOL include) {
  return KsWriteTransientBool(*this, kHybridParts, include);
}

}  // namespace edm
