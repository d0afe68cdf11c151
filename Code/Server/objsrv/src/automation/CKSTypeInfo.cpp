#include "CKSTypeInfo.h"

#include "KsErrorTable.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>

#include <cstring>

namespace {

constexpr OLECHAR kElementDocString[] = u"An Object in an KSCollection class";

bool IsElementNumber(MEMBERID memid) { return memid > 0x7FFFFFF; }

bool HasArguments(const DISPPARAMS* params) { return params && (params->cArgs || params->cNamedArgs); }

}  // namespace

CKSTypeInfo::CKSTypeInfo(IUnknown* creator, ITypeLib* typeLib, ITypeInfo* base, CKSMap* map)
    : CKSObjectCounter(creator), creator_(creator), typeLib_(typeLib), map_(map) {
  base_.Attach(base);
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_ITypeInfo);
  TYPEATTR* attr = nullptr;
  if (base_ && SUCCEEDED(base_->GetTypeAttr(&attr)) && attr) {
    baseVars_ = attr->cVars;
    base_->ReleaseTypeAttr(attr);
  }
  totalVars_ = static_cast<WORD>(baseVars_ + (map_ ? map_->Count() : 0));
}

void* CKSTypeInfo::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_ITypeInfo) return static_cast<ITypeInfo*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

ComPtr<CKSCollectionElement> CKSTypeInfo::ElementOf(MEMBERID memid) {
  ComPtr<CKSCollectionElement> element;
  if (map_ && IsElementNumber(memid)) map_->FindByNumber(memid, &element);
  return element;
}

HRESULT CKSTypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  HRESULT hr = base_->GetTypeAttr(ppTypeAttr);
  if (FAILED(hr) || !map_ || !ppTypeAttr || !*ppTypeAttr) return hr;
  baseVars_ = (*ppTypeAttr)->cVars;
  totalVars_ = static_cast<WORD>(baseVars_ + map_->Count());
  (*ppTypeAttr)->cVars = totalVars_;
  return hr;
}

HRESULT CKSTypeInfo::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (!map_ || index < baseVars_ || index >= baseVars_ + map_->Count()) return base_->GetVarDesc(index, ppVarDesc);
  if (!ppVarDesc) return Error().Raise(E_INVALIDARG);
  *ppVarDesc = nullptr;
  ComPtr<CKSCollectionElement> element;
  HRESULT hr = map_->ElementAt(index - baseVars_, &element);
  if (FAILED(hr)) return Error().Raise(hr);
  auto* desc = static_cast<VARDESC*>(CoTaskMemAlloc(sizeof(VARDESC)));
  if (!desc) return Error().Raise(E_OUTOFMEMORY);
  std::memset(static_cast<void*>(desc), 0, sizeof(VARDESC));
  desc->memid = element->Number();
  desc->elemdescVar.tdesc.vt = VT_DISPATCH;
  desc->varkind = VAR_DISPATCH;
  *ppVarDesc = desc;
  return S_OK;
}

HRESULT CKSTypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  ComPtr<CKSCollectionElement> element = ElementOf(memid);
  if (!element) return base_->GetNames(memid, rgBstrNames, cMaxNames, pcNames);
  if (!rgBstrNames || cMaxNames < 1) return E_FAIL;
  BSTR name = SysAllocStringLen(element->Key(), SysStringLen(element->Key()));
  if (!name) return Error().Raise(E_OUTOFMEMORY);
  rgBstrNames[0] = name;
  if (pcNames) *pcNames = 1;
  return S_OK;
}

HRESULT CKSTypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (map_ && cNames == 1 && rgszNames && rgszNames[0] && pMemId) {
    ComPtr<CKSCollectionElement> element;
    if (SUCCEEDED(map_->FindByKey(rgszNames[0], &element))) {
      pMemId[0] = element->Number();
      return S_OK;
    }
  }
  return base_->GetIDsOfNames(rgszNames, cNames, pMemId);
}

HRESULT CKSTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                            VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  ComPtr<CKSCollectionElement> element = ElementOf(memid);
  if (!element) return base_->Invoke(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  // An element is a read-only property without arguments; the call flags are not examined.
  if (!element->Object() || HasArguments(pDispParams) || !pVarResult) return Error().Raise(DISP_E_UNKNOWNNAME);
  VariantInit(pVarResult);
  pVarResult->vt = VT_DISPATCH;
  pVarResult->pdispVal = ComPtr<IDispatch>(element->Object()).Detach();  // a reference for the caller
  return S_OK;
}

HRESULT CKSTypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                      DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  ComPtr<CKSCollectionElement> element = ElementOf(memid);
  if (!element) return base_->GetDocumentation(memid, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  if (!pBstrName) return E_FAIL;
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = nullptr;
  BStr name(std::u16string_view(element->Key(), SysStringLen(element->Key())));
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (pBstrDocString) {
    *pBstrDocString = SysAllocString(kElementDocString);
    if (!*pBstrDocString) return Error().Raise(E_OUTOFMEMORY);
  }
  *pBstrName = name.Detach();  // handed to the caller
  return S_OK;
}

HRESULT CKSTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  HRESULT hr = base_->GetRefTypeInfo(hRefType, ppTInfo);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, base_.Get());
    Error().LogIfListed(hr);
  }
  return hr;
}

void CKSTypeInfo::ReleaseVarDesc(VARDESC* pVarDesc) {
  if (pVarDesc && IsElementNumber(pVarDesc->memid)) {
    CoTaskMemFree(pVarDesc);  // made by GetVarDesc above
    return;
  }
  base_->ReleaseVarDesc(pVarDesc);
}

// Everything else is the base's.
HRESULT CKSTypeInfo::GetTypeComp(ITypeComp** ppTComp) { return base_->GetTypeComp(ppTComp); }
HRESULT CKSTypeInfo::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) { return base_->GetFuncDesc(index, ppFuncDesc); }
HRESULT CKSTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  return base_->GetRefTypeOfImplType(index, pRefType);
}
HRESULT CKSTypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  return base_->GetImplTypeFlags(index, pImplTypeFlags);
}
HRESULT CKSTypeInfo::GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                 WORD* pwOrdinal) {
  return base_->GetDllEntry(memid, invKind, pBstrDllName, pBstrName, pwOrdinal);
}
HRESULT CKSTypeInfo::AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) {
  return base_->AddressOfMember(memid, invKind, ppv);
}
HRESULT CKSTypeInfo::CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) {
  return base_->CreateInstance(pUnkOuter, riid, ppvObj);
}
HRESULT CKSTypeInfo::GetMops(MEMBERID memid, BSTR* pBstrMops) { return base_->GetMops(memid, pBstrMops); }
HRESULT CKSTypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  return base_->GetContainingTypeLib(ppTLib, pIndex);
}
void CKSTypeInfo::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { base_->ReleaseTypeAttr(pTypeAttr); }
void CKSTypeInfo::ReleaseFuncDesc(FUNCDESC* pFuncDesc) { base_->ReleaseFuncDesc(pFuncDesc); }
