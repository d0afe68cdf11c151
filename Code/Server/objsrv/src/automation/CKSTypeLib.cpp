#include "CKSTypeLib.h"

#include "CKSCollection.h"
#include "CKSTypeInfo.h"
#include "KsErrorTable.h"

#include <Base/Locale.h>
#include <ComRuntime/TypeLibRegistry.h>

#include <new>
#include <utility>

namespace {

bool Carries(ITypeInfo* info, REFIID iid) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return false;
  bool same = attr->guid == iid;
  info->ReleaseTypeAttr(attr);
  return same;
}

}  // namespace

CKSTypeLib::CKSTypeLib(IUnknown* creator, REFIID extendedIid, CKSMap* map)
    : CKSObjectCounter(creator), creator_(creator), extendedIid_(extendedIid), map_(map) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_ITypeLib);
}

void* CKSTypeLib::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_ITypeLib) return static_cast<ITypeLib*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSTypeLib::Make(CKSError& error, IUnknown* creator, REFIID extendedIid, IKSCollection* collection,
                         ITypeLib* library, ITypeLib** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  // Only a collection of this library shares its element list.
  auto* own = dynamic_cast<CKSCollection*>(collection);
  ComPtr<CKSTypeLib> made;
  made.Attach(new (std::nothrow) CKSTypeLib(creator, extendedIid, own ? own->Map() : nullptr));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = S_OK;
  if (library) {
    made->library_ = library;
  } else {
    hr = made->LoadRegistered();
  }
  if (FAILED(hr)) {
    error.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<ITypeLib*>(made.Detach());
  return S_OK;
}

HRESULT CKSTypeLib::CreateInstance(CKSError& error, IUnknown* creator, REFIID extendedIid,
                                   IKSCollection* collection, ITypeLib** out) {
  return Make(error, creator, extendedIid, collection, nullptr, out);
}

HRESULT CKSTypeLib::CreateInstanceOver(CKSError& error, IUnknown* creator, REFIID extendedIid,
                                       IKSCollection* collection, ITypeLib* library, ITypeLib** out) {
  if (!library) return error.Raise(E_INVALIDARG);
  return Make(error, creator, extendedIid, collection, library, out);
}

HRESULT CKSTypeLib::LoadRegistered() {
  library_ = nullptr;
  HRESULT hr = LoadRegisteredLibrary(&library_);
  if (FAILED(hr)) return Error().Raise(hr);
  return S_OK;
}

HRESULT CKSTypeLib::LoadRegisteredLibrary(ITypeLib** out) {
  return LoadRegTypeLib(KsLibraryTypeLibId, kKsTypeLibMajor, kKsTypeLibMinor, LOCALE_USER_DEFAULT, out);
}

// Replaces *info (a type information of the registered library, counted) by its extended wrapper when it is
// the extended interface's and there are elements to add.
HRESULT CKSTypeLib::Wrap(ITypeInfo** info, bool searchLibrary) {
  if (!map_ || !Carries(*info, extendedIid_)) return S_OK;
  ComPtr<ITypeInfo> base;
  base.Attach(std::exchange(*info, nullptr));  // the caller's reference, replaced below
  if (searchLibrary) {
    UINT count = library_->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
      ComPtr<ITypeInfo> candidate;
      if (SUCCEEDED(library_->GetTypeInfo(i, &candidate)) && Carries(candidate.Get(), extendedIid_)) {
        base = std::move(candidate);
        break;
      }
    }
  }
  CKSTypeInfo* wrapper = new (std::nothrow) CKSTypeInfo(creator_.Get(), this, base.Get(), map_.Get());
  if (!wrapper) return Error().Raise(E_OUTOFMEMORY);
  base.Detach();  // the base's reference now belongs to the wrapper
  *info = static_cast<ITypeInfo*>(wrapper);
  return S_OK;
}

UINT CKSTypeLib::GetTypeInfoCount() {
  if (!library_) return Error().Raise(E_UNEXPECTED), 0;
  return library_->GetTypeInfoCount();
}

HRESULT CKSTypeLib::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = library_->GetTypeInfo(index, ppTInfo);
  if (FAILED(hr)) return Error().TakeOver(hr, library_.Get());
  return Wrap(ppTInfo, false);
}

HRESULT CKSTypeLib::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  return library_->GetTypeInfoType(index, pTKind);
}

HRESULT CKSTypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = library_->GetTypeInfoOfGuid(guid, ppTinfo);
  if (FAILED(hr)) return Error().TakeOver(hr, library_.Get());
  return Wrap(ppTinfo, true);
}

HRESULT CKSTypeLib::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  return library_->GetLibAttr(ppTLibAttr);
}

HRESULT CKSTypeLib::GetTypeComp(ITypeComp** ppTComp) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  return library_->GetTypeComp(ppTComp);
}

HRESULT CKSTypeLib::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  return library_->GetDocumentation(index, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
}

HRESULT CKSTypeLib::IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  return library_->IsName(szNameBuf, lHashVal, pfName);
}

HRESULT CKSTypeLib::FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                             USHORT* pcFound) {
  if (!library_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = library_->FindName(szNameBuf, lHashVal, ppTInfo, rgMemId, pcFound);
  if (FAILED(hr)) return Error().TakeOver(hr, library_.Get());
  if (ppTInfo && pcFound && *pcFound > 0 && ppTInfo[0]) return Wrap(&ppTInfo[0], true);
  return hr;
}

void CKSTypeLib::ReleaseTLibAttr(TLIBATTR* pTLibAttr) {
  if (library_) library_->ReleaseTLibAttr(pTLibAttr);
}
